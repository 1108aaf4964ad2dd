// The service endpoints against a scripted HTTP server on loopback.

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

// Fixture with a fake platform, whose credential store holds the token, and a loopback server.
// Members are built in declaration order, so `server` exists before `origin` reads its origin and
// points the service calls at it.
class ApiEndpointsTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};

    // Returns nullopt when the "jwt_token" entry is absent, so a test can tell "nothing stored"
    // from an empty string stored (the code-exchange case with an empty token).
    std::optional<QString> storedToken() const {
        const auto it = platform.credentials.values.find(QStringLiteral("jwt_token"));
        return it == platform.credentials.values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // Puts "tok" in the store; the tests that call this expect the header "Bearer tok" on their
    // requests.
    void signedIn() { platform.credentials.values["jwt_token"] = "tok"; }
};

TEST_F(ApiEndpointsTest, SignInStoresATokenOnlyFromAUsableSessionAnswer) {
    struct Case {
        const char* name;
        Response response;
        std::optional<QString> stored;
        Json map;
    };
    const std::vector<Case> cases{
        {"second factor with a cookie",
         Response::json(200, {{"require2FA", true}}).withHeader("Set-Cookie", "qv_session=abc; Path=/"),
         std::nullopt,
         {{"statusCode", 200}, {"require2FA", true}}},
        {"200 without token or cookie",
         Response::json(200, {{"user", {{"id", 1}}}}),
         std::nullopt,
         {{"statusCode", 200}, {"user", {{"id", 1}}}}},
        {"200 with a token",
         Response::json(200, {{"token", "T1"}}),
         QStringLiteral("T1"),
         {{"statusCode", 200}, {"token", "T1"}}},
        {"200 with an encoded cookie only",
         Response::json(200, Json::object())
             .withHeader("Set-Cookie", "a=1, qv_session=p%2Bq%C3%A9; HttpOnly"),
         QStringLiteral("p+q\u00e9"),
         {{"statusCode", 200}}},
        {"require2FA that is not the boolean true",
         Response::json(200, {{"require2FA", "yes"}, {"token", "T2"}}),
         QStringLiteral("T2"),
         {{"statusCode", 200}, {"require2FA", "yes"}, {"token", "T2"}}},
        {"refusal with a cookie",
         Response::json(401, {{"error", "Invalid"}}).withHeader("Set-Cookie", "qv_session=abc"),
         std::nullopt,
         {{"statusCode", 401}, {"error", "Invalid"}}},
    };
    for (const auto& c : cases) {
        // Clear the store for each case, so a token left by an earlier case cannot satisfy this
        // case's expectation.
        platform.credentials.values.clear();
        // Re-registering the route for each case relies on the latest registration being the
        // answer the next call gets.
        server.on("POST", "/api/auth/login", c.response);
        // `std::nullopt` sends no code at all; the next test shows that an empty QString still
        // sends "totpCode":"".
        const Json map = await(ApiService::login("a@b.c", "pw", std::nullopt));
        EXPECT_EQ(map, c.map) << c.name;
        EXPECT_EQ(storedToken(), c.stored) << c.name;
    }
}

// Request bodies are checked byte for byte: keys come in the order email, password, totpCode, and
// text is sent as given.
TEST_F(ApiEndpointsTest, SignInAndSignUpBodiesGoOnTheWireInEntryOrder) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"require2FA", true}}));
    server.on("POST", "/api/auth/register", Response::json(409, {{"error", "taken"}}));

    await(ApiService::login("Ann@Example.com ", "p\"w", std::nullopt));
    await(ApiService::login("a@b.c", "pw", QString()));
    await(ApiService::login("a@b.c", "pw", QStringLiteral("123456")));
    await(ApiService::registerAccount("a@b.c", "Ann", "pw"));

    const auto logins = server.requestsTo("/api/auth/login");
    ASSERT_EQ(logins.size(), 3);
    // The email keeps its capitals and trailing space, and the quote in the password is escaped.
    EXPECT_EQ(logins[0].body, R"({"email":"Ann@Example.com ","password":"p\"w"})");
    // An empty code is still a code.
    EXPECT_EQ(logins[1].body, R"({"email":"a@b.c","password":"pw","totpCode":""})");
    EXPECT_EQ(logins[2].body, R"({"email":"a@b.c","password":"pw","totpCode":"123456"})");
    // Login sends the service origin as its Origin header. With an empty store it sends no
    // Authorization header.
    EXPECT_EQ(logins[0].header("Origin"), server.origin().toUtf8());
    EXPECT_FALSE(logins[0].header("Authorization").has_value());
    // Sign-up sends "termsAccepted":true after the three entered fields.
    EXPECT_EQ(server.requestsTo("/api/auth/register").first().body,
              R"({"email":"a@b.c","username":"Ann","password":"pw","termsAccepted":true})");
}

