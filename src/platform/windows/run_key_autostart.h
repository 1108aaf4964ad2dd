#pragma once

#include "platform/autostart.h"

#include <QString>

// The value "Varno" of the per-user Run key
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run), which Windows runs
// at log-in unless Task Manager's "Startup apps" has it disabled.
class RunKeyAutostart final : public Autostart {
public:
    explicit RunKeyAutostart(QString program = defaultProgram());

    static QString defaultProgram();
    static constexpr const wchar_t* valueName = L"Varno";

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    QString m_program;
};
