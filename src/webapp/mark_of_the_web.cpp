/*
 * Builds the Zone.Identifier text for a downloaded file and, on Windows only, writes it as a named
 * stream beside the file's data. address reduces each URL to what may appear in the text, and mark
 * writes zoneIdentifier's result by opening "path:Zone.Identifier" as an ordinary file.
 */
#include "webapp/mark_of_the_web.h"

#include <QFile>

namespace {

// An invalid URL, one without a host, or any other scheme becomes the generic internet placeholder
// instead of its own text.
QByteArray address(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return QByteArrayLiteral("about:internet");
    // Fully encoded: no line break of the address can end a line of the stream.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded(QUrl::FullyEncoded);
}

} // namespace

namespace MarkOfTheWeb {

QByteArray zoneIdentifier(const QUrl& referrer, const QUrl& source) {
    return QByteArrayLiteral("[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=") + address(referrer) +
           QByteArrayLiteral("\r\nHostUrl=") + address(source) + QByteArrayLiteral("\r\n");
}

bool mark(const QString& path, const QUrl& referrer, const QUrl& source) {
#ifdef Q_OS_WIN
    // The suffix names the stream attached to the file, not a separate file beside it.
    QFile stream(path + QStringLiteral(":Zone.Identifier"));
    if (!stream.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = zoneIdentifier(referrer, source);
    // True only when every byte was written and flushed; a short write counts as failure.
    return stream.write(text) == text.size() && stream.flush();
#else
    Q_UNUSED(path)
    Q_UNUSED(referrer)
    Q_UNUSED(source)
    return false;
#endif
}

} // namespace MarkOfTheWeb
