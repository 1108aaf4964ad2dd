#include "webapp/web_session.h"

#include "core/config.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "core/paths.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/web_cookies.h"
#include "webapp/web_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

const QString wipeFlagName = QStringLiteral("wipe-webview.flag");

// The same characters as the page's encodeURIComponent leaves alone.
QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QCoro::Task<> clearCookiesQuietly(WebCookies& cookies) {
    co_await ignoreFailure(cookies.clearCookies(), lcWeb, "clearing the cookies");
}

} // namespace

QCoro::Task<bool> setVarnoSessionCookie(WebCookies& cookies, QString token) {
    if (token.isEmpty())
        co_return false;
    QPointer<WebCookies> store(&cookies);
    co_await clearCookiesQuietly(cookies);
    if (!store)
        co_return false;
    // Named before the wait: GCC 12 mishandles temporaries inside a co_await expression.
    const QString name = QStringLiteral("qv_session");
    const QString value = encodeUriComponent(token);
    const QUrl origin(Config::serviceOrigin());
    const QString path = QStringLiteral("/");
    try {
        co_await store->setCookie(name, value, origin, path);
    } catch (...) {
        logIgnored(lcWeb, "setting the session cookie");
        co_return false;
    }
    co_return true;
}

QCoro::Task<> clearVarnoWebViewSession(WebCookies* cookies) {
    // Without a view the marker alone sees to it: the profile goes at the next start.
    if (cookies)
        co_await clearCookiesQuietly(*cookies);
    WebProfile::retire();
    const QString dataDir = Paths::varnoDataDir();
    if (!QDir().mkpath(dataDir))
        co_return;
    QFile flag(Paths::join(dataDir, wipeFlagName));
    if (flag.open(QIODevice::WriteOnly | QIODevice::Truncate))
        flag.write("1");
}

void consumeWebViewWipeFlag() {
    const QString dataDir = Paths::varnoDataDir();
    const QString flag = Paths::join(dataDir, wipeFlagName);
    if (!QFileInfo::exists(flag))
        return;
    QDir profiles(webViewProfilesFolder());
    // A profile still in use stays, and so does the flag: the next start tries again.
    if (profiles.exists() && !profiles.removeRecursively())
        return;
    QFile::remove(flag);
}

bool webViewWipePending() {
    return QFileInfo::exists(Paths::join(Paths::varnoDataDir(), wipeFlagName));
}
