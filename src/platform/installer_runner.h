#pragma once

#include <QString>
#include <QStringList>

// Starts a downloaded desktop installer, detached: the client neither waits for it nor
// reads its output.
class InstallerRunner {
public:
    virtual ~InstallerRunner() = default;
    // False where the client has no installer to run; no update is offered then.
    virtual bool canInstall() const = 0;
    // True when the installer process was started.
    virtual bool startDetached(const QString& installer, const QStringList& arguments) = 0;
};
