// The hand-off of the native session into the web view: cookie, boot page, session and
// open-app scripts, and the record written into the page's local storage.

#include "core/config.h"
#include "support/home_screen_harness.h"
#include "webapp/page_scripts.h"
#include "webapp/web_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

const QString sessionKey = QStringLiteral("quorvantile_session");
const QString openAppMarker = QStringLiteral("/api/auth/shell/webview-session");

// Runs both triggers of the hand-off for one boot, the boot page finishing and the fallback timer
// firing. It expects each of the session and open-app scripts to run exactly once, so the second
// trigger must find the work already done.
TEST(SessionHandoff, BootPageAndFallbackTogetherRunTheHandOffOnce) {
    HomeScreenHarness h;
    // The token mixes a space, a slash and a non-ASCII letter, so both the cookie encoding and the
    // string quoting inside the script get checked.
    h.signIn(QStringLiteral("tok 1/é"));
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();

    // The cookie was set for the service host, percent-encoded, after a clear.
    ASSERT_EQ(web.loads.size(), 1);
    EXPECT_EQ(web.loads.first().toString(), h.bootUrl());
    ASSERT_EQ(web.cookies.size(), 1u);
    EXPECT_EQ(web.cookies[0].name, QStringLiteral("qv_session"));
    // Percent-encoded from UTF-8: the space becomes %20, the slash %2F, and é its two bytes
    // %C3%A9.
    EXPECT_EQ(web.cookies[0].value, QStringLiteral("tok%201%2F%C3%A9"));
    EXPECT_EQ(web.cookies[0].origin, QUrl(Config::serviceOrigin()));
    EXPECT_EQ(web.cookies[0].path, QStringLiteral("/"));
    // At least one clear came before the set, so a cookie from an earlier sign-in cannot sit
    // beside the new one.
    EXPECT_GE(web.cookieClears, 1);
    // The fallback is armed at boot with a 3000 ms interval, so the hand-off still runs if the
    // finished-page signal never arrives.
    EXPECT_TRUE(home->webApp().bootFallback()->isActive());
    EXPECT_EQ(home->webApp().bootFallback()->interval(), 3000);

    web.finishPage(h.bootUrl());
    home->webApp()._onBootFallback();
    ASSERT_TRUE(waitUntil([&] { return !web.scriptsContaining(openAppMarker).isEmpty(); }));
    // Extra settle time, so that a duplicated script would already have run before the counts
    // below.
    spin(std::chrono::milliseconds(100));

    EXPECT_EQ(web.scriptsContaining(sessionKey).size(), 1);
    const QStringList openApp = web.scriptsContaining(openAppMarker);
    ASSERT_EQ(openApp.size(), 1);
    // In the script the raw token appears as a quoted string, not percent-encoded as it is in the
    // cookie.
    EXPECT_TRUE(openApp[0].contains(QStringLiteral("\"tok 1/é\"")));
    EXPECT_TRUE(openApp[0].contains(QStringLiteral("\"%1\"").arg(h.url(QStringLiteral("/app")))));
    EXPECT_TRUE(openApp[0].contains(QStringLiteral("2500")));
    EXPECT_TRUE(openApp[0].contains(QStringLiteral("location.replace")));
    EXPECT_TRUE(openApp[0].contains(QStringLiteral("credentials: 'include'")));
    // The boot address carries no token.
    EXPECT_FALSE(web.loads.first().toString().contains(QStringLiteral("tok")));
}

// If the token disappears between the session script and the open-app step, the hand-off routes to
// the login screen instead of opening the application.
TEST(SessionHandoff, TokenGoneBeforeOpenAppShowsTheLoginRoute) {
    HomeScreenHarness h;
    h.signIn();
    h.openHome();
    FakeWebView& web = h.web();
    // The token store is emptied while the session script runs.
    web.failScript = [&h](const QString& script) {
        if (script.contains(sessionKey))
            h.platform.credentials.values.erase(QStringLiteral("jwt_token"));
        return false;
    };
    web.finishPage(h.bootUrl());
    ASSERT_TRUE(waitUntil([&] { return h.app.currentRoute() == QStringLiteral("/login"); }));
    EXPECT_EQ(web.scriptsContaining(sessionKey).size(), 1);
    // The session script ran once, but the open-app script never did, because the token read after
    // it found nothing.
    EXPECT_TRUE(web.scriptsContaining(openAppMarker).isEmpty());
}

