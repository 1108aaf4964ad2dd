// The service client's pure rules: origin setting, cookie parsing, token precedence,
// response decoding.

#include "core/config.h"
#include "core/errors.h"
#include "services/api_service.h"
#include "services/http.h"
#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(ServiceOrigin, OverrideAcceptsHttpsAndLoopbackHttpOnly) {
    const struct {
        const char* value;
        const char* origin;
    } cases[] = {
        {"", "https://varno.app"},
        {"https://staging.varno.app", "https://staging.varno.app"},
        {"https://staging.varno.app/", "https://staging.varno.app"},
        {"HTTPS://Staging.Varno.App", "https://staging.varno.app"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://localhost:9000", "http://localhost:9000"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://varno.app", "https://varno.app"},       // plain http off loopback refused
        {"http://10.0.0.5:8787", "https://varno.app"},
        {"https://staging.varno.app/api", "https://varno.app"}, // no path
        {"https://user:pw@staging.varno.app", "https://varno.app"},
        {"ftp://staging.varno.app", "https://varno.app"},
        {"not a url", "https://varno.app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Config::originFromOverride(QString::fromLatin1(c.value)), QString::fromLatin1(c.origin)) << c.value;
}

// Builds lowercase header names with one Set-Cookie value.
Headers cookieHeaders(const QString& value) { return {{"content-type", "application/json"}, {"set-cookie", value}}; }

TEST(TokenFromSetCookie, FindsTheSessionCookieWhereverItStands) {
    // The cookie name must match exactly, with case, and may follow another cookie after a comma,
    // with or without a space. The value is percent-decoded as UTF-8 while '+' stays a literal
    // plus. A longer name that ends the same is not matched.
    const struct {
        const char* setCookie;
        std::optional<QString> token;
    } cases[] = {
        {"qv_session=abc; Path=/; HttpOnly", QStringLiteral("abc")},
        {"theme=dark; Path=/,qv_session=tok-2; Path=/", QStringLiteral("tok-2")},
        {"theme=dark; Path=/, qv_session=tok-3; Path=/", QStringLiteral("tok-3")},
        {"qv_session=a%20b%2Bc%C3%A9+d; Path=/", QStringLiteral("a b+cé+d")},
        {"my_qv_session=nope; Path=/", std::nullopt},
        {"QV_SESSION=nope", std::nullopt},
        {"theme=dark", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApiService::tokenFromSetCookie(cookieHeaders(QString::fromUtf8(c.setCookie))), c.token)
            << c.setCookie;
    EXPECT_EQ(ApiService::tokenFromSetCookie({}), std::nullopt);
}

TEST(TokenFromSetCookie, TheLastSetCookieHeaderCountsAndBadEscapesFail) {
    // Header names match regardless of case, and the last Set-Cookie header decides.
    const Headers two{{"set-cookie", "qv_session=first"}, {"Set-Cookie", "qv_session=second"}};
    EXPECT_EQ(ApiService::tokenFromSetCookie(two), QStringLiteral("second"));
    // A truncated UTF-8 escape or a non-hex escape throws instead of giving no token.
    EXPECT_THROW(ApiService::tokenFromSetCookie(cookieHeaders("qv_session=%E0%A4; Path=/")), VarnoError);
    EXPECT_THROW(ApiService::tokenFromSetCookie(cookieHeaders("qv_session=%zz")), VarnoError);
}

TEST(PersistToken, BodyTokenWinsThenTheCookieThenNothing) {
    const struct {
        const char* name;
        Json body;
        const char* setCookie;
        std::optional<QString> stored;
    } cases[] = {
        {"body token over cookie", Json{{"token", "from-body"}}, "qv_session=from-cookie", QStringLiteral("from-body")},
        {"empty body token", Json{{"token", ""}}, "qv_session=from-cookie", QStringLiteral("from-cookie")},
        {"numeric body token", Json{{"token", 42}}, "qv_session=from-cookie", QStringLiteral("from-cookie")},
        {"numeric token, no cookie", Json{{"token", 42}}, "", std::nullopt},
        {"cookie only", Json::object(), "qv_session=from-cookie", QStringLiteral("from-cookie")},
        {"nothing", Json::object(), "", QStringLiteral("earlier")},
    };
    for (const auto& c : cases) {
        // A new FakePlatform for each case means each case starts with its own credential values.
        FakePlatform platform;
        // Only this case stores a token first, to show that a response carrying no token leaves it
        // in place.
        if (std::string(c.name) == "nothing")
            platform.credentials.values["jwt_token"] = "earlier";
        HttpResponse response;
        response.status = 200;
        if (*c.setCookie)
            response.headers = cookieHeaders(QString::fromLatin1(c.setCookie));
        // The body token is used only when it is a non-empty string; otherwise the session cookie
        // is used, and when neither is usable nothing is written.
        await(ApiService::_persistTokenFromAuthResponse(response, c.body));
        const auto it = platform.credentials.values.find("jwt_token");
        const auto stored = it == platform.credentials.values.end() ? std::nullopt : std::optional<QString>(it->second);
        EXPECT_EQ(stored, c.stored) << c.name;
    }
}

TEST(StatusMap, StatusFirstThenTheBodyInOrderAndABodyStatusWins) {
    const Json body = Json::parse(R"({"zeta":1,"alpha":"a","statusCode":299})");
    // statusCode comes first, but a statusCode in the body replaces the HTTP status (299 over
    // 401). The other keys keep the body's order, zeta before alpha, not sorted.
    const Json map = ApiService::_statusMap(401, body);
    ASSERT_EQ(map.size(), 3u);
    auto it = map.begin();
    EXPECT_EQ(it.key(), "statusCode");
    EXPECT_EQ(*it, 299);
    EXPECT_EQ((++it).key(), "zeta");
    EXPECT_EQ((++it).key(), "alpha");
    // An empty body gives a map that holds only the HTTP status.
    EXPECT_EQ(ApiService::_statusMap(204, Json::object()).dump(), R"({"statusCode":204})");
}

HttpResponse answer(const char* contentType, QByteArray body) {
    HttpResponse r;
    r.status = 200;
    // No content-type header is added for an empty type, which tests the case of a missing header.
    if (*contentType)
        r.headers.emplace_back("content-type", QString::fromLatin1(contentType));
    r.body = std::move(body);
    return r;
}

TEST(ResponseDecoding, CharsetRulesAndMalformedBytes) {
    // The same word encoded in UTF-8 and in Latin-1, so each decoding rule shows in whether the
    // accent survives.
    const QByteArray utf8 = "{\"name\":\"caf\xC3\xA9\"}";
    const QByteArray latin1 = "{\"name\":\"caf\xE9\"}";
    // A JSON type with no charset is read as UTF-8, and a named charset is used with its quotes
    // removed. A missing type, another type or an unknown charset is read as Latin-1. Bytes that
    // are not valid UTF-8 under a UTF-8 rule give no text at all.
    const struct {
        const char* name;
        HttpResponse response;
        std::optional<QString> text;
    } cases[] = {
        {"json without charset is UTF-8", answer("application/json", utf8), QStringLiteral("{\"name\":\"café\"}")},
        {"named charset", answer("application/json; charset=ISO-8859-1", latin1), QStringLiteral("{\"name\":\"café\"}")},
        {"quoted charset", answer("text/plain; charset=\"utf-8\"", utf8), QStringLiteral("{\"name\":\"café\"}")},
        {"no content type is Latin-1", answer("", utf8), QString::fromLatin1(utf8)},
        {"other type is Latin-1", answer("text/html", utf8), QString::fromLatin1(utf8)},
        {"unknown charset is Latin-1", answer("application/json; charset=x-nonsense", latin1),
         QStringLiteral("{\"name\":\"café\"}")},
        {"malformed UTF-8 fails", answer("application/json", latin1), std::nullopt},
        {"malformed named UTF-8 fails", answer("text/plain; charset=utf-8", latin1), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::decodeBody(c.response), c.text) << c.name;

    // jsonObject needs a body that decodes and parses to a JSON object; an array, non-JSON text or
    // undecodable bytes give no value.
    EXPECT_TRUE(http::jsonObject(answer("application/json", utf8)).has_value());
    EXPECT_FALSE(http::jsonObject(answer("application/json", "[1,2]")).has_value());
    EXPECT_FALSE(http::jsonObject(answer("application/json", "<html>")).has_value());
    EXPECT_FALSE(http::jsonObject(answer("application/json", latin1)).has_value());
}

} // namespace
