// Restoring the saved session at start, and the splash that routes after it.

#include "app/varno_app.h"
#include "core/errors.h"
#include "screens/splash_screen.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

class SessionRestoreTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    AuthService auth;
    QSignalSpy changes{&auth, &AuthService::changed};

    void storeToken() { platform.credentials.values["jwt_token"] = "tok"; }
    void profileAnswers(Response response) { server.on("GET", "/api/user/profile", std::move(response)); }
};

TEST_F(SessionRestoreTest, WithoutATokenNothingIsAskedAndTwoChangesAreSent) {
    await(auth.init());
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionRestoreTest, AProfileSignsTheSessionIn) {
    storeToken();
    profileAnswers(
        Response::json(200, {{"user", {{"id", 5}, {"email", "ada@example.test"}, {"username", "Ada"}}},
                             {"subscription", nullptr},
                             {"credits", {{"left", 3}}}}));
    await(auth.init());
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(auth.email(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(auth.username(), QStringLiteral("Ada"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(server.requestsTo("/api/user/profile").first().header("Authorization"),
              QByteArray("Bearer tok"));
}

TEST_F(SessionRestoreTest, ARefusedProfileDeletesTheToken) {
    storeToken();
    profileAnswers(Response::json(401, {{"error", "expired"}}));
    await(auth.init());
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SessionRestoreTest, ANullUserStillSignsIn) {
    storeToken();
    profileAnswers(Response::json(200, {{"user", nullptr}}));
    await(auth.init());
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_FALSE(auth.user().has_value());
    EXPECT_EQ(auth.email(), QString());
}

TEST_F(SessionRestoreTest, AMalformedProfileFailsAndKeepsTheToken) {
    storeToken();
    profileAnswers(Response::json(200, {{"user", {{"id", 1}}}, {"subscription", "pro"}}));
    EXPECT_THROW(await(auth.init()), VarnoError);
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_TRUE(platform.credentials.has("jwt_token"));
}

TEST_F(SessionRestoreTest, ClearingThePendingOnboardingNotifiesOnlyWhenItWasSet) {
    auth.clearPendingFirstRunOnboarding();
    EXPECT_EQ(changes.count(), 0);
}

// The splash, in a root whose "/login" and "/home" are plain labels.
class SplashTest : public SessionRestoreTest {
protected:
    QWidget window;
    VarnoApp app{auth, &window};

    SplashTest() {
        auto label = [](const char* text) {
            return [text](VarnoApp&) -> QWidget* {
                return new QLabel(QString::fromLatin1(text));
            };
        };
        auto routes = VarnoApp::defaultRoutes();
        routes[QStringLiteral("/login")] = label("login");
        routes[QStringLiteral("/home")] = label("home");
        app.setRoutes(routes);
    }
    bool routedAway() const { return app.currentRoute() != QStringLiteral("/"); }
};

TEST_F(SplashTest, WithoutATokenGoesToLoginAfterThePause) {
    QElapsedTimer timer;
    timer.start();
    app.start();
    ASSERT_TRUE(waitUntil([&] { return routedAway(); }, std::chrono::seconds(3)));
    EXPECT_GE(timer.elapsed(), 700);
    EXPECT_EQ(app.currentRoute(), QStringLiteral("/login"));
}

TEST_F(SplashTest, ARestoredSessionGoesHome) {
    storeToken();
    profileAnswers(Response::json(200, {{"user", {{"id", 1}}}}));
    app.start();
    ASSERT_TRUE(waitUntil([&] { return routedAway(); }, std::chrono::seconds(3)));
    EXPECT_EQ(app.currentRoute(), QStringLiteral("/home"));
}

TEST_F(SplashTest, ARestoreThatFailsAtOnceStillGoesToLogin) {
    platform.credentials.failReads = true; // fails before the restore's first wait
    app.start();
    ASSERT_TRUE(waitUntil([&] { return routedAway(); }, std::chrono::seconds(3)));
    EXPECT_EQ(app.currentRoute(), QStringLiteral("/login"));
}

TEST_F(SplashTest, TheSplashNeverNavigatesTwice) {
    QSignalSpy routes(&app, &VarnoApp::routeChanged);
    app.start();
    auto* splash = qobject_cast<SplashScreen*>(app.currentScreen());
    ASSERT_NE(splash, nullptr);
    spin(std::chrono::milliseconds(50));
    // A second run started while the first one is still waiting changes nothing.
    splash->_initAndNavigate();
    ASSERT_TRUE(waitUntil([&] { return routedAway(); }, std::chrono::seconds(3)));
    spin(std::chrono::milliseconds(900));
    EXPECT_EQ(app.currentRoute(), QStringLiteral("/login"));
    EXPECT_EQ(routes.count(), 2); // "/" then "/login", once
}

} // namespace
