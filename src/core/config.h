#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the service lives and what this build calls itself.
namespace Config {

// The project version of CMakeLists.txt, which the packages carry too.
extern const char clientVersion[];
inline constexpr const char* defaultServiceOrigin = "https://varno.app";
inline constexpr const char* stagingServiceHost = "staging.varno.app";

// Whose code signature a downloaded installer must carry: a certificate whose subject
// names this organisation and this common name, or one of the listed certificates
// (SHA-1 thumbprints as Windows shows them, hex), which holds whatever its subject says.
struct InstallerPublisher {
    QString organization;
    QString commonName;
    QStringList thumbprints;
};
InstallerPublisher installerPublisher();

// Scheme and host (and port, when not the default), no path, no trailing slash.
// VARNO_SERVICE_ORIGIN overrides the default: https://… for any host, http://… only
// for a loopback host. Anything else is ignored.
QString serviceOrigin();
// Lower-case host of the service origin.
QString serviceHost();
// The origin followed by `path` (which starts with "/").
QUrl serviceUrl(const QString& path);

// Exposed for tests: the origin a given override value results in.
QString originFromOverride(const QString& value);

} // namespace Config
