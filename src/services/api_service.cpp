/*
 * Talks to the service's HTTP API and keeps the session token. Reads go through _read or similar
 * code and turn any failure into an empty optional. The sign-in calls instead return the answer's
 * fields with its status and store a token from the body or the Set-Cookie header. The token lives
 * in the credential store, or in process memory for this run when the store refuses it. getToken,
 * setToken and clearToken keep that memory copy and a SHA-256 fingerprint of the current token in
 * step.
 */
#include "services/api_service.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/logging.h"
#include "platform/credential_store.h"
#include "platform/platform.h"
#include "services/records.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString tokenKey = QStringLiteral("jwt_token");
const QString userAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36 VarnoDesktop/1.0");

// Percent-decoding as a URI component: escapes are UTF-8, "+" stays "+".
std::optional<QString> decodeUriComponent(const QString& text) {
    // Only '%' is special: "a%20b+c" becomes the bytes a, space, b, +, c, giving "a b+c".
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // A '%' with fewer than two characters after it, as in "ab%4", makes the whole text
        // invalid.
        if (i + 2 >= in.size())
            return std::nullopt;
        bool ok = false;
        const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(byte);
        i += 2;
    }
    // Escapes may spell multi-byte sequences, so the bytes are decoded as UTF-8 only at the end,
    // and a broken sequence such as a lone "%C3" rejects the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(out);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

namespace {
// A token the credential store could not take; process memory only.
std::optional<QString>& memoryToken() {
    static std::optional<QString> token;
    return token;
}

// Hex SHA-256 of the last token seen, or empty when there is none; sessionFingerprint() exposes it
// without exposing the token.
QString& tokenFingerprint() {
    static QString value;
    return value;
}

void noteToken(const std::optional<QString>& token) {
    // An empty token counts as no token, so both give an empty fingerprint.
    tokenFingerprint() =
        token && !token->isEmpty()
            ? QString::fromLatin1(
                  QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex())
            : QString();
}
} // namespace

bool ApiService::tokenKeptInMemory() {
    return memoryToken().has_value();
}

QString ApiService::sessionFingerprint() {
    return tokenFingerprint();
}

QCoro::Task<std::optional<QString>> ApiService::getToken() {
    // One named result for both ways: GCC 12 loses a value returned straight from the static.
    std::optional<QString> token = memoryToken();
    if (!token)
        token = co_await Platform::credentialStore().read(tokenKey);
    noteToken(token);
    co_return token;
}

QCoro::Task<> ApiService::setToken(QString token) {
    bool stored = false;
    try {
        co_await Platform::credentialStore().write(tokenKey, token);
        stored = true;
    } catch (const VarnoError& e) {
        // Only a store failure falls back to memory; any other error propagates before the memory
        // copy or the fingerprint change.
        if (e.kind() != VarnoError::Kind::Store)
            throw;
        // Without a keyring the sign-in still holds for this run; it is never written
        // anywhere the store does not protect.
        qCInfo(lcApi) << "the credential store cannot keep the token; it lives in memory for this run";
    }
    // On success the memory copy is dropped so that getToken reads the stored token from now on.
    if (stored)
        memoryToken().reset();
    else
        memoryToken() = token;
    noteToken(token);
}

QCoro::Task<> ApiService::clearToken() {
    // Local state is cleared before the store is awaited, so the token is gone for this process
    // even if the removal then throws.
    const bool inMemory = memoryToken().has_value();
    memoryToken().reset();
    noteToken(std::nullopt);
    try {
        co_await Platform::credentialStore().remove(tokenKey);
    } catch (const VarnoError& e) {
        // The store never held a token kept in memory; its failure changes nothing.
        if (!inMemory || e.kind() != VarnoError::Kind::Store)
            throw;
    }
}

Headers ApiService::_baseHeaders() {
    // The unauthenticated calls also send the service origin; the authenticated headers below do
    // not.
    return {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), userAgent},
        {QStringLiteral("X-Varno-Platform"), QStringLiteral("desktop")},
        {QStringLiteral("Origin"), Config::serviceOrigin()},
    };
}

