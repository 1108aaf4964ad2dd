#include "core/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace Paths {

QString varnoDataDir() {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base =
        !local.isEmpty() ? local : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return join(QDir::toNativeSeparators(base), QStringLiteral("Varno"));
}

QString join(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

QString cacheBoxDir() {
    // One "Varno" level: the application data location would add the organisation too.
    return join(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
        QStringLiteral("Varno"));
}

} // namespace Paths
