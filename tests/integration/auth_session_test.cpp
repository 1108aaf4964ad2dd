// Sign-in, sign-up, browser sessions and sign-out on the session object, against a
// scripted service.

#include "core/durations.h"
#include "core/errors.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// The exact text expected whenever the service is unreachable, answers something unreadable, or
// sends a field of the wrong kind.
const char* const connectionError = "Connection error. Check your internet.";

// Builds a profile answer with the given user and null subscription and credits, the shape
// refreshProfile accepts. A number in either field makes the refresh throw, as the last profile
// test shows.
Json profile(Json user) {
    return {{"user", std::move(user)}, {"subscription", nullptr}, {"credits", nullptr}};
}

// Builds the tasks answer the onboarding check reads. Preferences without onboardingDismissed
// leave onboarding pending; with it set to true, onboarding is not pending.
Json tasksWithPreferences(Json preferences) {
    return {{"tasks", Json::array()}, {"settings", {{"uiPreferences", std::move(preferences)}}}};
}

// The session is constructed after the origin override, so its requests go to the loopback server.
// changes counts every changed signal the session emits.
class AuthSessionTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    AuthService session;
    int changes = 0;

    // Default answers: a full profile whose username is Ann, and tasks with onboarding already
    // dismissed. Tests override single routes as needed.
    AuthSessionTest() {
        QObject::connect(&session, &AuthService::changed, [this] { ++changes; });
        server.on(
            "GET", "/api/user/profile",
            Response::json(200, profile({{"id", 7}, {"email", "ann@example.com"}, {"username", "Ann"}})));
        server.on("GET", "/api/tasks",
                  Response::json(200, tasksWithPreferences({{"onboardingDismissed", true}})));
    }
    ~AuthSessionTest() override { spin(); } // lets background refreshes finish

    bool has(const char* key) const { return platform.credentials.has(QString::fromLatin1(key)); }
    QString stored(const char* key) const { return platform.credentials.values.at(QString::fromLatin1(key)); }
    // Builds the object that login returns, {success, error}, with a JSON null error when none is
    // given. Comparisons then check the exact JSON, including the null.
    static Json result(bool success, const std::optional<QString>& error) {
        return {{"success", success}, {"error", error ? Json(toStd(*error)) : Json(nullptr)}};
    }
};

TEST_F(AuthSessionTest, PasswordSignInRefreshesTheProfileAndAsksAboutOnboarding) {
    // The login answer's user has only an id, and the tasks answer has no dismissal, so onboarding
    // should end up pending.
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}));
    server.on("GET", "/api/tasks", Response::json(200, tasksWithPreferences(Json::object())));

    // The leading space and the capitals are sent and stored as typed; the stored last_email
    // proves it.
    const Json r = await(session.login(" Ann@Example.com", "pw"));

    EXPECT_EQ(r, result(true, std::nullopt));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_EQ(session.username(), QStringLiteral("Ann")); // from the refreshed profile
    EXPECT_TRUE(session.pendingFirstRunOnboarding());
    EXPECT_EQ(stored("jwt_token"), QStringLiteral("T"));
    EXPECT_EQ(stored("last_email"), QStringLiteral(" Ann@Example.com")); // exactly as typed
    // The refresh already carries the new token, so the token is stored before the profile is
    // fetched.
    EXPECT_EQ(server.requestsTo("/api/user/profile").first().header("Authorization"), QByteArray("Bearer T"));
    EXPECT_EQ(changes, 3); // start, profile refresh, end
}

