#pragma once

#include "platform/autostart.h"

#include <QString>

// The XDG autostart entry "varno.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), which the desktop's session runs at log-in.
class XdgAutostart final : public Autostart {
public:
    // `program` is the client's executable; `folder` the autostart folder.
    explicit XdgAutostart(QString program = defaultProgram(), QString folder = defaultFolder());

    static QString defaultProgram();
    static QString defaultFolder();
    static constexpr const char* fileName = "varno.desktop";

    QString entryPath() const;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    QString m_program;
    QString m_folder;
};
