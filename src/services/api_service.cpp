#include "services/api_service.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/logging.h"
#include "platform/credential_store.h"
#include "platform/platform.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString tokenKey = QStringLiteral("jwt_token");
const QString userAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36 VarnoDesktop/1.0");

CredentialStore& store() {
    auto* credentials = Platform::instance().credentials;
    if (!credentials)
        throw VarnoError(VarnoError::Kind::Store, "no credential store");
    return *credentials;
}

// Percent-decoding as a URI component: escapes are UTF-8, "+" stays "+".
std::optional<QString> decodeUriComponent(const QString& text) {
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return std::nullopt;
        bool ok = false;
        const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(byte);
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(out);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QCoro::Task<std::optional<QString>> ApiService::getToken() { co_return co_await store().read(tokenKey); }

QCoro::Task<> ApiService::setToken(QString token) { co_await store().write(tokenKey, token); }

QCoro::Task<> ApiService::clearToken() { co_await store().remove(tokenKey); }

Headers ApiService::_baseHeaders() {
    return {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), userAgent},
        {QStringLiteral("X-Varno-Platform"), QStringLiteral("desktop")},
        {QStringLiteral("Origin"), Config::serviceOrigin()},
    };
}

QCoro::Task<Headers> ApiService::_authHeaders() {
    Headers headers{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), userAgent},
        {QStringLiteral("X-Varno-Platform"), QStringLiteral("desktop")},
    };
    const auto token = co_await getToken();
    if (token)
        headers.emplace_back(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    co_return headers;
}

std::optional<QString> ApiService::tokenFromSetCookie(const Headers& headers) {
    std::optional<QString> remembered;
    for (const auto& [name, value] : headers)
        if (name.toLower() == QStringLiteral("set-cookie"))
            remembered = value;
    if (!remembered || remembered->isEmpty())
        return std::nullopt;

    static const QRegularExpression cookie(QStringLiteral("(?:^|,)\\s*qv_session=([^;]+)"));
    const auto match = cookie.match(*remembered);
    if (!match.hasMatch())
        return std::nullopt;
    const auto token = decodeUriComponent(match.captured(1).trimmed());
    if (!token)
        throw VarnoError(VarnoError::Kind::Format, "malformed session cookie");
    return token;
}

QCoro::Task<> ApiService::_persistTokenFromAuthResponse(HttpResponse response, Json body) {
    const auto it = body.is_object() ? body.find("token") : body.end();
    if (it != body.end() && it->is_string() && !it->get<std::string>().empty()) {
        co_await setToken(fromStd(it->get<std::string>()));
        co_return;
    }
    const auto fromCookie = tokenFromSetCookie(response.headers);
    if (fromCookie && !fromCookie->isEmpty())
        co_await setToken(*fromCookie);
}

Json ApiService::_statusMap(int status, const Json& body) {
    Json map = Json::object();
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
        auto response = co_await _request("GET", Config::serviceUrl(path), co_await _authHeaders(),
                                          std::nullopt, timeout);
        if (response.status != 200)
            co_return std::nullopt;
        co_return http::jsonObject(response);
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "read" << path << "failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Json>> ApiService::getProfile() {
    co_return co_await _read(QStringLiteral("/api/user/profile"), profileTimeout);
}