TEST(SessionHandoff, NoSessionAtBootstrapGoesToLogin) {
    HomeScreenHarness h;
    // No token in the store, no user in the session.
    h.app.replaceRoute(QStringLiteral("/home"));
    ASSERT_TRUE(waitUntil([&] { return h.app.currentRoute() == QStringLiteral("/login"); }));
    // A web view was still created, but nothing was loaded into it.
    ASSERT_NE(h.webViews.last(), nullptr);
    EXPECT_TRUE(h.web().loads.isEmpty());
}

// A session script that fails must leave the hand-off unfinished rather than marked as done, so
// that the next fallback tick can retry it.
TEST(SessionHandoff, FailedSessionScriptLetsTheFallbackTryAgain) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    bool fail = true;
    web.failScript = [&fail](const QString& script) {
        // Fails only the session script, and only while the flag is set.
        return fail && script.contains(sessionKey);
    };
    web.finishPage(h.bootUrl());
    ASSERT_TRUE(waitUntil([&] { return web.scriptsContaining(sessionKey).size() == 1; }));
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(home->webApp().openAppStarted());
    EXPECT_FALSE(home->webApp().sessionInjected()); // a script that did not run injected nothing
    EXPECT_TRUE(web.scriptsContaining(openAppMarker).isEmpty());

    // The failure is cleared and the fallback is fired by hand; this time the session script
    // succeeds and the open-app script follows.
    fail = false;
    home->webApp()._onBootFallback();
    ASSERT_TRUE(waitUntil([&] { return web.scriptsContaining(openAppMarker).size() == 1; }));
}

// After a sign-up, the session script sets a fresh-signup flag in sessionStorage and the open-app
// script targets onboarding instead of the application root. The pending onboarding state is used
// up by the hand-off.
TEST(SessionHandoff, SignUpOpensOnboardingAndMarksTheFreshSignUpOnce) {
    HomeScreenHarness h;
    h.platform.credentials.values[QStringLiteral("jwt_token")] = QStringLiteral("tok-new");
    // Applying the session with the last argument true leaves first-run onboarding pending, which
    // the next assertion requires before the home screen opens.
    ASSERT_TRUE(await(h.session.applyOAuthSession(h.profile, QStringLiteral("tok-new"), true)));
    ASSERT_TRUE(h.session.pendingFirstRunOnboarding());
    HomeScreen* home = h.openHome();
    EXPECT_EQ(home->loadingText(), QStringLiteral("Preparing your onboarding…"));

    FakeWebView& web = h.web();
    web.finishPage(h.bootUrl());
    ASSERT_TRUE(waitUntil([&] { return !web.scriptsContaining(openAppMarker).isEmpty(); }));
    const QStringList session = web.scriptsContaining(sessionKey);
    ASSERT_EQ(session.size(), 1);
    EXPECT_TRUE(session[0].contains(QStringLiteral("sessionStorage.setItem('qv_fresh_signup', '1')")));
    EXPECT_TRUE(web.scriptsContaining(openAppMarker)[0].contains(
        QStringLiteral("\"%1\"").arg(h.url(QStringLiteral("/app/onboarding")))));
    // The hand-off consumed the pending flag, and the loading text switched from the onboarding
    // wording.
    EXPECT_FALSE(h.session.pendingFirstRunOnboarding());
    EXPECT_EQ(home->loadingText(), QStringLiteral("Opening Varno…"));

    // A later session script does not mark the page again.
    await(home->webApp()._injectSession());
    const QStringList again = web.scriptsContaining(sessionKey);
    ASSERT_EQ(again.size(), 2);
    EXPECT_FALSE(again[1].contains(QStringLiteral("qv_fresh_signup")));
}

