// The cookie store of the view's profile.

#include "platform/ui/webengine_facets.h"

#include "core/errors.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

WebEngineCookies::WebEngineCookies(QWebEngineProfile* profile, QObject* parent)
    : WebCookies(parent)
    , m_profile(profile) {}

QCoro::Task<> WebEngineCookies::clearCookies() {
    // Queued on the store in order, so a cookie set after this survives it.
    m_profile->cookieStore()->deleteAllCookies();
    co_return;
}

QCoro::Task<> WebEngineCookies::setCookie(QString name, QString value, QUrl origin, QString path) {
    if (name.isEmpty() || !origin.isValid() || origin.host().isEmpty())
        throw VarnoError(VarnoError::Kind::Script, "a cookie needs a name and an origin");
    // No domain attribute: the store then keeps it for the origin's host alone.
    QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
    cookie.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    cookie.setSecure(origin.scheme() == QLatin1String("https"));

    QWebEngineCookieStore* store = m_profile->cookieStore();
    // Queued on the store in order: a load started after this carries the cookie. The
    // store only announces cookies once its network context runs (after the first
    // load), so waiting for that announcement would hold up the very first hand-off.
    store->setCookie(cookie, origin);
    co_return;
}