TEST_F(AuthSessionTest, SecondFactorAnswerChangesNothingUntilTheCodeIsSent) {
    // The first call, without totpCode, is answered with require2FA and a session cookie. The
    // second, with a code, gets a real session. The cookie alone must not sign anyone in.
    server.on("POST", "/api/auth/login", [](const TestHttpServer::Request& request) {
        if (!request.json().contains("totpCode"))
            return Response::json(200, {{"require2FA", true}}).withHeader("Set-Cookie", "qv_session=early");
        return Response::json(200, {{"token", "T2"}, {"user", {{"id", 7}}}});
    });

    // The require2FA answer comes back unchanged, with no success or error keys.
    EXPECT_EQ(await(session.login("a@b.c", "pw")), Json({{"require2FA", true}}));
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.error().has_value());
    EXPECT_FALSE(has("jwt_token"));
    EXPECT_FALSE(has("last_email"));
    // Two notifications, at the start and end of the attempt. No token or email was written in
    // between.
    EXPECT_EQ(changes, 2);

    // The code, passed as the third argument, goes out as totpCode. Onboarding then stays off
    // because the fixture's tasks answer has it dismissed.
    EXPECT_EQ(await(session.login("a@b.c", "pw", QStringLiteral("123456"))), result(true, std::nullopt));
    EXPECT_EQ(server.requestsTo("/api/auth/login").last().json()["totpCode"], "123456");
    EXPECT_EQ(stored("jwt_token"), QStringLiteral("T2"));
    EXPECT_FALSE(session.pendingFirstRunOnboarding()); // dismissed
}

TEST_F(AuthSessionTest, FailedSignInsGiveTheirMessage) {
    struct Case {
        const char* name;
        Response response;
        QString message;
    };
    // A text error is shown as given. A missing or null error falls back to "Login failed". HTML
    // bodies and a non-text error give the connection message. A 200 without a usable token asks
    // to sign in again. A user that is not an object counts as malformed.
    const std::vector<Case> cases{
        {"403 with error", Response::json(403, {{"error", "Account locked"}}),
         QStringLiteral("Account locked")},
        {"401 without error", Response::json(401, Json::object()), QStringLiteral("Login failed")},
        {"401 null error", Response::json(401, {{"error", nullptr}}), QStringLiteral("Login failed")},
        {"401 html", Response::raw(401, "text/html", "<h1>401</h1>"), QString::fromLatin1(connectionError)},
        {"500 html", Response::raw(500, "text/html", "<h1>oops</h1>"), QString::fromLatin1(connectionError)},
        {"error not text", Response::json(400, {{"error", {{"code", 3}}}}),
         QString::fromLatin1(connectionError)},
        {"200 without a session", Response::json(200, {{"user", {{"id", 7}}}}),
         QStringLiteral("Session could not be saved. Sign in again.")},
        {"200 with an empty token only", Response::json(200, {{"token", ""}}),
         QStringLiteral("Session could not be saved. Sign in again.")},
        {"user not an object", Response::json(200, {{"token", "T"}, {"user", "ann"}}),
         QString::fromLatin1(connectionError)},
    };
    // Each case uses a new session and an emptied store, so no token or email from an earlier case
    // carries over. notified counts only this session's signals.
    for (const auto& c : cases) {
        platform.credentials.values.clear();
        AuthService fresh;
        int notified = 0;
        QObject::connect(&fresh, &AuthService::changed, [&notified] { ++notified; });
        server.on("POST", "/api/auth/login", c.response);

        const Json r = await(fresh.login("a@b.c", "pw"));

        EXPECT_EQ(r, result(false, c.message)) << c.name;
        EXPECT_EQ(fresh.error(), c.message) << c.name;
        EXPECT_FALSE(fresh.isAuthenticated()) << c.name;
        EXPECT_FALSE(fresh.user().has_value()) << c.name;
        EXPECT_FALSE(has("last_email")) << c.name;
        // Every failure notifies exactly twice: once at the start and once at the end.
        EXPECT_EQ(notified, 2) << c.name;
    }
}

TEST_F(AuthSessionTest, AMalformedProfileAfterTheAnswerBecomesTheConnectionMessage) {
    // The answer has only a token. The profile's credits field is a string, which the refresh
    // rejects.
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}}));
    // A malformed profile keeps the session: the login screen still moves on.
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 7}}}, {"credits", "many"}}));
    // Success is true but carries the connection message: the session stays signed in and the
    // error is reported with it.
    EXPECT_EQ(await(session.login("a@b.c", "pw")), result(true, QString::fromLatin1(connectionError)));
    EXPECT_TRUE(session.isAuthenticated());
    // The typed email is still kept although the profile refresh failed.
    EXPECT_EQ(stored("last_email"), QStringLiteral("a@b.c"));
}

