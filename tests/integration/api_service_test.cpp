// ApiService's shared conventions against a real HTTP server on loopback.

#include "core/durations.h"
#include "core/errors.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// Members are built in declaration order, so the fake platform exists first, then the loopback
// server, then the origin override, which reads that server's origin. They are destroyed in
// reverse, so the override is undone before the server goes away.
class ApiServiceTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
};

TEST_F(ApiServiceTest, AuthorisedHeadersGoOnTheWireInOrderWithTheStoredToken) {
    // Seeds the token straight into the fake credential store, under the key the service reads.
    platform.credentials.values["jwt_token"] = "tok-1";
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}}));

    // Only the request the server receives matters here, so the profile result is dropped.
    await(ApiService::getProfile());

    ASSERT_EQ(server.count("/api/user/profile"), 1);
    const auto request = server.requestsTo("/api/user/profile").first();
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Varno-Platform"), QByteArray("desktop"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok-1"));
    // Authorised requests leave out the Origin header, unlike _baseHeaders below.
    EXPECT_FALSE(request.header("Origin").has_value());
    EXPECT_TRUE(request.header("User-Agent")->endsWith("Safari/537.36 VarnoDesktop/1.0"));

    // Keeps only the four headers the service sets, in the order the server received them. Headers
    // that the HTTP stack adds on its own do not affect the order check.
    std::vector<QByteArray> ours;
    for (const auto& name : request.headerNames())
        if (name == "Content-Type" || name == "User-Agent" || name == "X-Varno-Platform" || name == "Authorization")
            ours.push_back(name);
    EXPECT_EQ(ours, (std::vector<QByteArray>{"Content-Type", "User-Agent", "X-Varno-Platform", "Authorization"}));
}

TEST_F(ApiServiceTest, NoStoredTokenMeansNoAuthorizationHeader) {
    // With no stored token, the list stops after the three fixed headers.
    const auto headers = await(ApiService::_authHeaders());
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].first, "Content-Type");
    EXPECT_EQ(headers[1].first, "User-Agent");
    EXPECT_EQ(headers[2].first, "X-Varno-Platform");

    // An empty stored token still counts as present, so the header is added with nothing after the
    // prefix.
    platform.credentials.values["jwt_token"] = "";
    const auto withEmpty = await(ApiService::_authHeaders());
    ASSERT_EQ(withEmpty.size(), 4u);
    EXPECT_EQ(withEmpty[3].second, "Bearer ");
}

TEST_F(ApiServiceTest, BaseHeadersCarryTheOrigin) {
    // Called without await, so the base headers are built synchronously. Their fourth entry is the
    // Origin, which equals the origin the fixture's override points at.
    const auto headers = ApiService::_baseHeaders();
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[3].first, "Origin");
    EXPECT_EQ(headers[3].second, server.origin());
}

TEST_F(ApiServiceTest, ProfileIsReadOnlyFromA200JsonObject) {
    platform.credentials.values["jwt_token"] = "t";
    struct Case {
        const char* name;
        Response response;
        bool expectProfile;
    };
    // Each case registers the same route again. Later answers replace earlier ones, which is why
    // the results differ per case.
    const std::vector<Case> cases{
        {"200 object", Response::json(200, {{"user", {{"id", 7}}}}), true},
        {"401", Response::json(401, {{"error", "no"}}), false},
        {"200 html", Response::raw(200, "text/html", "<html></html>"), false},
        {"200 array", Response::json(200, Json::array({1, 2})), false},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/user/profile", c.response);
        const auto profile = await(ApiService::getProfile());
        // Only a 200 with a JSON object body yields a profile. An error status, an HTML body and a
        // JSON array each yield none.
        EXPECT_EQ(profile.has_value(), c.expectProfile) << c.name;
    }
}

// At the profile's limit (10 s, scaled down here), and not at a shorter one.
TEST_F(ApiServiceTest, ProfileGivesUpAfterTenSecondsWhenTheServiceNeverAnswers) {
    // Scales durations to a hundredth while it lives, so the ten-second limit becomes about 100
    // ms.
    const Duration::Scale quick(0.01);
    platform.credentials.values["jwt_token"] = "t";
    server.on("GET", "/api/user/profile", Response::hang());
    // Mark at nine tenths of the profile limit, about 90 ms after scaling. If it has passed by the
    // time the request gives up, no shorter limit fired.
    const TimeMark shorter(durations::profile.get() * 9 / 10);
    const auto profile = await(ApiService::getProfile());
    EXPECT_FALSE(profile.has_value());
    EXPECT_TRUE(shorter.passed());
    // Exactly one request reached the server: giving up does not retry.
    EXPECT_EQ(server.count("/api/user/profile"), 1);
}

TEST_F(ApiServiceTest, TokenStoreFailuresReachTheCallerExceptAWriteWhichKeepsTheTokenInMemory) {
    // With reads failing, getToken passes the store's failure on as a VarnoError.
    platform.credentials.failReads = true;
    EXPECT_THROW(await(ApiService::getToken()), VarnoError);
    // Without a keyring the sign-in holds for this run, and nothing is written elsewhere.
    platform.credentials.failWrites = true;
    // The write failure is absorbed and the token kept in memory. The next getToken returns it
    // even though reads still fail.
    EXPECT_NO_THROW(await(ApiService::setToken("x")));
    EXPECT_EQ(await(ApiService::getToken()), std::optional<QString>(QStringLiteral("x")));
    // The fake store itself never received the value.
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    platform.credentials.failRemoves = true;
    EXPECT_NO_THROW(await(ApiService::clearToken())); // the store never held that one
    // The first clear only dropped the in-memory token. This one reaches the store, whose removes
    // fail, so it throws.
    EXPECT_THROW(await(ApiService::clearToken()), VarnoError);
    // ...but a read operation turns them into "none".
    EXPECT_FALSE(await(ApiService::getProfile()).has_value());
    // getProfile sent nothing at all: reading the token failed before any request was made.
    EXPECT_EQ(server.requests().size(), 0);
}

} // namespace
