/*
 * Serves the development service's account endpoints over QHttpServer: sign-in, registration, the
 * password-reset request, the exchange of a one-time shell code, sign-out, and the
 * bearer-authenticated profile and access queries. Each handler reads a JSON object through
 * requestJson and textOf, looks up or changes accounts and tokens in the shared DevState, and
 * answers through jsonResponse or errorResponse. Sign-in and registration both end in
 * sessionResponse, which mints a token and returns it in the body and as a cookie.
 * registerAccountRoutes captures the DevState by reference, so it must outlive the server's
 * routes.
 */
#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>
#include <QUrl>

namespace {

using Status = QHttpServerResponse::StatusCode;

QString textOf(const DevJson& body, const char* key) {
    // Missing keys and values of any other JSON type, numbers included, read as an empty string,
    // so a numeric password is treated as absent.
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The real service answers a session both ways: "token" in the body and the
// "qv_session" cookie.
QHttpServerResponse sessionResponse(DevState& state, const DevAccount& account, Status status) {
    // Every call mints a new token, so each sign-in adds a session rather than replacing one; the
    // cookie carries the token percent-encoded, which fromSessionCookie decodes again.
    const QString token = state.mintToken(account.id);
    DevJson body = DevJson::object();
    body["token"] = token.toStdString();
    // Only the user part of the profile goes into the answer; subscription and credits are left to
    // the profile route.
    body["user"] = state.profileOf(account)["user"];
    QHttpServerResponse response = jsonResponse(body, status);
    response.addHeader("Set-Cookie",
                       "qv_session=" + QUrl::toPercentEncoding(token) + "; Path=/; HttpOnly; SameSite=Lax");
    return response;
}

QHttpServerResponse login(DevState& state, const QHttpServerRequest& request) {
    const auto body = requestJson(request);
    if (!body)
        return errorResponse(Status::BadRequest, QStringLiteral("Invalid request"));
    const QString email = textOf(*body, "email");
    const QString password = textOf(*body, "password");
    // The email must hold something besides whitespace, while the password is checked as given, so
    // a password of spaces passes this step.
    if (email.trimmed().isEmpty() || password.isEmpty())
        return errorResponse(Status::BadRequest, QStringLiteral("Email and password are required"));

    DevAccount* account = state.accountByEmail(email);
    // Unknown email and wrong password share one message and status, so the answer does not tell
    // which failed; the lookup ignores case and surrounding spaces of the given email.
    if (!account || account->password != password)
        return errorResponse(Status::Unauthorized, QStringLiteral("Invalid email or password"));

    // For an account with a code: no totpCode, or null, asks for it with a 200 and no token;
    // anything but the matching string, after trimming, is refused with 401.
    if (!account->totpCode.isEmpty()) {
        const auto code = body->find("totpCode");
        if (code == body->end() || code->is_null())
            return jsonResponse(DevJson{{"require2FA", true}});
        if (!code->is_string() ||
            QString::fromStdString(code->get<std::string>()).trimmed() != account->totpCode)
            return errorResponse(Status::Unauthorized, QStringLiteral("Invalid two-factor code"));
    }
    return sessionResponse(state, *account, Status::Ok);
}

QHttpServerResponse registerAccount(DevState& state, const QHttpServerRequest& request) {
    const auto body = requestJson(request);
    if (!body)
        return errorResponse(Status::BadRequest, QStringLiteral("Invalid request"));
    // Only the email is trimmed; the username is checked for blank text but kept as sent.
    const QString email = textOf(*body, "email").trimmed();
    const QString username = textOf(*body, "username");
    const QString password = textOf(*body, "password");
    const auto terms = body->find("termsAccepted");
    // Terms must be the JSON value true; a string "true" or the number 1 is refused.
    if (terms == body->end() || !terms->is_boolean() || !terms->get<bool>())
        return errorResponse(Status::BadRequest, QStringLiteral("You must accept the terms of use"));
    if (!email.contains(QLatin1Char('@')) || username.trimmed().isEmpty())
        return errorResponse(Status::BadRequest, QStringLiteral("A valid email and a username are required"));
    // Length counts UTF-16 code units, as QString::size does.
    if (password.size() < 8)
        return errorResponse(Status::BadRequest, QStringLiteral("Password must be at least 8 characters"));
    // The lookup ignores letter case, so an address differing only in case is a conflict (409).
    if (state.accountByEmail(email))
        return errorResponse(Status::Conflict, QStringLiteral("An account with this email already exists"));

    const DevAccount& account = state.createAccount(email, username, password);
    return sessionResponse(state, account, Status::Created);
}

QHttpServerResponse exchangeShellCode(DevState& state, const QHttpServerRequest& request) {
    const auto body = requestJson(request);
    // A missing or malformed body becomes an empty code, which ends in the same 400 as an unknown
    // one.
    const QString code = body ? textOf(*body, "code") : QString();
    const auto it = state.shellCodes.find(code);
    if (code.isEmpty() || it == state.shellCodes.end())
        return errorResponse(Status::BadRequest, QStringLiteral("Invalid or expired code"));
    const QString accountId = it.value();
    // One use only.
    state.shellCodes.erase(it);
    // Reports whether the code was issued for a new account and drops that mark in the same step.
    const bool isNewAccount = state.newAccountCodes.remove(code);
    const DevAccount* account = state.accountById(accountId);
    if (!account)
        return errorResponse(Status::BadRequest, QStringLiteral("Invalid or expired code"));

    // Unlike sessionResponse, this answer sets no cookie and adds is_new_account.
    DevJson answer = DevJson::object();
    answer["token"] = state.mintToken(account->id).toStdString();
    answer["user"] = state.profileOf(*account)["user"];
    answer["is_new_account"] = isNewAccount;
    return jsonResponse(answer);
}

QHttpServerResponse logout(DevState& state, const QHttpServerRequest& request) {
    const QByteArray auth = headerValue(request, "authorization");
    // Only the exact prefix "Bearer " counts; the token after its seven characters is dropped if
    // known, and the reply is ok whether or not anything was removed.
    if (auth.startsWith("Bearer "))
        state.tokens.remove(QString::fromUtf8(auth.mid(7)));
    return jsonResponse(DevJson{{"ok", true}});
}

} // namespace

void registerAccountRoutes(QHttpServer& server, DevState& state) {
    server.route(QStringLiteral("/api/auth/login"), QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) { return login(state, request); });
    server.route(QStringLiteral("/api/auth/register"), QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) { return registerAccount(state, request); });
    // Whatever the address: the answer never tells whether an account exists.
    server.route(QStringLiteral("/api/auth/forgot-password"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest&) {
                     return jsonResponse(DevJson{{"ok", true}});
                 });
    server.route(QStringLiteral("/api/auth/shell/exchange"), QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) { return exchangeShellCode(state, request); });
    server.route(QStringLiteral("/api/auth/logout"), QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) { return logout(state, request); });

    // Both user routes accept only the bearer header, not the session cookie, and answer 401 with
    // the same message when the token is missing or unknown.
    server.route(QStringLiteral("/api/user/profile"), QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     DevAccount* account = state.fromBearer(request);
                     if (!account)
                         return errorResponse(Status::Unauthorized, QStringLiteral("Unauthorized"));
                     return jsonResponse(state.profileOf(*account));
                 });
    server.route(QStringLiteral("/api/user/access"), QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     DevAccount* account = state.fromBearer(request);
                     if (!account)
                         return errorResponse(Status::Unauthorized, QStringLiteral("Unauthorized"));
                     return jsonResponse(DevJson{{"hasAccess", account->hasAccess}});
                 });
}
