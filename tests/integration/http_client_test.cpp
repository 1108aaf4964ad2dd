// The HTTP client on the wire: repeated headers, bodies, time-outs with late answers.

#include "core/errors.h"
#include "services/api_service.h"
#include "services/http.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// Fixture: a local HTTP server, with ApiService's origin overridden to point at it for the length
// of each test.
class HttpClientTest : public ::testing::Test {
protected:
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    // Builds an absolute URL from the server's origin and a path.
    QUrl url(const char* path) const { return QUrl(server.origin() + QString::fromLatin1(path)); }
};

TEST_F(HttpClientTest, RepeatedSetCookieHeadersAreJoinedByCommasAndTheSessionCookieFound) {
    auto response = Response::json(200, {{"ok", true}});
    // Two headers with the same name. The first ends in spaces, so trimming can be checked.
    response.withHeader("Set-Cookie", "theme=dark; Path=/   ")
        .withHeader("Set-Cookie", "qv_session=t%2B1; Path=/; HttpOnly");
    server.on("POST", "/api/auth/login", response);

    const auto got =
        await(http::send("POST", url("/api/auth/login"), ApiService::_baseHeaders(), Json::object(), {}));
    // The lookup uses a lower-case name against "Set-Cookie", so header names compare without
    // regard to case. The values are joined by a comma with no space, and the trailing spaces are
    // dropped.
    EXPECT_EQ(got.header("set-cookie"),
              QStringLiteral("theme=dark; Path=/,qv_session=t%2B1; Path=/; HttpOnly"));
    // The session cookie is picked out of the joined value and percent-decoded, so "t%2B1" becomes
    // "t+1".
    EXPECT_EQ(ApiService::tokenFromSetCookie(got.headers), QStringLiteral("t+1"));
}

TEST_F(HttpClientTest, BodiesAreUtf8JsonInEntryOrderWithTheCharsetOnTheWire) {
    server.on("POST", "/echo", Response::json(200, Json::object()));
    Json body = Json::object();
    // A non-ASCII letter, and a password with spaces around it that must not be trimmed.
    body["email"] = "zoë@example.test";
    body["password"] = " pw ";
    body["alpha"] = true;
    await(http::send("POST", url("/echo"), ApiService::_baseHeaders(), body, {}));

    const auto request = server.requestsTo("/echo").first();
    EXPECT_EQ(request.body,
              QByteArray("{\"email\":\"zo\xC3\xAB@example.test\",\"password\":\" pw \",\"alpha\":true}"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // The base headers carry an Origin equal to the service origin.
    EXPECT_EQ(request.header("Origin"), server.origin().toUtf8());
}

TEST_F(HttpClientTest, RedirectsAreReturnedAsStatusesAndNeverFollowed) {
    // A second server, the target of every Location header. Any request reaching it would mean a
    // redirect was followed.
    TestHttpServer elsewhere;
    elsewhere.on("POST", "/steal", Response::json(200, {{"stolen", true}}));
    elsewhere.on("GET", "/steal", Response::json(200, {{"stolen", true}}));
    const QByteArray target = (elsewhere.origin() + QStringLiteral("/steal")).toUtf8();
    // The same check runs for both statuses, each time with a POST and a GET that carry a body or
    // an Authorization header.
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        server.on("POST", "/api/auth/login",
                  Response::json(status, Json::object()).withHeader("Location", target));
        server.on("GET", "/api/auth/profile",
                  Response::json(status, Json::object()).withHeader("Location", target));

        Headers headers = ApiService::_baseHeaders();
        // With a bearer header, following the redirect would carry it to the other origin.
        headers.emplace_back(QStringLiteral("Authorization"), QStringLiteral("Bearer secret"));
        const auto posted =
            await(http::send("POST", url("/api/auth/login"), headers, Json{{"password", "pw"}}, {}));
        const auto got = await(http::send("GET", url("/api/auth/profile"), headers, std::nullopt, {}));
        EXPECT_EQ(posted.status, status);
        EXPECT_EQ(got.status, status);
    }
    // Gives any stray request time to reach `elsewhere` before its log is checked.
    spin();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(HttpClientTest, ATimeOutFailsTheCallAndTheLateAnswerIsDropped) {
    // The answer comes after 1500 ms, ten times the 150 ms the call allows.
    server.on("GET", "/slow", Response::json(200, {{"late", true}}).after(1500));
    try {
        await(http::send("GET", url("/slow"), {}, std::nullopt, std::chrono::milliseconds(150)));
        FAIL() << "expected a time-out";
    } catch (const VarnoError& e) {
        EXPECT_EQ(e.kind(), VarnoError::Kind::Timeout);
    }
    // When the time-out is thrown the delayed answer is not yet due, so the failure comes from the
    // client's limit and not from the server.
    EXPECT_EQ(server.delayedAnswersOver(), 0); // the call ended before the answer's time
    // The late answer's time comes, and it goes nowhere.
    ASSERT_TRUE(waitUntil([&] { return server.delayedAnswersOver() == 1; }));
    spin();
    // The server saw one request only, so the client did not retry after the time-out.
    EXPECT_EQ(server.count("/slow"), 1);
}

TEST(HttpClient, NoListenerIsAConnectionFailure) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe leaves nothing listening on it,
    // so the connection is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
    probe.close();
    try {
        await(http::send("GET", closed, {}, std::nullopt, {}));
        FAIL() << "expected a connection failure";
    } catch (const VarnoError& e) {
        EXPECT_EQ(e.kind(), VarnoError::Kind::Connection);
    }
}

} // namespace
