/*
 * Compares addresses with the configured service origin and spells that origin as page text. A
 * missing port stands for the scheme's default, so an explicit default port and no port match each
 * other.
 */
#include "core/service_origin.h"

#include "core/config.h"

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // Other schemes have no default: -1 then matches only an address that gives no port either.
    return -1;
}

bool hostIs(const QUrl& uri, const QString& host) {
    // The caller passes `host` in lower case; a trailing dot is kept, so such a host never
    // matches.
    return uri.host().toLower() == host;
}

} // namespace

bool isServiceOrigin(const QUrl& uri, ServiceHostForms forms) {
    if (!uri.isValid())
        return false;
    const QUrl service(Config::serviceOrigin());
    const QString scheme = service.scheme();
    if (uri.scheme().toLower() != scheme ||
        uri.port(defaultPort(scheme)) != service.port(defaultPort(scheme)))
        return false;
    const QString host = service.host().toLower();
    return hostIs(uri, host) ||
           (forms == ServiceHostForms::WithWww && hostIs(uri, QStringLiteral("www.") + host));
}

QStringList serviceOriginTexts() {
    const QUrl service(Config::serviceOrigin());
    const QString scheme = service.scheme();
    const int port = service.port(defaultPort(scheme));
    const QString portPart =
        port == defaultPort(scheme) ? QString() : QLatin1Char(':') + QString::number(port);
    const QString host = service.host(QUrl::FullyEncoded).toLower();
    const QString bracketed =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return {scheme + QStringLiteral("://") + bracketed + portPart,
            scheme + QStringLiteral("://www.") + bracketed + portPart};
}
