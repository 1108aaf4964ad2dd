#pragma once

#include "core/durations.h"
#include "core/json.h"
#include "services/http.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The client's only caller of the service's JSON interface, and the keeper of the
// bearer token in the credential store. No instance state: the token is read from the
// store on every call.
class ApiService {
public:
    ApiService() = delete;

    // Token store ("jwt_token"). Credential-store failures reach the caller, with one
    // exception: a token the store cannot take (no keyring on the machine) is kept in
    // memory for this run instead, and nothing is written anywhere else.
    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<> setToken(QString token);
    static QCoro::Task<> clearToken();
    // The current token lives in memory only: the next start signs in again.
    static bool tokenKeptInMemory();
    // A one-way fingerprint (SHA-256, hex) of the token last read, stored or deleted
    // through these calls: "" when there is none. Names the session the offline copy
    // belongs to without keeping the token twice.
    static QString sessionFingerprint();

    static Headers _baseHeaders();
    static QCoro::Task<Headers> _authHeaders();
    // The same for a token already read.
    static Headers _authHeadersWith(const std::optional<QString>& token);

    static std::optional<QString> tokenFromSetCookie(const Headers& headers);
    static QCoro::Task<> _persistTokenFromAuthResponse(HttpResponse response, Json body);

    static QCoro::Task<std::optional<Json>> getProfile();

    // Endpoints. Status-map calls throw VarnoError on a failed connection, a time-out or
    // a body that is not a JSON object; the others never throw.
    static QCoro::Task<Json> login(QString email, QString password, std::optional<QString> totpCode);
    static QCoro::Task<Json> registerAccount(QString email, QString username, QString password);
    static QCoro::Task<Json> requestPasswordReset(QString email);
    static QCoro::Task<Json> exchangeShellOAuthCode(QString code);
    static QCoro::Task<std::optional<Json>> getTasks();
    // The "events" list; empty for anything but a usable 200 answer.
    static QCoro::Task<Json> getCalendarEvents(QString start, QString end);
    // The same request, telling a failure (none) from a successful empty answer.
    static QCoro::Task<std::optional<Json>> fetchCalendarEvents(QString start, QString end);
    static QCoro::Task<std::optional<Json>> checkAccess();
    static QCoro::Task<bool> userNeedsOnboarding();
    static QCoro::Task<std::optional<QString>> fetchUserTheme();
    static QCoro::Task<> logout();

    // Shared result conventions, used by every endpoint.
    // "statusCode" first, then the body's entries in order (a body "statusCode" wins).
    static Json _statusMap(int status, const Json& body);
    // GET `path` with the authorised headers: the body object on 200, else none; never throws.
    static QCoro::Task<std::optional<Json>> _read(QString path, std::chrono::milliseconds timeout);
    // Sends with the given headers; connection failures and time-outs throw.
    static QCoro::Task<HttpResponse> _request(QByteArray method, QUrl url, Headers headers,
                                              std::optional<Json> body,
                                              std::optional<std::chrono::milliseconds> timeout);
    // The body as a JSON object, or VarnoError(Format).
    static Json _requireObject(const HttpResponse& response);

    static constexpr Duration profileTimeout = durations::profile;
};