// No keyring on the machine: every access to the credential store fails.
TEST_F(AuthSessionTest, WithoutAKeyringTheSignInHoldsForThisRunOnly) {
    struct Case {
        const char* name;
        // Each case supplies one way to sign in, so the same checks run for password sign-in and
        // for sign-up.
        std::function<QCoro::Task<Json>(AuthService&)> signIn;
    };
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}));
    server.on("POST", "/api/auth/register", Response::json(201, {{"token", "R"}, {"user", {{"id", 8}}}}));
    server.on("POST", "/api/auth/logout", Response::json(200, {{"ok", true}}));
    const std::vector<Case> cases{
        {"password",
         [](AuthService& s) {
             return s.login("a@b.c", "pw");
         }},
        {"sign-up",
         [](AuthService& s) {
             return s.registerAccount("a@b.c", "ann", "password1");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three store operations fail for the whole case, including the sign-out at its end.
        platform.credentials.failReads = platform.credentials.failWrites = platform.credentials.failRemoves =
            true;
        AuthService fresh;
        const int profilesBefore = server.count("/api/user/profile");
        const Json r = await(c.signIn(fresh));
        EXPECT_EQ(r.value("success", false), true) << r.dump();
        EXPECT_TRUE(fresh.isAuthenticated());
        EXPECT_FALSE(fresh.error().has_value());
        // Reports that the token could not be written and is held in memory for this run.
        EXPECT_TRUE(ApiService::tokenKeptInMemory());
        // The calls of this run carry the token; nothing reached the store.
        ASSERT_TRUE(waitUntil([&] { return server.count("/api/user/profile") > profilesBefore; }));
        EXPECT_EQ(server.requestsTo("/api/user/profile").last().header("Authorization"),
                  QByteArray(c.name == std::string("password") ? "Bearer T" : "Bearer R"));
        EXPECT_TRUE(platform.credentials.values.empty());

        // Signing out works without the store and forgets the token.
        await(fresh.logout());
        EXPECT_FALSE(fresh.isAuthenticated());
        EXPECT_FALSE(ApiService::tokenKeptInMemory());
        EXPECT_THROW(await(ApiService::getToken()), VarnoError); // back to the (missing) store
    }
    // A store that works again takes the next token as usual.
    platform.credentials.failReads = platform.credentials.failWrites = platform.credentials.failRemoves =
        false;
    // With the store working again, login writes the token there and the in-memory flag goes off.
    await(session.login("a@b.c", "pw"));
    EXPECT_FALSE(ApiService::tokenKeptInMemory());
    EXPECT_EQ(stored("jwt_token"), QStringLiteral("T"));
}

// A service that takes the connection and never answers: each sign-in request gives up
// at the sign-in limit (30 seconds, scaled down here) with the connection message, and
// not at a shorter one: a mark set at nine tenths of the limit before the requests start
// has passed when each gives up.
TEST_F(AuthSessionTest, SignInRequestsGiveUpAfterThirtySeconds) {
    // With a hundredth scale, the 30-second limit becomes 300 ms and the mark about 270 ms.
    const Duration::Scale quick(0.01);
    // Every route hangs, so the sign-in, code and sign-up requests all wait for their limit.
    server.fallback([](const TestHttpServer::Request&) { return Response::hang(); });
    const TimeMark mark(durations::signIn.get() * 9 / 10);
    struct Run {
        std::optional<Json> result;
        bool afterMark = false;
    };
    Run password, code, signUp;
    // Three separate sessions let the three requests run side by side instead of one after
    // another.
    AuthService a, b, c;
    // A captureless lambda whose state arrives as parameters. The coroutine frame keeps copies of
    // the parameters but not the lambda's captures, and the pointed-to locals outlive the wait
    // below.
    auto time = [](QCoro::Task<Json> task, Run* out, const TimeMark* m) -> QCoro::Task<> {
        out->result = co_await std::move(task);
        out->afterMark = m->passed();
    };
    // The tasks are started without being awaited, so all three are in flight before the test
    // waits on them together.
    time(a.login("a@b.c", "pw"), &password, &mark);
    time(b.login("a@b.c", "pw", QStringLiteral("123456")), &code, &mark);
    time(c.registerAccount("a@b.c", "ann", "password1"), &signUp, &mark);
    ASSERT_TRUE(
        waitUntil([&] { return password.result && code.result && signUp.result; }, std::chrono::seconds(40)));
    for (const Run* run : {&password, &code, &signUp}) {
        EXPECT_TRUE(run->afterMark);
        // Defaults to true, so a missing success key fails the check instead of passing.
        EXPECT_EQ(run->result->value("success", true), false);
        EXPECT_EQ(run->result->value("error", std::string()), connectionError);
    }
}

TEST_F(AuthSessionTest, SignUpWithASessionSignsInAndRefreshesInTheBackground) {
    server.on("POST", "/api/auth/register", Response::json(201, {{"token", "N"}, {"user", {{"id", 9}}}}));

    // A sign-up whose answer holds a token and a user returns success alone, with no error key.
    EXPECT_EQ(await(session.registerAccount("new@b.c", "Neo", "pw")), Json({{"success", true}}));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_TRUE(session.pendingFirstRunOnboarding());
    EXPECT_EQ(session.user(), Json({{"id", 9}}));
    // Sign-up sends termsAccepted as true.
    EXPECT_EQ(server.requestsTo("/api/auth/register").first().json()["termsAccepted"], true);
    // Two notifications so far; the profile refresh has not reported yet.
    EXPECT_EQ(changes, 2);

    // The third notification is the background refresh, after which the username comes from the
    // fixture's profile.
    ASSERT_TRUE(waitUntil([&] { return changes == 3; }));
    EXPECT_EQ(session.username(), QStringLiteral("Ann"));
    EXPECT_EQ(server.count("/api/tasks"), 0); // a new account always opens on the onboarding
}

TEST_F(AuthSessionTest, SignUpWithoutAUserSignsInAgainWithTheSameCredentials) {
    // The register answer has no user, so the session signs in through login with the same email
    // and password.
    server.on("POST", "/api/auth/register", Response::json(201, {{"token", "N"}}));
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "L"}, {"user", {{"id", 9}}}}));

    EXPECT_EQ(await(session.registerAccount("new@b.c", "Neo", "s3cret")), result(true, std::nullopt));

    ASSERT_EQ(server.count("/api/auth/login"), 1);
    // The login body holds only the email and password, in that order, with no code.
    EXPECT_EQ(server.requestsTo("/api/auth/login").first().body,
              R"({"email":"new@b.c","password":"s3cret"})");
    EXPECT_EQ(stored("jwt_token"), QStringLiteral("L"));
    EXPECT_TRUE(session.pendingFirstRunOnboarding());
    EXPECT_EQ(server.count("/api/tasks"), 0); // the flag was already set: no check
}