// Sign-up stores the cookie's session value on 200 and on 201, and nothing on 409, even though the
// cookie is present. The map's "statusCode" repeats the status in every case.
TEST_F(ApiEndpointsTest, SignUpStoresTheTokenOnTwoHundredAndTwoHundredOne) {
    struct Case {
        int status;
        std::optional<QString> stored;
    };
    for (const auto& c :
         {Case{201, QStringLiteral("S")}, Case{200, QStringLiteral("S")}, Case{409, std::nullopt}}) {
        platform.credentials.values.clear();
        server.on("POST", "/api/auth/register",
                  Response::json(c.status, {{"user", {{"id", 2}}}})
                      .withHeader("Set-Cookie", "qv_session=S; Path=/"));
        const Json map = await(ApiService::registerAccount("a@b.c", "Ann", "pw"));
        EXPECT_EQ(map["statusCode"], c.status);
        EXPECT_EQ(storedToken(), c.stored) << c.status;
    }
}

// An answer that is not a JSON object throws VarnoError, whatever its status: HTML on 401, an
// array on 500, or truncated JSON on 200.
TEST_F(ApiEndpointsTest, StatusMapCallsFailOnAnswersThatAreNotJsonObjectsAndOnNoConnection) {
    server.on("POST", "/api/auth/login", Response::raw(401, "text/html", "<html>Unauthorized</html>"));
    server.on("POST", "/api/auth/register", Response::json(500, Json::array({1})));
    server.on("POST", "/api/auth/shell/exchange", Response::raw(200, "application/json", "{\"token\":"));
    EXPECT_THROW(await(ApiService::login("a", "b", std::nullopt)), VarnoError);
    EXPECT_THROW(await(ApiService::registerAccount("a", "b", "c")), VarnoError);
    EXPECT_THROW(await(ApiService::exchangeShellOAuthCode("code")), VarnoError);

    // A session cookie that is not valid percent-encoding fails like no connection.
    server.on("POST", "/api/auth/login",
              Response::json(200, Json::object()).withHeader("Set-Cookie", "qv_session=%E9; Path=/"));
    // A cookie with bad percent-encoding throws VarnoError, and nothing is stored.
    EXPECT_THROW(await(ApiService::login("a", "b", std::nullopt)), VarnoError);
    EXPECT_FALSE(storedToken().has_value());

    // This override replaces the fixture's origin until the end of the test. The test expects
    // nothing to answer at port 1 on loopback, so every call fails to connect.
    ServiceOriginOverride nowhere(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_THROW(await(ApiService::login("a", "b", std::nullopt)), VarnoError);
    EXPECT_THROW(await(ApiService::requestPasswordReset("a")), VarnoError);
}

// Password reset returns an object answer with "statusCode" added. Any other answer gives
// "statusCode" plus "ok". Here an empty 204 gives ok false, while HTML or an array on 200 gives ok
// true. A 429 object passes through with no "ok" key.
TEST_F(ApiEndpointsTest, PasswordResetFallsBackToStatusAndOk) {
    struct Case {
        const char* name;
        Response response;
        Json expected;
    };
    const std::vector<Case> cases{
        {"204 empty", Response::raw(204, "", ""), {{"statusCode", 204}, {"ok", false}}},
        {"200 html", Response::raw(200, "text/html", "<p>sent</p>"), {{"statusCode", 200}, {"ok", true}}},
        {"200 json list", Response::json(200, Json::array()), {{"statusCode", 200}, {"ok", true}}},
        {"429 json",
         Response::json(429, {{"error", "Too many requests"}}),
         {{"statusCode", 429}, {"error", "Too many requests"}}},
    };
    for (const auto& c : cases) {
        server.on("POST", "/api/auth/forgot-password", c.response);
        EXPECT_EQ(await(ApiService::requestPasswordReset("a@b.c")), c.expected) << c.name;
    }
    EXPECT_EQ(server.requestsTo("/api/auth/forgot-password").first().body, R"({"email":"a@b.c"})");
}

// A token is stored only from a string "token" in a 200 body, and an empty string is stored as it
// is. A null token stores nothing, as does a cookie (no fallback) or a refusal that carries a
// token. A numeric token throws.
TEST_F(ApiEndpointsTest, CodeExchangeStoresOnlyATextTokenFromTheBody) {
    struct Case {
        const char* name;
        Response response;
        std::optional<QString> stored;
        bool throws;
    };
    const std::vector<Case> cases{
        {"token", Response::json(200, {{"token", "X1"}, {"user", {{"id", 1}}}, {"is_new_account", true}}),
         QStringLiteral("X1"), false},
        {"empty token stored unchanged", Response::json(200, {{"token", ""}}), QStringLiteral(""), false},
        {"null token", Response::json(200, {{"token", nullptr}}), std::nullopt, false},
        {"no cookie fallback", Response::json(200, Json::object()).withHeader("Set-Cookie", "qv_session=C"),
         std::nullopt, false},
        {"refused", Response::json(400, {{"error", "expired"}, {"token", "X2"}}), std::nullopt, false},
        {"numeric token", Response::json(200, {{"token", 42}}), std::nullopt, true},
    };
    for (const auto& c : cases) {
        platform.credentials.values.clear();
        server.on("POST", "/api/auth/shell/exchange", c.response);
        if (c.throws) {
            // The throwing case still reaches the store check below, which proves nothing was
            // stored before the throw.
            EXPECT_THROW(await(ApiService::exchangeShellOAuthCode("one-time")), VarnoError) << c.name;
        } else {
            const Json map = await(ApiService::exchangeShellOAuthCode("one-time"));
            EXPECT_EQ(map["statusCode"], c.response.status) << c.name;
        }
        EXPECT_EQ(storedToken(), c.stored) << c.name;
    }
    // The exchange body holds only the code.
    EXPECT_EQ(server.requestsTo("/api/auth/shell/exchange").first().body, R"({"code":"one-time"})");
}

// The query is form-encoded with "from" before "to". In the expected query, ':' becomes %3A and a
// space becomes '+'. '+', '&' and '=' are escaped, so the "&x=" inside the value cannot start a
// new parameter, and é is sent as its UTF-8 bytes in percent form.
TEST_F(ApiEndpointsTest, CalendarQueryIsFormEncodedFromThenTo) {
    signedIn();
    server.on("GET", "/api/gcal/events", Response::json(200, {{"events", Json::array()}}));
    await(ApiService::getCalendarEvents("2026-03-01T09:30:05.120", "2026-03-31 10:00+01:00&x=é"));
    ASSERT_EQ(server.count("/api/gcal/events"), 1);
    const auto request = server.requestsTo("/api/gcal/events").first();
    EXPECT_EQ(request.query(),
              "from=2026-03-01T09%3A30%3A05.120&to=2026-03-31+10%3A00%2B01%3A00%26x%3D%C3%A9");
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
}

// fetchCalendarEvents gives nullopt on failure and a list on success; getCalendarEvents turns a
// failure into an empty list. A missing or null "events" key counts as success with an empty list.
// A non-list value, HTML, or a 401 counts as failure, even when the 401 carries events.
TEST_F(ApiEndpointsTest, CalendarEventsTellAFailureFromAnEmptyAnswer) {
    signedIn();
    const Json one =
        Json::array({{{"id", 1}, {"title", "Stand-up"}, {"start_datetime", "2026-03-01T09:30:00Z"}}});
    struct Case {
        const char* name;
        Response response;
        std::optional<Json> fetched; // none: a failure
    };
    const std::vector<Case> cases{
        {"events", Response::json(200, {{"events", one}}), one},
        {"no events key", Response::json(200, {{"ok", true}}), Json::array()},
        {"null events", Response::json(200, {{"events", nullptr}}), Json::array()},
        {"events not a list", Response::json(200, {{"events", "soon"}}), std::nullopt},
        {"html", Response::raw(200, "text/html", "<html></html>"), std::nullopt},
        {"401", Response::json(401, {{"events", one}}), std::nullopt},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/gcal/events", c.response);
        EXPECT_EQ(await(ApiService::fetchCalendarEvents("a", "b")), c.fetched) << c.name;
        EXPECT_EQ(await(ApiService::getCalendarEvents("a", "b")), c.fetched.value_or(Json::array()))
            << c.name;
    }
    // No connection is a failure, not an empty success.
    ServiceOriginOverride nowhere(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(await(ApiService::fetchCalendarEvents("a", "b")), std::nullopt);
    EXPECT_EQ(await(ApiService::getCalendarEvents("a", "b")), Json::array());
}

// Onboarding is due only when a 200 object has a "settings.uiPreferences" object. That object must
// not have "onboardingDismissed" equal to the boolean true. It must also have no
// "onboardingV2CompletedAt" text that is non-blank after trimming. Everything else, including
// missing or null settings, a refusal or HTML, counts as not due.
TEST_F(ApiEndpointsTest, OnboardingIsDueOnlyWithPreferencesShowingNeitherDismissalNorCompletion) {
    signedIn();
    struct Case {
        const char* name;
        Response response;
        bool due;
    };
    // Builds a /api/tasks answer whose "uiPreferences" is the given JSON value.
    auto prefs = [](Json ui) {
        return Response::json(200, {{"tasks", Json::array()}, {"settings", {{"uiPreferences", ui}}}});
    };
    const std::vector<Case> cases{
        {"empty preferences", prefs(Json::object()), true},
        {"completion of spaces", prefs({{"onboardingV2CompletedAt", "   "}}), true},
        {"completion not text", prefs({{"onboardingV2CompletedAt", 1700000000}}), true},
        {"dismissal not a boolean", prefs({{"onboardingDismissed", "true"}}), true},
        {"dismissed false", prefs({{"onboardingDismissed", false}, {"onboardingV2CompletedAt", nullptr}}),
         true},
        {"completed", prefs({{"onboardingV2CompletedAt", " 2026-01-02T10:00:00Z "}}), false},
        {"dismissed", prefs({{"onboardingDismissed", true}}), false},
        {"preferences not an object", prefs("dark"), false},
        {"no preferences", Response::json(200, {{"settings", {{"projects", Json::array()}}}}), false},
        {"no settings", Response::json(200, {{"tasks", Json::array()}}), false},
        {"settings null", Response::json(200, {{"settings", nullptr}}), false},
        {"refused", Response::json(401, {{"error", "no"}}), false},
        {"not json", Response::raw(200, "text/html", "<html>"), false},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/tasks", c.response);
        EXPECT_EQ(await(ApiService::userNeedsOnboarding()), c.due) << c.name;
    }
}

// The theme is trimmed of whitespace, including tabs and newlines, and then must match "dark",
// "classic" or "light" exactly. Case counts, so " Dark " gives nullopt. Non-text values give
// nullopt too.
TEST_F(ApiEndpointsTest, ThemeIsOneOfThreeExactNamesAfterTrimming) {
    signedIn();
    struct Case {
        Json theme;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {" dark ", QStringLiteral("dark")},
        {"classic", QStringLiteral("classic")},
        {"\tlight\n", QStringLiteral("light")},
        {" Dark ", std::nullopt},
        {"system", std::nullopt},
        {"", std::nullopt},
        {5, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/tasks",
                  Response::json(200, {{"settings", {{"uiPreferences", {{"theme", c.theme}}}}}}));
        EXPECT_EQ(await(ApiService::fetchUserTheme()), c.expected) << c.theme.dump();
    }
    // Nothing is kept between calls.
    EXPECT_EQ(server.count("/api/tasks"), int(cases.size()));

    // Preferences that are a string rather than an object give no theme.
    server.on("GET", "/api/tasks", Response::json(200, {{"settings", {{"uiPreferences", "dark"}}}}));
    EXPECT_EQ(await(ApiService::fetchUserTheme()), std::nullopt);
    // A 500 gives no theme, even though its body holds a valid one.
    server.on("GET", "/api/tasks",
              Response::json(500, {{"settings", {{"uiPreferences", {{"theme", "dark"}}}}}}));
    EXPECT_EQ(await(ApiService::fetchUserTheme()), std::nullopt);
}

// checkAccess returns the body of a 200 object, even when access is false, and nullopt on 403.
TEST_F(ApiEndpointsTest, AccessIsReadFromA200Object) {
    signedIn();
    server.on("GET", "/api/user/access", Response::json(200, {{"hasAccess", false}}));
    EXPECT_EQ(await(ApiService::checkAccess()), Json({{"hasAccess", false}}));
    server.on("GET", "/api/user/access", Response::json(403, {{"hasAccess", false}}));
    EXPECT_EQ(await(ApiService::checkAccess()), std::nullopt);
    EXPECT_EQ(server.requestsTo("/api/user/access").first().header("Authorization"),
              QByteArray("Bearer tok"));
}

// Logout posts an empty body with the bearer token. It deletes the stored token even when the
// service answers 500.
TEST_F(ApiEndpointsTest, SignOutTellsTheServiceAndDeletesTheTokenWhateverTheAnswer) {
    signedIn();
    server.on("POST", "/api/auth/logout", Response::json(500, {{"error", "down"}}));
    await(ApiService::logout());
    ASSERT_EQ(server.count("/api/auth/logout"), 1);
    const auto request = server.requestsTo("/api/auth/logout").first();
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(storedToken().has_value());

    // No connection, and a store that cannot be read for the headers: still deleted.
    signedIn();
    {
        // The inner scope limits the unreachable origin to this one call.
        ServiceOriginOverride nowhere(QStringLiteral("http://127.0.0.1:1"));
        await(ApiService::logout());
    }
    EXPECT_FALSE(storedToken().has_value());
    signedIn();
    // When the store fails on read, logout still ends with no token.
    platform.credentials.failReads = true;
    await(ApiService::logout());
    EXPECT_FALSE(storedToken().has_value());

    // Only a failure to delete reaches the caller.
    platform.credentials.failRemoves = true;
    // Only a failing delete is passed on to the caller, as VarnoError.
    EXPECT_THROW(await(ApiService::logout()), VarnoError);
}

// Against a service that never answers, each read gives up at its own limit (10, 12, 15
// and 15 s, scaled down here): in that order, and each after a mark set at nine tenths
// of its limit before the requests start.
TEST_F(ApiEndpointsTest, EachReadGivesUpAfterItsOwnTimeOut) {
    // While `quick` lives, the durations are scaled by 0.05, so a 10 s limit would become 0.5 s.
    const Duration::Scale quick(0.05);
    signedIn();
    // Every request hangs, so each call ends only when its own time-out fires.
    server.fallback([](const TestHttpServer::Request&) { return Response::hang(); });

    // Records, for one call, whether it ended after its mark, its place in the finishing order,
    // and whether it gave up.
    struct Finish {
        TimeMark mark;
        bool afterMark = false;
        int place = -1;
        bool gaveUp = false; // none from a read, a time-out from the exchange

        // The mark is set when the Finish is built, before any request starts. With a 0.5 s limit
        // it falls at 0.45 s, so an early finish leaves `afterMark` false.
        explicit Finish(const Duration& limit)
            : mark(limit.get() * 9 / 10) {}
        // The shared counter hands out places 0, 1, 2, 3 in the order the calls finish.
        void done(bool gaveUpNow, int* finished) {
            gaveUp = gaveUpNow;
            afterMark = mark.passed();
            place = (*finished)++;
        }
    };
    Finish access(durations::access), exchange(durations::codeExchange), tasks(durations::tasks),
        events(durations::events);
    int finished = 0;
    // A read that returns no value counts as giving up.
    auto timeRead = [](QCoro::Task<std::optional<Json>> task, Finish* out, int* count) -> QCoro::Task<> {
        const auto result = co_await std::move(task);
        out->done(!result.has_value(), count);
    };
    // The exchange throws instead of returning nothing; only a VarnoError of kind Timeout counts
    // as giving up.
    auto timeExchange = [](Finish* out, int* count) -> QCoro::Task<> {
        bool timedOut = false;
        try {
            co_await ApiService::exchangeShellOAuthCode("c");
        } catch (const VarnoError& e) {
            timedOut = e.kind() == VarnoError::Kind::Timeout;
        }
        out->done(timedOut, count);
    };
    // The four calls are started one after another and not awaited here; the event loop that
    // waitUntil runs drives them to the end.
    timeRead(ApiService::checkAccess(), &access, &finished);
    timeExchange(&exchange, &finished);
    timeRead(ApiService::getTasks(), &tasks, &finished);
    timeRead(ApiService::fetchCalendarEvents("a", "b"), &events, &finished);

    ASSERT_TRUE(waitUntil([&] { return finished == 4; }, std::chrono::seconds(20)));
    EXPECT_EQ(access.place, 0);
    EXPECT_EQ(exchange.place, 1);
    // Tasks and events share the same limit, so between them either may finish first; both must
    // finish after the first two.
    EXPECT_GE(tasks.place, 2);
    EXPECT_GE(events.place, 2);
    // Every call must have given up, and none before nine tenths of its own limit.
    for (const Finish* f : {&access, &exchange, &tasks, &events}) {
        EXPECT_TRUE(f->afterMark);
        EXPECT_TRUE(f->gaveUp);
    }
}

} // namespace
