// Restoring the saved session at start, and the splash that routes after it.

#include "app/varno_app.h"
#include "core/durations.h"
#include "core/errors.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/offline_tasks_screen.h"
#include "screens/splash_screen.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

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

TEST_F(SessionRestoreTest, OnlyARejectionDeletesTheToken) {
    struct Case {
        const char* name;
        Response answer;
        bool rejected;
    };
    const std::vector<Case> cases{
        {"401", Response::json(401, {{"error", "expired"}}), true},
        {"403", Response::json(403, {{"error", "revoked"}}), true},
        {"500", Response::json(500, {{"error", "down"}}), false},
        {"503 page", Response::raw(503, "text/html", "<h1>maintenance</h1>"), false},
        {"404", Response::json(404, Json::object()), false},
        {"a portal's 200 page", Response::raw(200, "text/html", "<h1>Sign in to the Wi-Fi</h1>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken();
        profileAnswers(c.answer);
        AuthService fresh;
        await(fresh.init());
        EXPECT_FALSE(fresh.isAuthenticated());
        EXPECT_EQ(platform.credentials.has("jwt_token"), !c.rejected);
        EXPECT_EQ(fresh.restorePending(), !c.rejected);
        EXPECT_EQ(fresh.restoreRetryTimer().isActive(), !c.rejected);
    }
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

// Start-up begins the restore while the window is made; the splash's init() then waits
// for that one: the service is asked once, and init() ends with its outcome.
TEST_F(SessionRestoreTest, ARestoreBegunEarlyIsTheOneInitWaitsFor) {
    storeToken();
    profileAnswers(Response::json(200, {{"user", {{"id", 5}, {"email", "ada@example.test"}}}}).after(200));
    auth.beginRestore();
    auth.beginRestore(); // a second call starts nothing
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/user/profile") == 1; }));
    EXPECT_FALSE(auth.isAuthenticated());
    await(auth.init());
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(server.count("/api/user/profile"), 1);

    // Once taken, the next init() restores anew; one that ended before init() hands over
    // its failure.
    await(auth.logout());
    profileAnswers(Response::json(200, {{"user", {{"id", 1}}}, {"subscription", "pro"}}));
    storeToken();
    auth.beginRestore();
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/user/profile") == 2; }));
    spin(std::chrono::milliseconds(50));
    EXPECT_THROW(await(auth.init()), VarnoError);
    EXPECT_TRUE(platform.credentials.has("jwt_token"));
    EXPECT_THROW(await(auth.init()), VarnoError);
    EXPECT_EQ(server.count("/api/user/profile"), 3);
}

TEST_F(SessionRestoreTest, ClearingThePendingOnboardingNotifiesOnlyWhenItWasSet) {
    auth.clearPendingFirstRunOnboarding();
    EXPECT_EQ(changes.count(), 0);

    // A sign-in whose account has not seen the onboarding yet.
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 9}}}}));
    profileAnswers(Response::json(200, {{"id", 9}, {"name", "Ann"}}));
    server.on("GET", "/api/tasks",
              Response::json(200, {{"tasks", Json::array()}, {"settings", {{"uiPreferences", Json::object()}}}}));
    EXPECT_EQ(await(auth.login("a@b.c", "pw")).value("success", false), true);
    ASSERT_TRUE(auth.pendingFirstRunOnboarding());
    const qsizetype signedIn = changes.count();
    auth.clearPendingFirstRunOnboarding();
    EXPECT_FALSE(auth.pendingFirstRunOnboarding());
    EXPECT_EQ(changes.count(), signedIn + 1);
    auth.clearPendingFirstRunOnboarding();
    EXPECT_EQ(changes.count(), signedIn + 1);
}