TEST_F(AuthSessionTest, FailedSignUpsGiveTheirMessage) {
    struct Case {
        const char* name;
        Response response;
        QString message;
    };
    // Same scheme as sign-in, but the fallback text is "Registration failed".
    const std::vector<Case> cases{
        {"409", Response::json(409, {{"error", "An account with this email already exists"}}),
         QStringLiteral("An account with this email already exists")},
        {"400 without error", Response::json(400, Json::object()), QStringLiteral("Registration failed")},
        {"500 html", Response::raw(500, "text/html", "<html>"), QString::fromLatin1(connectionError)},
    };
    for (const auto& c : cases) {
        // The fixture's session and counter are reused across cases, so the counter is reset. The
        // expected answer here always has an error key.
        changes = 0;
        server.on("POST", "/api/auth/register", c.response);
        EXPECT_EQ(await(session.registerAccount("a@b.c", "A", "pw")),
                  Json({{"success", false}, {"error", toStd(c.message)}}))
            << c.name;
        EXPECT_EQ(session.error(), c.message) << c.name;
        EXPECT_FALSE(session.isAuthenticated()) << c.name;
        // A failed sign-up leaves onboarding off.
        EXPECT_FALSE(session.pendingFirstRunOnboarding()) << c.name;
        EXPECT_EQ(changes, 2) << c.name;
    }
}