QCoro::Task<Headers> ApiService::_authHeaders() {
    const std::optional<QString> token = co_await getToken();
    co_return _authHeadersWith(token);
}

Headers ApiService::_authHeadersWith(const std::optional<QString>& token) {
    Headers headers{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), userAgent},
        {QStringLiteral("X-Varno-Platform"), QStringLiteral("desktop")},
    };
    // Whenever a token is present, even an empty one, it is sent as a bearer token.
    if (token)
        headers.emplace_back(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    return headers;
}

std::optional<QString> ApiService::tokenFromSetCookie(const Headers& headers) {
    std::optional<QString> remembered;
    // The header name is compared case-insensitively, and the last Set-Cookie header seen is the
    // one examined.
    for (const auto& [name, value] : headers)
        if (name.toLower() == QStringLiteral("set-cookie"))
            remembered = value;
    if (!remembered || remembered->isEmpty())
        return std::nullopt;

    // The cookie may start the header or follow a comma; its value runs up to the next ';'.
    // Example: "a=1, qv_session=ab%2Bc; Path=/" yields "ab+c".
    static const QRegularExpression cookie(QStringLiteral("(?:^|,)\\s*qv_session=([^;]+)"));
    const auto match = cookie.match(*remembered);
    if (!match.hasMatch())
        return std::nullopt;
    const auto token = decodeUriComponent(match.captured(1).trimmed());
    // A missing cookie is simply no token, but a present one that cannot be decoded throws a
    // format error.
    if (!token)
        throw VarnoError(VarnoError::Kind::Format, "malformed session cookie");
    return token;
}

QCoro::Task<> ApiService::_persistTokenFromAuthResponse(HttpResponse response, Json body) {
    const auto it = body.is_object() ? body.find("token") : body.end();
    // A non-empty "token" string in the body wins; the cookie is consulted only when the body has
    // none.
    if (it != body.end() && it->is_string() && !it->get<std::string>().empty()) {
        // Named before the wait: GCC 12 mishandles a temporary argument there.
        const QString token = fromStd(it->get<std::string>());
        co_await setToken(token);
        co_return;
    }
    const auto fromCookie = tokenFromSetCookie(response.headers);
    if (fromCookie && !fromCookie->isEmpty())
        co_await setToken(*fromCookie);
}

Json ApiService::_statusMap(int status, const Json& body) {
    Json map = Json::object();
    // The status goes in first and the body's keys are copied after it, so a body field named
    // "statusCode" replaces it; a non-object body adds nothing.
    map["statusCode"] = status;
    if (body.is_object())
        for (const auto& [key, value] : body.items())
            map[key] = value;
    return map;
}

QCoro::Task<HttpResponse> ApiService::_request(QByteArray method, QUrl url, Headers headers,
                                               std::optional<Json> body,
                                               std::optional<std::chrono::milliseconds> timeout) {
    co_return co_await http::send(std::move(method), std::move(url), std::move(headers), std::move(body),
                                  timeout);
}

Json ApiService::_requireObject(const HttpResponse& response) {
    auto object = http::jsonObject(response);
    if (!object)
        throw VarnoError(VarnoError::Kind::Format, "the answer is not a JSON object");
    return std::move(*object);
}