TEST_F(SessionRestoreTest, APendingRestoreBacksOffFromFiveSecondsToTwoMinutes) {
    storeToken();
    profileAnswers(Response::json(500, Json::object()));
    await(auth.init());
    ASSERT_TRUE(auth.restorePending());
    QList<int> delays{auth.restoreRetryTimer().interval()};
    for (int i = 0; i < 6; ++i) {
        await(auth.retryRestore());
        delays << auth.restoreRetryTimer().interval();
    }
    EXPECT_EQ(delays, QList<int>({5000, 10000, 20000, 40000, 80000, 120000, 120000}));
    EXPECT_TRUE(auth.restoreRetryTimer().isActive());
    EXPECT_EQ(server.count("/api/user/profile"), 7);

    // The timer's own firing is a retry like the others.
    profileAnswers(Response::json(200, {{"user", {{"id", 5}}}}));
    QMetaObject::invokeMethod(const_cast<QTimer*>(&auth.restoreRetryTimer()), "timeout");
    ASSERT_TRUE(waitUntil([&] { return auth.isAuthenticated(); }));
}

TEST_F(SessionRestoreTest, ARetryEndsThePendingRestoreAsTheServiceAnswers) {
    struct Case {
        const char* name;
        Response answer;
        bool signedIn;
        bool tokenKept;
    };
    const std::vector<Case> cases{
        {"profile", Response::json(200, {{"user", {{"id", 5}, {"username", "Ada"}}}}), true, true},
        {"401", Response::json(401, Json::object()), false, false},
        {"403", Response::json(403, Json::object()), false, false},
        {"malformed profile", Response::json(200, {{"user", {{"id", 5}}}, {"credits", "lots"}}), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken();
        profileAnswers(Response::json(502, Json::object()));
        AuthService fresh;
        await(fresh.init());
        ASSERT_TRUE(fresh.restorePending());
        QSignalSpy restored(&fresh, &AuthService::restored);
        QSignalSpy ended(&fresh, &AuthService::restoreEnded);

        profileAnswers(c.answer);
        await(fresh.retryRestore());
        EXPECT_FALSE(fresh.restorePending());
        EXPECT_FALSE(fresh.restoreRetryTimer().isActive());
        EXPECT_EQ(fresh.isAuthenticated(), c.signedIn);
        EXPECT_EQ(platform.credentials.has("jwt_token"), c.tokenKept);
        EXPECT_EQ(restored.count(), c.signedIn ? 1 : 0);
        EXPECT_EQ(ended.count(), c.signedIn ? 0 : 1);
        if (c.signedIn) {
            EXPECT_EQ(fresh.username(), QStringLiteral("Ada"));
        } else {
            EXPECT_FALSE(fresh.user().has_value());
        }
    }
}

TEST_F(SessionRestoreTest, ConnectivityBackRetriesAtOnceWithTheShortDelayAgain) {
    storeToken();
    profileAnswers(Response::json(500, Json::object()));
    await(auth.init());
    await(auth.retryRestore());
    await(auth.retryRestore());
    ASSERT_EQ(auth.restoreRetryTimer().interval(), 20000);

    // Losing the connection is no reason to ask.
    platform.connectivity.change({QStringLiteral("none")});
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(server.count("/api/user/profile"), 3);

    platform.connectivity.change({QStringLiteral("wifi")});
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/user/profile") == 4; }));
    ASSERT_TRUE(waitUntil([&] { return auth.restoreRetryTimer().isActive(); }));
    EXPECT_EQ(auth.restoreRetryTimer().interval(), 5000);

    profileAnswers(Response::json(200, {{"user", {{"id", 5}}}}));
    platform.connectivity.change({QStringLiteral("ethernet")});
    ASSERT_TRUE(waitUntil([&] { return auth.isAuthenticated(); }));
}

TEST_F(SessionRestoreTest, SigningOutEndsThePendingRestoreAndALateAnswerChangesNothing) {
    storeToken();
    profileAnswers(Response::json(500, Json::object()));
    await(auth.init());
    server.on("POST", "/api/auth/logout", Response::json(200, {{"ok", true}}));
    profileAnswers(Response::json(200, {{"user", {{"id", 5}}}}).after(300));
    auth.retryRestore(); // answered after the sign-out below
    await(auth.logout());
    EXPECT_FALSE(auth.restorePending());
    EXPECT_FALSE(auth.restoreRetryTimer().isActive());
    spin(std::chrono::milliseconds(500));
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    // Connectivity no longer reaches a session that has ended.
    platform.connectivity.change({QStringLiteral("wifi")});
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(server.count("/api/user/profile"), 2);
}

// From the moment a sign-out begins, nothing signs anyone in: the waiting restore ends
// first, and whatever tries while the service is still answering the sign-out (the retry
// timer, the connection coming back, the card's button, a browser sign-in's code, a
// restore) finds the session ending.
TEST_F(SessionRestoreTest, NothingSignsInWhileASignOutIsUnderway) {
    struct Case {
        const char* name;
        std::function<void(AuthService&)> attempt;
    };
    const std::vector<Case> cases{
        {"the retry timer",
         [](AuthService& a) {
             QMetaObject::invokeMethod(const_cast<QTimer*>(&a.restoreRetryTimer()), "timeout");
         }},
        {"the connection back",
         [this](AuthService&) {
             platform.connectivity.change({QStringLiteral("wifi")});
         }},
        {"a retry asked for",
         [](AuthService& a) {
             a.retryRestore();
         }},
        {"a browser sign-in's session",
         [](AuthService& a) {
             a.applyOAuthSession(Json{{"id", 9}}, QStringLiteral("tok-9"), false);
         }},
        {"a browser sign-in without a user id",
         [](AuthService& a) {
             a.applyOAuthSession(std::nullopt, QStringLiteral("tok-9"), false);
         }},
        {"a restore",
         [](AuthService& a) {
             a.init();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken();
        profileAnswers(Response::json(500, Json::object()));
        AuthService fresh;
        await(fresh.init());
        ASSERT_TRUE(fresh.restorePending());
        QSignalSpy restored(&fresh, &AuthService::restored);
        bool signedIn = false;
        QObject::connect(&fresh, &AuthService::changed,
                         [&] { signedIn = signedIn || fresh.isAuthenticated(); });

        // The service is back, and slow to answer the sign-out.
        profileAnswers(Response::json(200, {{"user", {{"id", 5}}}}));
        server.on("POST", "/api/auth/logout", Response::json(200, {{"ok", true}}).after(500));
        const int profilesBefore = server.count("/api/user/profile");
        auto signingOut = fresh.logout();
        EXPECT_TRUE(fresh.signingOut());
        EXPECT_FALSE(fresh.restorePending());
        EXPECT_FALSE(fresh.hasSession());
        c.attempt(fresh);
        await(std::move(signingOut));
        spin(std::chrono::milliseconds(100));

        EXPECT_FALSE(signedIn);
        EXPECT_FALSE(fresh.isAuthenticated());
        EXPECT_FALSE(fresh.signingOut());
        EXPECT_EQ(restored.count(), 0);
        EXPECT_FALSE(platform.credentials.has("jwt_token"));
        EXPECT_FALSE(fresh.restoreRetryTimer().isActive());
        EXPECT_EQ(server.count("/api/user/profile"), profilesBefore);
    }
}

// A retry that is out when a new pending restore begins must not take that restore's
// next retry with it: its timer fires while the old request waits and finds it running.
TEST_F(SessionRestoreTest, ANewPendingRestoreKeepsItsRetryWhileAnOldOneIsOut) {
    storeToken();
    profileAnswers(Response::json(500, Json::object()));
    await(auth.init());
    ASSERT_TRUE(auth.restorePending());

    profileAnswers(Response::json(500, Json::object()).after(400));
    auto old = auth.retryRestore();
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/user/profile") == 2; }));
    // A restore begins afresh (a browser sign-in without a user id) and is left pending.
    profileAnswers(Response::json(503, Json::object()));
    await(auth.init());
    ASSERT_TRUE(auth.restorePending());
    // Its timer fires while the old retry is still out.
    auto& timer = const_cast<QTimer&>(auth.restoreRetryTimer());
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
    await(std::move(old));
    EXPECT_TRUE(auth.restorePending());
    ASSERT_TRUE(auth.restoreRetryTimer().isActive());

    profileAnswers(Response::json(200, {{"user", {{"id", 5}}}}));
    QMetaObject::invokeMethod(const_cast<QTimer*>(&auth.restoreRetryTimer()), "timeout");
    ASSERT_TRUE(waitUntil([&] { return auth.isAuthenticated(); }));
}

// A start with a saved session while the service cannot be reached or refuses it, with and
// without an offline copy: what is left of the token and what the user sees. The real
// screens, in a root whose cache lives in a folder of its own.
class OfflineStartTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    EnvOverride home{"HOME", data.path()};
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    FakePlatform platform;
    TestHttpServer server;

    OfflineStartTest() {
        try {
            await(OfflineCache::init());
        } catch (...) {
        }
    }
};

TEST_F(OfflineStartTest, TheTokenStaysUnlessRejectedAndTheOfflineCopyIsShown) {
    enum class Answer { Refused, TimeOut, Status500, Status401, Status403 };
    struct Case {
        const char* name;
        Answer answer;
        bool rejected;
    };
    const std::vector<Case> cases{
        {"connection refused", Answer::Refused, false},
        {"time-out", Answer::TimeOut, false},
        {"500", Answer::Status500, false},
        {"401", Answer::Status401, true},
        {"403", Answer::Status403, true},
    };
    for (const auto& c : cases) {
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", offline copy" : ", no offline copy"));
            platform.credentials.values = {{"jwt_token", "tok"}, {"last_email", "ada@example.com"}};
            await(OfflineCache::clearAll());
            await(ApiService::getToken()); // the copy is the one the saved session synced
            if (copy)
                await(OfflineCache::cacheTasks(
                    Json::array({{{"id", 1}, {"title", "Pack"}, {"status", "todo"}}})));
            switch (c.answer) {
            case Answer::Refused:
                break;
            case Answer::TimeOut:
                server.on("GET", "/api/user/profile", Response::hang());
                break;
            case Answer::Status500:
                server.on("GET", "/api/user/profile", Response::json(500, Json::object()));
                break;
            case Answer::Status401:
                server.on("GET", "/api/user/profile", Response::json(401, Json::object()));
                break;
            case Answer::Status403:
                server.on("GET", "/api/user/profile", Response::json(403, Json::object()));
                break;
            }
            ServiceOriginOverride origin(c.answer == Answer::Refused ? QStringLiteral("http://127.0.0.1:1")
                                                                     : server.origin());
            // The profile's 10 s time-out, at a twentieth.
            std::optional<Duration::Scale> quick;
            if (c.answer == Answer::TimeOut)
                quick.emplace(0.05);
            QWidget window;
            AuthService session;
            VarnoApp app(session, &window);
            window.resize(900, 700);
            window.show();
            app.start();
            ASSERT_TRUE(waitUntil([&] { return app.currentRoute() != QStringLiteral("/"); },
                                  std::chrono::seconds(15)));
            spin(std::chrono::milliseconds(50));

            EXPECT_EQ(platform.credentials.has("jwt_token"), !c.rejected);
            EXPECT_FALSE(session.isAuthenticated());
            if (!c.rejected && copy) {
                ASSERT_EQ(app.currentRoute(), QStringLiteral("/home"));
                auto* home = qobject_cast<HomeScreen*>(app.currentScreen());
                ASSERT_TRUE(home && home->waitingForSession());
                ASSERT_NE(home->offlineTasks(), nullptr);
                EXPECT_TRUE(home->offlineTasks()->isVisible());
                EXPECT_TRUE(home->offlineBanner()->isVisible());
                EXPECT_FALSE(home->loadingOverlay()->isVisible());
                EXPECT_FALSE(home->loadFailedPanel()->isVisible());
                EXPECT_EQ(home->webApp().controller(), nullptr); // no web application
            } else {
                ASSERT_EQ(app.currentRoute(), QStringLiteral("/login"));
                auto* login = qobject_cast<LoginScreen*>(app.currentScreen());
                ASSERT_NE(login, nullptr);
                // The saved session waits on its card, named by the last sign-in.
                EXPECT_EQ(login->showResume(), !c.rejected);
                if (!c.rejected) {
                    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("resumeQuestion"))->text(),
                              QStringLiteral("Do you want to log in as ada@example.com?"));
                }
            }
        }
    }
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
