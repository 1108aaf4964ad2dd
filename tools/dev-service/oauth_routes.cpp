// The browser sign-in start pages: each plays its provider with a one-button consent
// page, then sends a one-time code for /api/auth/shell/exchange back to the client, to
// its loopback listener when the start page was given one, else as a client link.

#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

using Status = QHttpServerResponse::StatusCode;

// Used whenever the "email" parameter is missing or only whitespace, both on the start page and at
// the consent step.
const QString defaultAccount = QStringLiteral("demo@varno.test");

// `path` is the URL segment after /api/auth/, and `name` is the provider name shown in the page's
// title and heading.
struct Provider {
    const char* path; // "google", "microsoft"
    const char* name;
};

// Static storage: the route lambdas capture these entries by reference, and that stays valid for
// the life of the program.
constexpr Provider providers[] = {{"google", "Google"}, {"microsoft", "Microsoft"}};

// An absent parameter and an empty one both come back as an empty string, so callers treat them
// alike.
QString param(const QHttpServerRequest& request, const char* name) {
    return request.query().queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Only what the client could have asked for travels on.
std::optional<quint16> loopbackPort(const QHttpServerRequest& request) {
    // At most five digits keeps `toUInt` in range. "70000" matches the pattern but is refused
    // below, as is "0", while "08080" becomes 8080.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString value = param(request, "loopback");
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    const uint port = value.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// Accepts tags such as "en" or "pt-BR". Anything else becomes empty, and empty is never forwarded.
QString langTag(const QHttpServerRequest& request) {
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})?$"));
    const QString value = param(request, "lang");
    return tag.match(value).hasMatch() ? value : QString();
}

// Rebuilds the consent link from the validated parameters only, in the order loopback, lang,
// email, so unknown query items are dropped. Every inserted value is HTML-escaped.
QHttpServerResponse consentPage(const Provider& provider, const QHttpServerRequest& request) {
    const QString email =
        param(request, "email").trimmed().isEmpty() ? defaultAccount : param(request, "email").trimmed();
    QUrlQuery forward;
    if (const auto port = loopbackPort(request))
        forward.addQueryItem(QStringLiteral("loopback"), QString::number(*port));
    if (const QString lang = langTag(request); !lang.isEmpty())
        forward.addQueryItem(QStringLiteral("lang"), lang);
    forward.addQueryItem(QStringLiteral("email"), email);
    // The query is percent-encoded here. It is HTML-escaped again when placed in the href, so a
    // "&" between items becomes "&amp;" in the markup.
    const QString consent =
        QStringLiteral("/api/auth/%1/consent?%2")
            .arg(QString::fromLatin1(provider.path), forward.toString(QUrl::FullyEncoded));
    const QString name = QString::fromLatin1(provider.name);
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<title>Sign in with %1</title>\n<style>body{margin:0;height:100vh;display:flex;"
            "align-items:center;justify-content:center;background:#F4F5F7;color:#111827;"
            "font-family:system-ui,sans-serif}main{background:#fff;border:1px solid #E5E7EB;"
            "border-radius:16px;padding:32px;max-width:360px;text-align:center}"
            "a.button{display:inline-block;margin-top:16px;padding:10px 18px;border-radius:10px;"
            "background:#6C63FF;color:#fff;text-decoration:none;font-weight:600}</style></head>\n"
            "<body><main><h1>%1</h1><p>Varno asks to sign you in as <strong id=\"account\">%2</strong>."
            "</p><a class=\"button\" id=\"consent\" href=\"%3\">Continue</a></main></body></html>\n")
            .arg(name.toHtmlEscaped(), email.toHtmlEscaped(), consent.toHtmlEscaped());
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8());
    // no-store keeps the browser from showing a cached page when the flow is retried.
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

// The step behind the Continue button: it resolves or creates the account, mints a one-time code,
// and redirects to the client.
QHttpServerResponse consent(DevState& state, const QHttpServerRequest& request) {
    const QString email =
        param(request, "email").trimmed().isEmpty() ? defaultAccount : param(request, "email").trimmed();
    // The only check is for an '@'; the default address always passes.
    if (!email.contains(QLatin1Char('@')))
        return errorResponse(Status::BadRequest, QStringLiteral("A valid email is required"));
    bool isNewAccount = false;
    DevAccount* account = state.accountByEmail(email);
    if (!account) {
        // The provider's account is new to Varno: browser sign-in creates it.
        account = &state.createAccount(email, email.section(QLatin1Char('@'), 0, 0), QString());
        isNewAccount = true;
    }
    // A created account marks its code as new, so the later exchange can report "is_new_account".
    const QString code = state.mintCode(account->id, isNewAccount);

    QUrl target;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), code);
    if (const auto port = loopbackPort(request)) {
        target = QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(*port));
        if (const QString lang = langTag(request); !lang.isEmpty())
            query.addQueryItem(QStringLiteral("lang"), lang);
    } else {
        target = QUrl(QStringLiteral("varno://oauth"));
    }
    target.setQuery(query);
    // A 302 whose Location header carries the target.
    QHttpServerResponse response(Status::Found);
    response.setHeader(QByteArrayLiteral("Location"), target.toString(QUrl::FullyEncoded).toUtf8());
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

} // namespace

// Registers two GET routes for each provider: the start page and its consent step.
void registerOAuthRoutes(QHttpServer& server, DevState& state) {
    for (const Provider& provider : providers) {
        server.route(QStringLiteral("/api/auth/") + QString::fromLatin1(provider.path),
                     QHttpServerRequest::Method::Get, [&provider](const QHttpServerRequest& request) {
                         return consentPage(provider, request);
                     });
        server.route(QStringLiteral("/api/auth/") + QString::fromLatin1(provider.path) +
                         QStringLiteral("/consent"),
                     QHttpServerRequest::Method::Get,
                     [&state](const QHttpServerRequest& request) { return consent(state, request); });
    }
}