// When the boot page is answered by a redirect into the application, the session is injected once
// and the open-app step is skipped, because the page is already there.
TEST(SessionHandoff, RedirectedBootPageInjectsOnceAndSkipsOpenApp) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    // The service answered the boot page with a redirect straight into the application.
    web.finishPage(h.url(QStringLiteral("/app")));
    ASSERT_TRUE(waitUntil([&] { return home->webApp().appReady(); }));
    // After readiness, a fallback tick and a further in-app navigation must not inject the session
    // a second time.
    home->webApp()._onBootFallback();
    web.finishPage(h.url(QStringLiteral("/app/calendar")));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(web.scriptsContaining(sessionKey).size(), 1);
    EXPECT_TRUE(web.scriptsContaining(openAppMarker).isEmpty());
    // The desktop-shell marker text appears in three scripts in all.
    EXPECT_EQ(web.scriptsContaining(QStringLiteral("__VARNO_DESKTOP_SHELL")).size(), 3);
    EXPECT_FALSE(home->loading());
}

// ---- the session record ----------------------------------------------------------------

TEST(SessionRecord, KeysInOrderWithDefaultsAndTypesKept) {
    // The clock is pinned at 07:05:03.042 in a +01:00 zone, so loginAt must come out in UTC as
    // 06:05:03.042Z, with the milliseconds kept.
    Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 3, 42), QTimeZone(3600)));
    struct Case {
        const char* name;
        Json profile;
        Json expectedUser;
        Json expectedUserId;
    };
    // In the full case the record reorders keys into a fixed order and drops "extra", and the
    // numeric id 7 stays a number in both id and userId. The text "true" gives false, because only
    // a real boolean counts. A missing or null id, email or username gives "", a missing or null
    // role gives "user", and missing optional fields become null.
    const Case cases[] = {
        {"full profile, numeric id",
         {{"email_verified", true},
          {"id", 7},
          {"email", "a@b.c"},
          {"username", "a"},
          {"role", "admin"},
          {"trial_start", "2026-01-01"},
          {"avatar_url", "https://x/y.png"},
          {"oauth_provider", "google"},
          {"extra", 1}},
         {{"id", 7},
          {"email", "a@b.c"},
          {"username", "a"},
          {"role", "admin"},
          {"trial_start", "2026-01-01"},
          {"avatar_url", "https://x/y.png"},
          {"email_verified", true},
          {"oauth_provider", "google"}},
         7},
        {"missing id and role, text email_verified",
         {{"email", "a@b.c"}, {"email_verified", "true"}},
         {{"id", ""},
          {"email", "a@b.c"},
          {"username", ""},
          {"role", "user"},
          {"trial_start", nullptr},
          {"avatar_url", nullptr},
          {"email_verified", false},
          {"oauth_provider", nullptr}},
         ""},
        {"nulls take the defaults",
         {{"id", nullptr},
          {"email", nullptr},
          {"username", nullptr},
          {"role", nullptr},
          {"email_verified", nullptr}},
         {{"id", ""},
          {"email", ""},
          {"username", ""},
          {"role", "user"},
          {"trial_start", nullptr},
          {"avatar_url", nullptr},
          {"email_verified", false},
          {"oauth_provider", nullptr}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json record = pagescripts::sessionMap(c.profile, QStringLiteral("tok"), Clock::now());
        const Json expected = {{"userId", c.expectedUserId},
                               {"user", c.expectedUser},
                               {"token", "tok"},
                               {"loginAt", "2026-03-09T06:05:03.042Z"}};
        // Ordered JSON: equal dumps mean equal keys, values, types and order.
        EXPECT_EQ(record.dump(), expected.dump());
    }
    // Puts the real clock back, so later tests are not pinned to the fixed time.
    Clock::reset();
}

// ---- cookie and wipe marker --------------------------------------------------------------

TEST(WebViewSession, SessionCookieCases) {
    FakeWebCookies view;
    FakeWebView& web = view.log();
    // An empty token fails before the store is touched, so no clear is counted.
    EXPECT_FALSE(await(setVarnoSessionCookie(view, QString())));
    EXPECT_EQ(web.cookieClears, 0);

    web.failCookies = true;
    // With the store failing, the clear still happens first, and then the call reports false.
    EXPECT_FALSE(await(setVarnoSessionCookie(view, QStringLiteral("abc"))));
    EXPECT_EQ(web.cookieClears, 1);

    web.failCookies = false;
    web.cookies.push_back(
        {QStringLiteral("old"), QStringLiteral("1"), QUrl(QStringLiteral("http://x")), QStringLiteral("/")});
    // Characters that encodeURIComponent leaves alone (!*'()~) stay as they are, while +, = and ;
    // are escaped.
    EXPECT_TRUE(await(setVarnoSessionCookie(view, QStringLiteral("a+b=c;d!*'()~"))));
    // The old cookie from another host was removed by the clear, leaving only the new one.
    ASSERT_EQ(web.cookies.size(), 1u);
    // As the page's encodeURIComponent would write it.
    EXPECT_EQ(web.cookies[0].value, QStringLiteral("a%2Bb%3Dc%3Bd!*'()~"));
}

// Points LOCALAPPDATA at a temporary directory for each test, so the marker and profile folders
// land there, and restores the earlier value afterwards.
struct WipeFixture : ::testing::Test {
    QTemporaryDir base;
    // Read at construction, before SetUp changes the variable; a null value means it was unset,
    // and TearDown then unsets it instead of setting it empty.
    QByteArray saved = qgetenv("LOCALAPPDATA");
    QString dataDir;
    void SetUp() override {
        qputenv("LOCALAPPDATA", base.path().toUtf8());
        dataDir = base.path() + QStringLiteral("/Varno");
    }
    void TearDown() override {
        if (saved.isNull())
            qunsetenv("LOCALAPPDATA");
        else
            qputenv("LOCALAPPDATA", saved);
    }
    QString flag() const { return dataDir + QStringLiteral("/wipe-webview.flag"); }
    QString profiles() const { return dataDir + QStringLiteral("/WebView2"); }
};

// Signing out clears the cookies and writes a marker holding "1", creating the data folder, which
// did not exist beforehand.
TEST_F(WipeFixture, SignOutMarkerIsWrittenWithItsFolders) {
    FakeWebCookies view;
    FakeWebView& web = view.log();
    web.cookies.push_back({QStringLiteral("qv_session"), QStringLiteral("t"),
                           QUrl(QStringLiteral("http://h")), QStringLiteral("/")});
    ASSERT_FALSE(QDir(dataDir).exists());
    await(clearVarnoWebViewSession(&view));
    EXPECT_TRUE(web.cookies.empty());
    QFile file(flag());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1"));
}

// Consuming the marker removes the marker, and removes the WebView2 profile folder only when the
// marker was there; a profile folder with no marker survives.
TEST_F(WipeFixture, ConsumingTheMarker) {
    struct Case {
        const char* name;
        bool flag, folder;
        bool flagAfter, folderAfter;
    };
    const Case cases[] = {
        {"flag and folder: both removed", true, true, false, false},
        {"flag alone: flag removed", true, false, false, false},
        {"folder alone: kept", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty data folder, so leftovers from the previous case cannot
        // affect it.
        QDir(dataDir).removeRecursively();
        QDir().mkpath(dataDir);
        if (c.folder) {
            // A nested profile holding a file, so removing the folder has to reach below its top
            // level.
            QDir().mkpath(profiles() + QStringLiteral("/app/Default"));
            QFile cookieFile(profiles() + QStringLiteral("/app/Default/Cookies"));
            ASSERT_TRUE(cookieFile.open(QIODevice::WriteOnly));
            cookieFile.write("x");
        }
        if (c.flag) {
            QFile f(flag());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1");
        }
        consumeWebViewWipeFlag();
        EXPECT_EQ(QFile::exists(flag()), c.flagAfter);
        EXPECT_EQ(QDir(profiles()).exists(), c.folderAfter);
    }
}

} // namespace
