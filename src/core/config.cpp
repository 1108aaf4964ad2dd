/*
 * Derives the service origin from VARNO_SERVICE_ORIGIN and falls back to the built-in default for
 * any value it does not accept. serviceHost and serviceUrl re-read the environment through
 * serviceOrigin on each call.
 */
#include "core/config.h"

#include <QHostAddress>

namespace Config {

InstallerPublisher installerPublisher() {
    return {QStringLiteral("Varno"), QStringLiteral("Varno"), {}};
}
const char clientVersion[] = VARNO_VERSION;

namespace {
bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}
} // namespace

QString originFromOverride(const QString& value) {
    const QString fallback = QString::fromLatin1(defaultServiceOrigin);
    const QString text = value.trimmed();
    if (text.isEmpty())
        return fallback;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || (!url.path().isEmpty() && url.path() != QStringLiteral("/")))
        return fallback;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && isLoopbackHost(url.host())))
        return fallback;
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    if (url.host().contains(QLatin1Char(':')))
        origin = scheme + QStringLiteral("://[") + url.host().toLower() + QStringLiteral("]");
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

QString serviceOrigin() {
    return originFromOverride(qEnvironmentVariable("VARNO_SERVICE_ORIGIN"));
}

QString serviceHost() { return QUrl(serviceOrigin()).host().toLower(); }

QUrl serviceUrl(const QString& path) { return QUrl(serviceOrigin() + path); }

} // namespace Config