TEST_F(AuthSessionTest, BrowserSessionWithAUserSignsInAtOnceAndHydratesLater) {
    // Without a token nothing is applied: the call returns false, nothing is stored and no
    // notification is sent.
    EXPECT_FALSE(await(session.applyOAuthSession(Json{{"id", 7}}, QString(), false)));
    EXPECT_FALSE(has("jwt_token"));
    EXPECT_EQ(changes, 0);

    // The tasks answer has no dismissal, yet no tasks request is expected, because onboarding is
    // already pending for this session.
    server.on("GET", "/api/tasks", Response::json(200, tasksWithPreferences(Json::object())));
    EXPECT_TRUE(await(session.applyOAuthSession(Json{{"id", 7}, {"email", "g@b.c"}}, "G", true)));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_TRUE(session.pendingFirstRunOnboarding()); // before any background check
    EXPECT_EQ(session.email(), QStringLiteral("g@b.c"));
    EXPECT_EQ(stored("jwt_token"), QStringLiteral("G"));
    // One notification, for installing the session. The email comes from the user passed in until
    // the profile arrives.
    EXPECT_EQ(changes, 1);

    // The second notification is the background profile, which replaces the email.
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(session.email(), QStringLiteral("ann@example.com"));
    // Lets any further background work run before the tasks count and the notification count are
    // checked.
    spin();
    EXPECT_EQ(server.count("/api/tasks"), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(AuthSessionTest, BrowserSessionOfAnExistingUserLearnsAboutOnboardingInTheBackground) {
    server.on("GET", "/api/tasks", Response::json(200, tasksWithPreferences(Json::object())));
    // An id given as a string counts as an id, so the session is installed at once without a full
    // restore.
    EXPECT_TRUE(await(session.applyOAuthSession(Json{{"id", "u-7"}}, "G", false)));
    EXPECT_FALSE(session.pendingFirstRunOnboarding());
    // Onboarding becomes pending only once the background tasks check answers.
    ASSERT_TRUE(waitUntil([&] { return session.pendingFirstRunOnboarding(); }));
    EXPECT_EQ(changes, 3); // installed, profile refreshed, onboarding due
}

TEST_F(AuthSessionTest, BackgroundWorkOfAnEndedSessionWritesNothing) {
    server.on("POST", "/api/auth/logout", Response::json(200, Json::object()));
    // Tasks answer 300 ms late, so the sign-out below lands while the check is still in flight.
    server.on("GET", "/api/tasks", Response::json(200, tasksWithPreferences(Json::object())).after(300));

    // Signed out while the onboarding check of a browser sign-in waits.
    EXPECT_TRUE(await(session.applyOAuthSession(Json{{"id", 7}}, "G", false)));
    // Waits until the check has actually reached the server before signing out.
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/tasks") == 1; }));
    await(session.logout());
    // 500 ms outlasts the 300 ms delay, so the late answer arrives and must be ignored.
    spin(std::chrono::milliseconds(500));
    EXPECT_FALSE(session.pendingFirstRunOnboarding());
    EXPECT_FALSE(session.user().has_value());

    // Signed out while the profile refresh after a sign-up waits.
    server.on("GET", "/api/user/profile",
              Response::json(200, profile({{"id", 8}, {"username", "Old"}})).after(300));
    server.on("POST", "/api/auth/register", Response::json(201, {{"token", "N"}, {"user", {{"id", 8}}}}));
    EXPECT_EQ(await(session.registerAccount("n@b.c", "New", "pw")), Json({{"success", true}}));
    await(session.logout());
    spin(std::chrono::milliseconds(500));
    EXPECT_FALSE(session.user().has_value());
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.pendingFirstRunOnboarding());
}

TEST_F(AuthSessionTest, BrowserSessionWithoutAnIdRunsTheFullRestore) {
    // Three inputs with no usable id: none, an empty object, and a null id.
    for (const std::optional<Json>& user : {std::optional<Json>(), std::optional<Json>(Json::object()),
                                            std::optional<Json>(Json{{"id", nullptr}})}) {
        const int before = server.count("/api/user/profile");
        EXPECT_TRUE(await(session.applyOAuthSession(user, "R", false))) << user.value_or("none").dump();
        // Each full restore fetches the profile once, using the token passed in.
        EXPECT_EQ(server.count("/api/user/profile"), before + 1);
        EXPECT_EQ(server.requestsTo("/api/user/profile").last().header("Authorization"),
                  QByteArray("Bearer R"));
        EXPECT_EQ(session.username(), QStringLiteral("Ann"));
    }

    AuthService fresh;
    // A refused profile makes the restore fail, and the token is not kept.
    server.on("GET", "/api/user/profile", Response::json(401, {{"error", "expired"}}));
    EXPECT_FALSE(await(fresh.applyOAuthSession(std::nullopt, "R", false)));
    EXPECT_FALSE(has("jwt_token"));
}

TEST_F(AuthSessionTest, ProfileRefreshNotifiesOnlyWhenAProfileArrives) {
    // A 500 gives no profile, so no notification is sent.
    server.on("GET", "/api/user/profile", Response::json(500, Json::object()));
    await(session.refreshProfile());
    EXPECT_EQ(changes, 0);

    server.on("GET", "/api/user/profile", Response::json(200, profile({{"id", 1}, {"username", "Bo"}})));
    await(session.refreshProfile());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session.username(), QStringLiteral("Bo"));
    EXPECT_FALSE(session.isAuthenticated()); // not its business

    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}, {"subscription", 3}}));
    // A subscription that is a number makes the refresh throw, instead of quietly yielding no
    // profile.
    EXPECT_THROW(await(session.refreshProfile()), VarnoError);
}

