/*
 * Sorts a URL the web view asks for into classes and turns them into one decision: stay in the
 * view, refuse, refuse and load the app instead, or refuse and hand the URL to the user's browser.
 * Each class test parses the text leniently and compares hosts in lower case. decideNavigation
 * checks the classes in a fixed order, so an earlier class wins; a marketing page of the service,
 * for example, is caught before the service-origin rules. openExternalUrl keeps one rate budget
 * shared by all its calls.
 */
#include "webapp/navigation_policy.h"

#include "core/event_budget.h"
#include "core/logging.h"
#include "services/app_commands.h"

#include <QStringList>

namespace {

// Lenient parse: only what cannot be read as a URL at all is refused.
QUrl parse(const QString& text) {
    return QUrl(text, QUrl::TolerantMode);
}

// The path as written (percent escapes kept), so an escaped "/" is no separator.
QString rawPath(const QUrl& uri) {
    return uri.path(QUrl::FullyEncoded);
}

// Exact host names for sign-in; each matches only itself, and subdomains are accepted only through
// oauthSuffixes.
const QStringList& oauthHosts() {
    static const QStringList hosts{
        QStringLiteral("accounts.google.com"),
        QStringLiteral("oauth2.googleapis.com"),
        QStringLiteral("googleapis.com"),
        QStringLiteral("www.googleapis.com"),
        QStringLiteral("gstatic.com"),
        QStringLiteral("www.gstatic.com"),
        QStringLiteral("ssl.gstatic.com"),
        QStringLiteral("accounts.youtube.com"),
        QStringLiteral("login.microsoftonline.com"),
        QStringLiteral("login.live.com"),
        QStringLiteral("login.microsoft.com"),
        QStringLiteral("account.live.com"),
        QStringLiteral("aadcdn.msauth.net"),
        QStringLiteral("aadcdn.msftauth.net"),
    };
    return hosts;
}

// Only hosts the providers serve themselves: a host where anyone can publish
// (googleusercontent.com and the like) is an outside site, however close its name.
const QStringList& oauthSuffixes() {
    // Each starts with a dot, so "x.msauth.net" matches while "notmsauth.net" does not.
    static const QStringList suffixes{
        QStringLiteral(".microsoftonline.com"),
        QStringLiteral(".msauth.net"),
        QStringLiteral(".msftauth.net"),
    };
    return suffixes;
}

// Service pages sent to the app instead; a path matches a page exactly or below it, so
// "/blog/post" counts and "/blogger" does not.
const QStringList& marketingPaths() {
    static const QStringList paths{
        QStringLiteral("/features"),     QStringLiteral("/pricing"),     QStringLiteral("/about"),
        QStringLiteral("/blog"),         QStringLiteral("/compare"),     QStringLiteral("/adhd-varno"),
        QStringLiteral("/entrepreneur"), QStringLiteral("/freelancers"), QStringLiteral("/contact-us"),
        QStringLiteral("/guide"),
    };
    return paths;
}

// The host itself or a name ending in "." plus the host: for "a.b", "x.a.b" matches and "xa.b"
// does not.
bool isHostOrSubdomain(const QUrl& uri, const QString& host) {
    return _hostIs(uri, host) || _hostEndsWith(uri, QLatin1Char('.') + host);
}

} // namespace

// The URL's host is lowered but `host` is compared as given, so callers pass lower-case names.
bool _hostIs(const QUrl& uri, const QString& host) {
    return uri.host().toLower() == host;
}

bool _hostEndsWith(const QUrl& uri, const QString& suffix) {
    return uri.host().toLower().endsWith(suffix);
}

// A prefix test on the raw text before any parsing, so these schemes are refused whatever follows
// them.
bool isBlockedWebViewScheme(const QString& url) {
    return url.startsWith(QStringLiteral("intent:")) || url.startsWith(QStringLiteral("blob:")) ||
           url.startsWith(QStringLiteral("javascript:"));
}

bool isVarnoOriginUrl(const QString& url) {
    return isServiceOrigin(parse(url));
}

