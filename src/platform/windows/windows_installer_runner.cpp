#include "platform/windows/windows_installer_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool WindowsInstallerRunner::startDetached(const QString& installer, const QStringList& arguments) {
    // An argument list, never a command line: the path and switches reach the
    // installer as they are.
    return QProcess::startDetached(QDir::toNativeSeparators(installer), arguments,
                                   QFileInfo(installer).absolutePath());
}