TEST_F(AuthSessionTest, SignOutWithoutAConnectionStillForgetsEverything) {
    // First signs in with onboarding pending, then fails a second login so an error is also set.
    // The sign-out below must clear both.
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}}));
    server.on("GET", "/api/tasks", Response::json(200, tasksWithPreferences(Json::object())));
    await(session.login("a@b.c", "pw"));
    ASSERT_TRUE(session.isAuthenticated() && session.pendingFirstRunOnboarding());
    server.on("POST", "/api/auth/login", Response::json(401, {{"error", "nope"}}));
    await(session.login("a@b.c", "pw"));
    ASSERT_TRUE(session.error().has_value());
    changes = 0;

    {
        // Points the service at a loopback address expected to refuse, only for the duration of
        // the sign-out.
        ServiceOriginOverride nowhere(QStringLiteral("http://127.0.0.1:1"));
        await(session.logout());
    }
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(session.user().has_value());
    EXPECT_FALSE(session.error().has_value());
    EXPECT_FALSE(session.pendingFirstRunOnboarding());
    EXPECT_FALSE(has("jwt_token"));
    EXPECT_FALSE(has("last_email"));
    // The whole sign-out sends a single notification.
    EXPECT_EQ(changes, 1);
}

TEST_F(AuthSessionTest, SignOutThatCannotDeleteKeepsTheSession) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}}));
    await(session.login("a@b.c", "pw"));
    changes = 0;
    // Only deleting the token fails. The sign-out then throws, keeps the session and sends no
    // notification.
    platform.credentials.failRemoves = true;
    EXPECT_THROW(await(session.logout()), VarnoError);
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_EQ(changes, 0);
}

} // namespace