bool isVarnoAppOrApiUrl(const QString& url) {
    const QUrl uri = parse(url);
    if (!uri.isValid())
        return false;
    // Reached only once the text parses, and then "about:" pages count as the application's own.
    if (url.startsWith(QStringLiteral("about:")))
        return true;
    const QString path = rawPath(uri);
    return isServiceOrigin(uri) &&
           (path.startsWith(QStringLiteral("/app")) || path.startsWith(QStringLiteral("/api/")));
}

bool isAllowedOAuthUrl(const QString& url) {
    const QUrl uri = parse(url);
    if (!uri.isValid() || uri.host().isEmpty())
        return false;
    // The providers' own pages only: plain http or another port on their hosts is
    // somebody else.
    if (uri.scheme() != QLatin1String("https") || uri.port(443) != 443)
        return false;
    const QString host = uri.host().toLower();
    if (oauthHosts().contains(host))
        return true;
    for (const QString& suffix : oauthSuffixes())
        if (host.endsWith(suffix))
            return true;
    // On these two hosts only an OAuth segment anywhere in the raw path is allowed; every other
    // page there is outside.
    if (host == QStringLiteral("google.com") || host == QStringLiteral("www.google.com")) {
        const QString path = rawPath(uri);
        return path.contains(QStringLiteral("/o/oauth2")) || path.contains(QStringLiteral("/oauth"));
    }
    return false;
}

bool isPaymentCheckoutUrl(const QString& url) {
    const QUrl uri = parse(url);
    return uri.isValid() && (isHostOrSubdomain(uri, QStringLiteral("polar.sh")) ||
                             isHostOrSubdomain(uri, QStringLiteral("stripe.com")));
}

bool isMarketingLandingUrl(const QString& url) {
    const QUrl uri = parse(url);
    // HostOnly leaves out the other forms of the service host, so only the bare host's pages are
    // marketing pages here.
    if (!isServiceOrigin(uri, ServiceHostForms::HostOnly))
        return false;
    QString path = rawPath(uri);
    // Trailing slashes are trimmed, so "/pricing/" compares as "/pricing" and "/" as empty, the
    // home page.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return true;
    for (const QString& page : marketingPaths())
        if (path == page || path.startsWith(page + QLatin1Char('/')))
            return true;
    return false;
}

// The order of the tests decides overlaps; whatever no test claims (another scheme, or text that
// does not parse as http(s)) is refused with no side effect.
NavigationDecision decideNavigation(const QString& url, const std::function<void()>& loadApp,
                                    const std::function<void(const QString&)>& openExternal) {
    if (isBlockedWebViewScheme(url))
        return NavigationDecision::Prevent;
    if (isMarketingLandingUrl(url)) {
        if (loadApp)
            loadApp();
        return NavigationDecision::Prevent;
    }
    if (isVarnoAppOrApiUrl(url))
        return NavigationDecision::Navigate;
    // A service URL outside /app and /api/ that is no marketing page is refused and not sent to
    // the browser either.
    if (isVarnoOriginUrl(url))
        return NavigationDecision::Prevent;
    if (isAllowedOAuthUrl(url))
        return NavigationDecision::Navigate;
    // Checkout pages and all remaining web addresses leave the view for the browser.
    if (isPaymentCheckoutUrl(url) || url.startsWith(QStringLiteral("http://")) ||
        url.startsWith(QStringLiteral("https://"))) {
        if (openExternal)
            openExternal(url);
        return NavigationDecision::Prevent;
    }
    return NavigationDecision::Prevent;
}

QCoro::Task<> openExternalUrl(QString url) {
    const QUrl uri = parse(url);
    // An unparseable URL returns before the budget is touched, so it costs no allowance.
    if (!uri.isValid())
        co_return;
    // However a page asks (links, new windows, scripts), the browser opens at most once a
    // second for it.
    static EventBudget outsideOpens(1, std::chrono::seconds(1));
    if (!outsideOpens.take()) {
        qCDebug(lcWeb) << "an outside open came too soon after the last one";
        co_return;
    }
    // Nothing to show when it fails: the navigation stays refused either way.
    co_await AppCommands::instance().openInBrowser(uri);
}