QCoro::Task<std::optional<Json>> ApiService::_read(QString path, std::chrono::milliseconds timeout) {
    try {
        // Named before the request: GCC 12 mishandles an await inside an awaited call.
        Headers headers = co_await _authHeaders();
        auto response =
            co_await _request("GET", Config::serviceUrl(path), std::move(headers), std::nullopt, timeout);
        // Any status other than 200, and any exception from the headers, the request or the
        // parsing, ends as an empty result and a debug log line.
        if (response.status != 200)
            co_return std::nullopt;
        co_return co_await http::jsonObjectAside(std::move(response));
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "read" << path << "failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Json>> ApiService::getProfile() {
    co_return co_await _read(QStringLiteral("/api/user/profile"), profileTimeout);
}

namespace {

constexpr Duration tasksTimeout = durations::tasks;
constexpr Duration eventsTimeout = durations::events;
constexpr Duration accessTimeout = durations::access;
constexpr Duration exchangeTimeout = durations::codeExchange;
// The service sets no bound for these; a sign-in or sign-out that never ends would leave
// the user stuck, so they get a generous one of their own.
constexpr Duration signInTimeout = durations::signIn;
constexpr Duration logoutTimeout = durations::signOut;

// Only a JSON boolean true counts; the string "true" or the number 1 does not.
bool isTrue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// application/x-www-form-urlencoded: everything but the unreserved characters is
// percent-encoded, and a space becomes "+".
QByteArray formEncoded(const QString& value) {
    // Example: "a b&c" becomes "a%20b%26c" and then "a+b%26c".
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

} // namespace

QCoro::Task<Json> ApiService::login(QString email, QString password, std::optional<QString> totpCode) {
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    if (totpCode)
        body["totpCode"] = toStd(*totpCode);
    const auto response = co_await _request("POST", Config::serviceUrl(QStringLiteral("/api/auth/login")),
                                            _baseHeaders(), std::move(body), signInTimeout);
    // A body that is not a JSON object throws even for an error status, so the caller gets a
    // format error instead of a status map.
    const Json object = _requireObject(response);
    // A second-factor request carries no session yet.
    if (response.status == 200 && !isTrue(object, "require2FA"))
        co_await _persistTokenFromAuthResponse(response, object);
    co_return _statusMap(response.status, object);
}

QCoro::Task<Json> ApiService::registerAccount(QString email, QString username, QString password) {
    Json body = Json::object();
    body["email"] = toStd(email);
    body["username"] = toStd(username);
    body["password"] = toStd(password);
    body["termsAccepted"] = true;
    const auto response = co_await _request("POST", Config::serviceUrl(QStringLiteral("/api/auth/register")),
                                            _baseHeaders(), std::move(body), signInTimeout);
    const Json object = _requireObject(response);
    // Both 200 and 201 count as a created account with a session.
    if (response.status == 200 || response.status == 201)
        co_await _persistTokenFromAuthResponse(response, object);
    co_return _statusMap(response.status, object);
}

QCoro::Task<Json> ApiService::requestPasswordReset(QString email) {
    Json body = Json::object();
    body["email"] = toStd(email);
    const auto response =
        co_await _request("POST", Config::serviceUrl(QStringLiteral("/api/auth/forgot-password")),
                          _baseHeaders(), std::move(body), signInTimeout);
    const auto object = http::jsonObject(response);
    // Unlike sign-in, a non-object answer is tolerated here: the caller still gets the status and
    // whether it was 200.
    if (!object) {
        Json fallback = Json::object();
        fallback["statusCode"] = response.status;
        fallback["ok"] = response.status == 200;
        co_return fallback;
    }
    co_return _statusMap(response.status, *object);
}

QCoro::Task<Json> ApiService::exchangeShellOAuthCode(QString code) {
    Json body = Json::object();
    body["code"] = toStd(code);
    const auto response =
        co_await _request("POST", Config::serviceUrl(QStringLiteral("/api/auth/shell/exchange")),
                          _baseHeaders(), std::move(body), exchangeTimeout);
    const Json object = _requireObject(response);
    if (response.status == 200) {
        const auto token = object.find("token");
        // A missing or null token stores nothing but still returns the status map; any other
        // non-string type throws.
        if (token != object.end() && !token->is_null()) {
            if (!token->is_string())
                throw VarnoError(VarnoError::Kind::Format, "exchange \"token\" is not text");
            const QString value = fromStd(token->get<std::string>());
            co_await setToken(value);
        }
    }
    co_return _statusMap(response.status, object);
}

QCoro::Task<std::optional<Json>> ApiService::getTasks() {
    co_return co_await _read(QStringLiteral("/api/tasks"), tasksTimeout);
}

QCoro::Task<std::optional<Json>> ApiService::fetchCalendarEvents(QString start, QString end) {
    QUrl url = Config::serviceUrl(QStringLiteral("/api/gcal/events"));
    // Each bound is form-encoded here and the query is set in strict mode, so QUrl keeps the
    // encoding as built.
    url.setQuery(QString::fromLatin1("from=" + formEncoded(start) + "&to=" + formEncoded(end)),
                 QUrl::StrictMode);
    try {
        Headers headers = co_await _authHeaders();
        auto response = co_await _request("GET", url, std::move(headers), std::nullopt, eventsTimeout);
        if (response.status != 200)
            co_return std::nullopt;
        auto object = co_await http::jsonObjectAside(std::move(response));
        if (!object)
            co_return std::nullopt;
        const auto events = object->find("events");
        // An answer with no "events", or a null one, is an empty calendar; a present non-array
        // value gives an empty result instead.
        if (events == object->end() || events->is_null())
            co_return Json::array();
        // A malformed answer is not an empty calendar.
        if (!events->is_array())
            co_return std::nullopt;
        Json list = std::move(*events);
        co_return list;
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "calendar events failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<Json> ApiService::getCalendarEvents(QString start, QString end) {
    // Every failure collapses to an empty list here; callers that must tell the two apart use
    // fetchCalendarEvents.
    auto events = co_await fetchCalendarEvents(std::move(start), std::move(end));
    co_return events ? std::move(*events) : Json::array();
}

QCoro::Task<std::optional<Json>> ApiService::checkAccess() {
    co_return co_await _read(QStringLiteral("/api/user/access"), accessTimeout);
}

QCoro::Task<bool> ApiService::userNeedsOnboarding() {
    const auto tasks = co_await getTasks();
    // An unreadable task list or missing preferences mean no onboarding, so a failed read never
    // shows it.
    if (!tasks)
        co_return false;
    const Json* settings = records::object(*tasks, records::keys::settings);
    const Json* preferences = settings ? records::object(*settings, records::keys::uiPreferences) : nullptr;
    if (!preferences)
        co_return false;
    if (records::boolean(*preferences, records::keys::onboardingDismissed) == true)
        co_return false;
    const auto completedAt = records::text(*preferences, records::keys::onboardingV2CompletedAt);
    // A completion time made only of spaces does not count as completed.
    if (completedAt && !completedAt->trimmed().isEmpty())
        co_return false;
    co_return true;
}

QCoro::Task<std::optional<QString>> ApiService::fetchUserTheme() {
    const auto tasks = co_await getTasks();
    if (!tasks)
        co_return std::nullopt;
    const Json* settings = records::object(*tasks, records::keys::settings);
    const Json* preferences = settings ? records::object(*settings, records::keys::uiPreferences) : nullptr;
    const auto theme = preferences ? records::text(*preferences, records::keys::theme) : std::nullopt;
    if (!theme)
        co_return std::nullopt;
    const QString trimmed = theme->trimmed();
    // Only these three names are accepted after trimming; anything else, like a missing value,
    // gives no theme.
    if (trimmed == QStringLiteral("classic") || trimmed == QStringLiteral("light") ||
        trimmed == QStringLiteral("dark"))
        co_return trimmed;
    co_return std::nullopt;
}

QCoro::Task<> ApiService::logout() {
    // A failed sign-out request is only logged; the local token is cleared in every case, though
    // clearToken itself can still throw.
    try {
        auto headers = co_await _authHeaders();
        co_await _request("POST", Config::serviceUrl(QStringLiteral("/api/auth/logout")), std::move(headers),
                          std::nullopt, logoutTimeout);
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "logout request failed:" << e.what();
    }
    co_await clearToken();
}
