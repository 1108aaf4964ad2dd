// The home screen around the hand-off: start, watchdog and retry, connectivity, resume,
// native menu, deep links, page scripts and the web sign-out.

#include "core/durations.h"
#include "platform/method_channel.h"
#include "screens/offline_tasks_screen.h"
#include "services/api_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_deep_link.h"
#include "support/home_screen_harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// The page call the screen runs to resync when the application returns to the foreground; the
// resume test counts scripts containing it.
const QString resyncCall = QStringLiteral("App._nativeShellResyncOnResume()");

// Returns the scripts run in the page that open a settings page, used to count settings commands
// and check which page each one names.
QStringList settingsScripts(const FakeWebView& web) {
    return web.scriptsContaining(QStringLiteral("App.openSettingsPage("));
}

TEST(HomeScreen, BuildsTheWebViewInOrderAndStartsTheHandOff) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    EXPECT_EQ(h.webViews.created(), 1);
    EXPECT_TRUE(web.userDataFolder.endsWith(QStringLiteral("Varno/WebView2/app")));
    // The web view is configured in this fixed order, with the page-finished and resource-error
    // handlers last, before any page loads.
    EXPECT_EQ(web.calls, QStringList({"javaScript", "background", "channel", "userAgent", "navigation",
                                      "pageFinished", "resourceError"}));
    EXPECT_TRUE(web.javaScriptEnabled);
    EXPECT_EQ(web.backgroundColor, QColor(0xFFF4F5F7));
    EXPECT_EQ(web.channels, QStringList{QStringLiteral("VarnoShell")});
    EXPECT_EQ(web.userAgent, QString::fromLatin1(WebAppHost::webUserAgent));
    EXPECT_TRUE(web.userAgent.contains(QStringLiteral("VarnoDesktop/1.0 Chrome/131.0.0.0")));
    // The start watchdog, 16 s, runs from the moment the screen opens.
    EXPECT_TRUE(home->startWatchdog()->isActive());
    EXPECT_EQ(home->startWatchdog()->interval(), 16000);
    EXPECT_TRUE(home->loadingOverlay()->isVisible());
    EXPECT_EQ(home->loadingText(), QStringLiteral("Opening Varno…"));
    // A marketing page the page links to leads to the application instead.
    EXPECT_EQ(web.navigate(h.url(QStringLiteral("/pricing"))), NavigationDecision::Prevent);
    ASSERT_TRUE(waitUntil([&] { return web.loads.size() == 2; }));
    EXPECT_EQ(web.loads.last().toString(), h.url(QStringLiteral("/app")));
}

TEST(HomeScreen, PageFinishedStepsByHostAndPath) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    // A page on a foreign host gets no scripts at all.
    web.finishPage(QStringLiteral("https://accounts.google.com/o/oauth2/auth"));
    spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(web.scripts.isEmpty());

    // A service page outside the application gets the markers and the session, no ready.
    web.finishPage(h.url(QStringLiteral("/api/auth/callback")));
    ASSERT_TRUE(waitUntil([&] { return home->webApp().sessionInjected(); }));
    spin(std::chrono::milliseconds(50));
    // The session goes in on any service page, but only the application's own path makes the
    // screen ready, so the overlay stays up.
    EXPECT_FALSE(home->webApp().appReady());
    EXPECT_TRUE(home->loading());

    // A failing marker script skips the rest for that page.
    web.failScript = [](const QString& s) {
        return s.startsWith(QStringLiteral("window.__VARNO_DESKTOP_SHELL"));
    };
    web.finishPage(h.url(QStringLiteral("/app")));
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(home->webApp().appReady());

    web.failScript = nullptr;
    web.finishPage(h.url(QStringLiteral("/app")));
    // With scripts succeeding, the application page makes the screen ready, which hides the
    // overlay and shows the content layer.
    ASSERT_TRUE(waitUntil([&] { return home->webApp().appReady(); }));
    EXPECT_FALSE(home->loadingOverlay()->isVisible());
    EXPECT_TRUE(home->contentLayer()->isVisible());
    // The fix-up follows.
    ASSERT_TRUE(waitUntil(
        [&] { return !web.scriptsContaining(QStringLiteral("varno-desktop-shell-css")).isEmpty(); }));
}

TEST(HomeScreen, WatchdogShowsTheFailedPanelAndRetryStartsAgain) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    EXPECT_FALSE(home->contentLayer()->isVisible()); // under the overlay

    // Stopping the timer and calling the handler stands in for the watchdog firing, without a 16 s
    // wait.
    home->startWatchdog()->stop(); // as if it had fired
    home->_onStartWatchdog();
    EXPECT_TRUE(home->loadFailedPanel()->isVisible());
    EXPECT_FALSE(home->loadingOverlay()->isVisible());
    EXPECT_FALSE(home->contentLayer()->isVisible());
    EXPECT_EQ(home->retryButton()->text(), QStringLiteral("Try again"));
    EXPECT_TRUE(home->loadFailedPanel()
                    ->findChild<QLabel*>(QStringLiteral("loadFailedText"))
                    ->text()
                    .startsWith(QStringLiteral("Varno could not open.")));

    QTest::mouseClick(home->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(home->loadingOverlay()->isVisible());
    EXPECT_FALSE(home->loadFailedPanel()->isVisible());
    // Retry loads the boot page again; right afterwards the watchdog is not running.
    ASSERT_TRUE(waitUntil([&] { return web.loads.size() == 2; }));
    EXPECT_EQ(web.loads.last().toString(), h.bootUrl());
    EXPECT_FALSE(home->startWatchdog()->isActive());

    // A late application page still makes the screen ready; the watchdog then does nothing.
    h.reachApp();
    // Once the screen is ready, a late watchdog call changes nothing.
    home->_onStartWatchdog();
    EXPECT_FALSE(home->loadFailedPanel()->isVisible());
    EXPECT_TRUE(home->contentLayer()->isVisible());
}

TEST(HomeScreen, OfflineBeforeReadyShowsTheListAndNeverReloads) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    // Going offline before ready makes the offline task list the content layer, with no banner.
    h.platform.connectivity.change({QStringLiteral("none")});
    ASSERT_NE(home->offlineTasks(), nullptr);
    EXPECT_EQ(home->contentLayer(), home->offlineTasks());
    EXPECT_FALSE(home->offlineBanner()->isVisible());
    h.platform.connectivity.change({QStringLiteral("wifi")});
    spin(std::chrono::milliseconds(50));
    // Coming back online before ready does not reload; a reload happens only for an application
    // page that was showing.
    EXPECT_EQ(web.reloads, 0);

    // Offline while the application is shown: the web view stays, with the banner.
    h.reachApp();
    h.platform.connectivity.change({QStringLiteral("none")});
    EXPECT_TRUE(home->offlineBanner()->isVisible());
    EXPECT_TRUE(home->contentLayer()->isVisible());
    EXPECT_FALSE(home->offlineTasks()->isVisible());
    EXPECT_EQ(home->offlineBanner()->findChild<QLabel*>()->text(), QStringLiteral("Offline mode"));
    h.platform.connectivity.change({QStringLiteral("ethernet")});
    // Back online after ready reloads once and hides the banner. A later change between two
    // connected kinds does not reload again.
    ASSERT_TRUE(waitUntil([&] { return web.reloads == 1; }));
    EXPECT_FALSE(home->offlineBanner()->isVisible());
    h.platform.connectivity.change({QStringLiteral("wifi")});
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(web.reloads, 1);
}

// Starting while the connectivity monitor reports no connection: the offline copy, when
// there is one, stands in for the loading overlay and for the watchdog's panel.
TEST(HomeScreen, StartingOfflineShowsTheCopyInsteadOfTheOverlayAndThePanel) {
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "offline copy" : "no offline copy");
        HomeScreenHarness h;
        // The tasks request fails with 500, so the start's sync can neither refresh nor clear the
        // cache; only the copy stored below decides what shows.
        h.service.on("GET", "/api/tasks", TestHttpServer::Response::json(500, Json::object()));
        await(OfflineCache::clearAll());
        h.platform.connectivity.kinds = {QStringLiteral("none")};
        h.signIn();
        await(ApiService::getToken()); // the copy is the one this session synced
        if (copy)
            await(OfflineCache::cacheTasks(Json::array({{{"id", 1}, {"title", "Pack"}}})));
        HomeScreen* home = h.openHome();
        ASSERT_TRUE(waitUntil([&] { return home->offline(); }));
        EXPECT_EQ(home->contentLayer(), home->offlineTasks());
        EXPECT_EQ(home->offlineTasks()->isVisible(), copy);
        // With a copy, the list shows in place of the overlay; without one, the overlay stays.
        EXPECT_EQ(home->loadingOverlay()->isVisible(), !copy);

        home->startWatchdog()->stop(); // as if it had fired
        home->_onStartWatchdog();
        EXPECT_EQ(home->offlineTasks()->isVisible(), copy);
        // The watchdog's failed panel appears only when there is no copy to show.
        EXPECT_EQ(home->loadFailedPanel()->isVisible(), !copy);
        EXPECT_FALSE(home->loadingOverlay()->isVisible());

        // Back online before the application is ready: the failed start offers its retry.
        h.platform.connectivity.change({QStringLiteral("wifi")});
        // In both cases, coming online before ready after a failed start shows the failed panel so
        // the user can retry.
        EXPECT_TRUE(home->loadFailedPanel()->isVisible());
    }
}

// A start whose restore could not reach the service: the saved session waits on the home
// screen, which shows the offline copy and loads nothing of the web application.
struct WaitingHome : HomeScreenHarness {
    HomeScreen* screen = nullptr;

    WaitingHome() {
        // Profile requests answer 503, so the saved session cannot be restored and the home screen
        // waits for it.
        service.on("GET", "/api/user/profile", TestHttpServer::Response::json(503, Json::object()));
        testing_support::await(
            OfflineCache::cacheTasks(Json::array({{{"id", 1}, {"title", "Pack"}, {"status", "todo"}}})));
        signIn();
        app.replaceRoute(QStringLiteral("/home"));
        // Waits for the waiting home screen and keeps it in `screen`, which stays null if it never
        // appears; tests check that first.
        waitUntil([this] { return home() && home()->waitingForSession(); });
        screen = home();
    }
    // Makes later profile requests succeed with the harness's profile, so the next retry restores
    // the session.
    void profileComesBack() {
        service.on("GET", "/api/user/profile", [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(200, {{"user", profile}});
        });
    }
};

TEST(HomeScreen, WaitingForTheSessionShowsTheCopyAndARetryOpensTheApplication) {
    WaitingHome h;
    ASSERT_NE(h.screen, nullptr);
    HomeScreen* home = h.screen;
    ASSERT_TRUE(h.platform.credentials.has(QStringLiteral("jwt_token")));
    ASSERT_NE(home->offlineTasks(), nullptr);
    EXPECT_TRUE(home->offlineTasks()->isVisible());
    EXPECT_TRUE(home->offlineBanner()->isVisible());
    // The banner sits above the list's own top bar.
    EXPECT_GE(home->offlineTasks()->geometry().top(), home->offlineBanner()->geometry().bottom());
    EXPECT_FALSE(home->loadingOverlay()->isVisible());
    EXPECT_FALSE(home->loadFailedPanel()->isVisible());
    // While waiting, no web view is built, no watchdog runs and no task sync starts.
    EXPECT_EQ(h.webViews.created(), 0);
    EXPECT_FALSE(home->startWatchdog()->isActive());
    EXPECT_EQ(h.service.count("/api/tasks"), 0); // no sync without a session
    // The title bar's sign-out is there as usual.
    EXPECT_TRUE(h.session.hasSession());

    // The list's refresh button asks the service at once.
    const int asked = h.service.count("/api/user/profile");
    h.profileComesBack();
    QTest::mouseClick(home->offlineTasks()->findChild<QWidget*>(QStringLiteral("refreshButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.webViews.last() && !h.webViews.last()->loads.isEmpty(); }));
    // The refresh asks for the profile exactly once, and its success ends the wait: the boot page
    // loads, the watchdog starts and the banner goes.
    EXPECT_EQ(h.service.count("/api/user/profile"), asked + 1);
    EXPECT_FALSE(home->waitingForSession());
    EXPECT_EQ(h.web().loads.first().toString(), h.bootUrl());
    EXPECT_TRUE(home->startWatchdog()->isActive());
    EXPECT_TRUE(home->loadingOverlay()->isVisible());
    EXPECT_FALSE(home->offlineBanner()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/tasks") > 0; })); // the cache sync
    h.reachApp();
    EXPECT_TRUE(home->contentLayer()->isVisible());
    // Once ready, the content layer is the web view's parent widget, no longer the offline list.
    EXPECT_EQ(home->contentLayer(), home->webApp().viewWidget()->parentWidget());
}

TEST(HomeScreen, WaitingForTheSessionRetriesOnResumeAndLeavesWhenRejected) {
    WaitingHome h;
    ASSERT_NE(h.screen, nullptr);
    const int asked = h.service.count("/api/user/profile");
    // Coming to the foreground while waiting retries the profile; another 503 keeps the home
    // route.
    h.screen->_onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/user/profile") == asked + 1; }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/home"));

    // A 401 rejects the session: the route goes to login, the token is removed and no web view is
    // ever built.
    h.service.on("GET", "/api/user/profile", TestHttpServer::Response::json(401, Json::object()));
    h.screen->_onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return h.app.currentRoute() == QStringLiteral("/login"); }));
    EXPECT_FALSE(h.platform.credentials.has(QStringLiteral("jwt_token")));
    EXPECT_EQ(h.webViews.created(), 0);
}

TEST(HomeScreen, FailingFirstConnectivityQueryNeverShowsOffline) {
    HomeScreenHarness h;
    // The first connectivity query fails, and a later none report must still not turn the screen
    // offline.
    h.platform.connectivity.fail = true;
    h.signIn();
    HomeScreen* home = h.openHome();
    h.platform.connectivity.change({QStringLiteral("none")});
    EXPECT_FALSE(home->offline());
}

TEST(HomeScreen, ResumeResyncsThePageAtMostOncePerMinute) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    FakeWebView& web = h.web();
    // Before the application is ready there is nothing to resync.
    home->_onLifecycleChanged(Qt::ApplicationActive);
    h.reachApp();
    spin(std::chrono::milliseconds(200)); // the start's cache sync and the theme fix-up
    // Every cache sync starts with the tasks request.
    const int syncs = h.service.count("/api/tasks");

    // Pins the clock at t0 so the one-minute limit can be checked at 59 and at 60 seconds.
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    Clock::setNow(t0);
    home->_onLifecycleChanged(Qt::ApplicationActive);
    Clock::setNow(t0.addSecs(59));
    home->_onLifecycleChanged(Qt::ApplicationActive);
    home->_onLifecycleChanged(Qt::ApplicationInactive);
    // Two foreground events 59 s apart run two cache syncs but only one page resync; the inactive
    // event triggers neither.
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/tasks") == syncs + 2; }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(web.scriptsContaining(resyncCall).size(), 1);

    Clock::setNow(t0.addSecs(60));
    // Exactly 60 s after the last resync, the next foreground event resyncs again.
    home->_onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return web.scriptsContaining(resyncCall).size() == 2; }));
}

TEST(HomeScreen, NativeMenuOpensGeneralSettingsWhateverTheArguments) {
    HomeScreenHarness h;
    h.signIn();
    h.openHome();
    FakeWebView& web = h.web();
    const QString channel = QString::fromLatin1(AppCommands::menuChannel);
    // Whatever page the caller names, the menu command opens general settings and answers with no
    // value.
    const QVariant answer = await(MethodChannels::instance().invokeMethod(
        channel, QStringLiteral("openSettings"),
        QVariantMap{{QStringLiteral("page"), QStringLiteral("billing")}}));
    EXPECT_FALSE(answer.isValid());
    ASSERT_EQ(settingsScripts(web).size(), 1);
    EXPECT_TRUE(settingsScripts(web)[0].contains(QStringLiteral("App.openSettingsPage('general')")));
    EXPECT_TRUE(settingsScripts(web)[0].contains(QStringLiteral("App.switchView('settings')")));

    // Quit runs nothing in the page, so the count of App. scripts stays at one.
    EXPECT_FALSE(await(MethodChannels::instance().invokeMethod(channel, QStringLiteral("quit"))).isValid());
    EXPECT_EQ(web.scripts.filter(QStringLiteral("App.")).size(), 1);
}

TEST(HomeScreen, SettingsPageNamesAreCleaned) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    h.reachApp();
    FakeWebView& web = h.web();
    struct Case {
        QString link;
        QString page;
    };
    // Per the cases, the page name is the first path part after percent-decoding, with every
    // character other than letters, digits, underscore and hyphen removed. A name left empty falls
    // back to general. For example, bil'l;i%20ng%22_-2 becomes billing_-2.
    const Case cases[] = {
        {QStringLiteral("varno://settings"), QStringLiteral("general")},
        {QStringLiteral("varno://settings/notifications/more?x=1"), QStringLiteral("notifications")},
        {QStringLiteral("varno://SETTINGS/bil'l;i%20ng%22_-2"), QStringLiteral("billing_-2")},
        {QStringLiteral("varno://settings/%27%3B%20%22"), QStringLiteral("general")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        web.scripts.clear();
        home->_handleDeepLink(QUrl(c.link));
        ASSERT_TRUE(waitUntil([&] { return !settingsScripts(web).isEmpty(); }));
        EXPECT_TRUE(
            settingsScripts(web)[0].contains(QStringLiteral("App.openSettingsPage('%1')").arg(c.page)));
    }
    web.scripts.clear();
    // A name passed directly is cleaned the same way: quotes, semicolons, parentheses and blanks
    // drop out, leaving alert1.
    await(home->webApp()._openWebSettings(QStringLiteral("'); alert(1); ('")));
    EXPECT_TRUE(settingsScripts(web)[0].contains(QStringLiteral("App.openSettingsPage('alert1')")));
}

TEST(HomeScreen, OtherDeepLinks) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    h.reachApp();
    FakeWebView& web = h.web();
    // Onboarding loads the application's onboarding path in the same view. An unknown link leaves
    // the route at home, and a login link moves to the login route.
    home->_handleDeepLink(QUrl(QStringLiteral("varno://onboarding")));
    ASSERT_TRUE(waitUntil([&] { return web.loads.size() == 2; }));
    EXPECT_EQ(web.loads.last().toString(), h.url(QStringLiteral("/app/onboarding")));
    home->_handleDeepLink(QUrl(QStringLiteral("varno://unknown/x")));
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/home"));
    home->_handleDeepLink(QUrl(QStringLiteral("varno://login")));
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/login"));
}

TEST(HomeScreen, TitleBarReloadOnlyWhenReady) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    // Before the application is ready, the title bar's reload does nothing.
    await(home->_reloadFromTitleBar());
    EXPECT_EQ(h.web().reloads, 0);
    h.reachApp();
    await(home->_reloadFromTitleBar());
    EXPECT_EQ(h.web().reloads, 1);
}

TEST(HomeScreen, ASecondScreenKeepsTheMenuChannel) {
    HomeScreenHarness h;
    h.signIn();
    h.openHome();
    // Replacing the route builds a second screen and view while the first is deleted later. The
    // menu channel must remain registered for the new screen, so the command runs once in its
    // page.
    h.app.replaceRoute(QStringLiteral("/home")); // the first one is deleted later
    ASSERT_TRUE(waitUntil([&] { return h.webViews.created() == 2 && !h.web().loads.isEmpty(); }));
    spin(std::chrono::milliseconds(50));
    const QString channel = QString::fromLatin1(AppCommands::menuChannel);
    ASSERT_TRUE(MethodChannels::instance().hasHandler(channel));
    await(MethodChannels::instance().invokeMethod(channel, QStringLiteral("openSettings")));
    EXPECT_EQ(settingsScripts(h.web()).size(), 1);

    // Once no screen shows the application, the command reaches no page.
    FakeWebView& last = h.web();
    h.app.replaceRoute(QStringLiteral("/login"));
    spin(std::chrono::milliseconds(50));
    await(MethodChannels::instance().invokeMethod(channel, QStringLiteral("openSettings")));
    // After moving to login, the command runs nothing in the last view, and `AppCommands` no
    // longer holds a web application.
    EXPECT_EQ(settingsScripts(last).size(), 1);
    EXPECT_FALSE(AppCommands::instance().hasWebApp());
}

TEST(HomeScreen, ThemeFromTheServiceReachesPageAndChrome) {
    HomeScreenHarness h;
    // The tasks response carries the user's theme, dark, in its settings; the page's styling
    // script is expected to embed it.
    h.service.on(
        "GET", "/api/tasks",
        TestHttpServer::Response::json(
            200, {{"tasks", Json::array()}, {"settings", {{"uiPreferences", {{"theme", "dark"}}}}}}));
    h.signIn();
    h.openHome();
    h.reachApp();
    ASSERT_TRUE(waitUntil(
        [&] { return !h.web().scriptsContaining(QStringLiteral("varno-desktop-shell-css")).isEmpty(); }));
    EXPECT_TRUE(h.web().scriptsContaining(QStringLiteral("varno-desktop-shell-css"))[0].contains(
        QStringLiteral("var theme = 'dark' ||")));
    // The fix-up applies the same theme to the chrome, after the start's own theme step.
    DesktopChromeTheme::instance().apply(QStringLiteral("light"));
    // The chrome was just set to light, so running the styling step again shows that it sets the
    // chrome back to dark from the service.
    await(h.home()->webApp()._applyFixes());
    EXPECT_TRUE(DesktopChromeTheme::instance().isDark());
}

TEST(HomeScreen, SlowThemeLeavesThePageThemeAndLightChrome) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    DesktopChromeTheme::instance().apply(QStringLiteral("dark"));
    h.reachApp();
    // The tasks request hangs, so the theme lookup hits its limit, 3 s scaled by 0.05 to 150 ms.
    // The page then gets a null theme and the chrome returns to light.
    h.service.on("GET", "/api/tasks", TestHttpServer::Response::hang());
    const Duration::Scale quick(0.05); // the theme's 3 s
    home->webApp()._applyFixes();
    ASSERT_TRUE(waitUntil(
        [&] { return h.web().scriptsContaining(QStringLiteral("var theme = null ||")).size() >= 1; },
        std::chrono::seconds(6)));
    ASSERT_TRUE(waitUntil([&] { return !DesktopChromeTheme::instance().isDark(); }));
}

TEST(HomeScreen, PageLogoutSignsOutAndWipesTheWebView) {
    HomeScreenHarness h;
    h.signIn();
    h.openHome();
    h.reachApp();
    FakeWebView& web = h.web();
    const int clearsBefore = web.cookieClears;
    web.postMessage(QStringLiteral("VarnoShell"), QStringLiteral("desktop-update"));
    // Only the exact lower-case logout message signs out; another message, or logout in other
    // letter case, leaves the route at home.
    web.postMessage(QStringLiteral("VarnoShell"), QStringLiteral("LOGOUT"));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/home"));

    web.postMessage(QStringLiteral("VarnoShell"), QStringLiteral("logout"));
    ASSERT_TRUE(waitUntil([&] { return h.app.currentRoute() == QStringLiteral("/login"); }));
    EXPECT_EQ(h.service.count("/api/auth/logout"), 1);
    EXPECT_FALSE(h.platform.credentials.has(QStringLiteral("jwt_token")));
    EXPECT_FALSE(h.session.isAuthenticated());
    // Sign-out calls the service once, removes the token, runs one storage-clearing script, clears
    // the cookies and leaves a flag file in the data folder.
    EXPECT_EQ(web.scriptsContaining(QStringLiteral("localStorage.clear(); sessionStorage.clear();")).size(),
              1);
    EXPECT_GT(web.cookieClears, clearsBefore);
    EXPECT_TRUE(web.cookies.empty());
    EXPECT_TRUE(QFile::exists(h.data.path() + QStringLiteral("/Varno/wipe-webview.flag")));
}

TEST(HomeScreen, SignOutFinishesItsWipeWhenTheScreenIsLeftDuringTheWait) {
    HomeScreenHarness h;
    // The logout answer is delayed 300 ms so the screen can be left while it is pending.
    h.service.on("POST", "/api/auth/logout", TestHttpServer::Response::json(200, {{"ok", true}}).after(300));
    h.signIn();
    h.openHome();
    h.reachApp();
    FakeWebView& web = h.web();
    await(OfflineCache::cacheTasks(Json::array({{{"id", 1}}})));
    web.postMessage(QStringLiteral("VarnoShell"), QStringLiteral("logout"));
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/auth/logout") == 1; }));

    // Leaving in the middle of sign-out must not cut the wipe short. The flag, the empty cookies,
    // the storage-clearing script, the empty offline cache and the signed-out session are all
    // still expected.
    h.app.replaceRoute(QStringLiteral("/login")); // the screen goes while the service answers
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(h.data.path() + QStringLiteral("/Varno/wipe-webview.flag")); }));
    EXPECT_TRUE(web.cookies.empty());
    EXPECT_EQ(web.scriptsContaining(QStringLiteral("localStorage.clear(); sessionStorage.clear();")).size(),
              1);
    EXPECT_EQ(OfflineCache::getCachedTasks(), Json::array());
    EXPECT_FALSE(h.session.isAuthenticated());
}

TEST(HomeScreen, NoAccessEmptiesTheOfflineCache) {
    HomeScreenHarness h;
    // Access is denied while the tasks sync fails, so only the access check can empty a cache
    // holding tasks from before.
    h.service.on("GET", "/api/user/access", TestHttpServer::Response::json(200, {{"hasAccess", false}}));
    h.service.on("GET", "/api/tasks",
                 TestHttpServer::Response::json(500, Json::object())); // the sync keeps them
    h.signIn();
    await(OfflineCache::cacheTasks(Json::array({{{"id", 1}, {"title", "someone else's"}}})));
    h.openHome();
    // The access check runs once the boot page is requested; the display does not change.
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/user/access") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return OfflineCache::getCachedTasks() == Json::array(); }));
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/home"));
    // The denial empties the cache without leaving the home route or hiding the overlay.
    EXPECT_TRUE(h.home()->loadingOverlay()->isVisible());
}

} // namespace

TEST(HomeScreen, LinksReachTheShownHomeScreen) {
    HomeScreenHarness h;
    h.signIn();
    // Listens for links from the native side before the screen opens, so links sent during the
    // load are queued.
    DesktopDeepLink::listenNative();
    // Parked while the application loads, or sent by a later start meanwhile: each is
    // handled once the application's page is there, not in the boot page.
    DesktopDeepLink::persist(QStringLiteral("varno://settings/privacy"));
    HomeScreen* home = h.openHome();
    // While the boot page loads, the home screen holds the link handler.
    EXPECT_TRUE(DesktopDeepLink::holdsOnLink(home));
    await(MethodChannels::instance().invokeMethod(QStringLiteral("varno/deep_link"), QStringLiteral("opened"),
                                                  QStringLiteral("varno://settings/account")));
    await(MethodChannels::instance().invokeMethod(QStringLiteral("varno/deep_link"), QStringLiteral("opened"),
                                                  QStringLiteral("varno://onboarding")));
    h.web().finishPage(h.bootUrl());
    ASSERT_TRUE(
        waitUntil([&] { return !h.web().scriptsContaining(QStringLiteral("webview-session")).isEmpty(); }));
    EXPECT_TRUE(settingsScripts(h.web()).isEmpty());
    // On the boot page the session script runs, but no link is handled yet: no settings script and
    // no further load.
    EXPECT_EQ(h.web().loads.size(), 1); // the boot page only
    h.web().finishPage(h.url(QStringLiteral("/app")));
    // On the application page the queued links run in the order received: the parked privacy link,
    // then account, then onboarding, which loads.
    ASSERT_TRUE(waitUntil([&] { return settingsScripts(h.web()).size() == 2 && h.web().loads.size() == 2; }));
    EXPECT_TRUE(settingsScripts(h.web())[0].contains(QStringLiteral("App.openSettingsPage('privacy')")));
    EXPECT_TRUE(settingsScripts(h.web())[1].contains(QStringLiteral("App.openSettingsPage('account')")));
    EXPECT_EQ(h.web().loads.last().toString(), h.url(QStringLiteral("/app/onboarding")));
    h.web().finishPage(h.url(QStringLiteral("/app/onboarding")));
    ASSERT_TRUE(waitUntil(
        [&] { return h.web().scriptsContaining(QStringLiteral("varno-desktop-shell-css")).size() == 2; }));
    // Finishing the onboarding page runs the styling again but handles no link a second time.
    EXPECT_EQ(settingsScripts(h.web()).size(), 2);

    // Parked while the window was in the background: handled when it comes back.
    DesktopDeepLink::persist(QStringLiteral("varno://onboarding"));
    const qsizetype loads = h.web().loads.size();
    // A link parked while in the background is handled at the next foreground event, which loads
    // onboarding again.
    home->_onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return h.web().loads.size() == loads + 1; }));
    EXPECT_EQ(h.web().loads.last().toString(), h.url(QStringLiteral("/app/onboarding")));

    // Sent by a later start of the client.
    await(MethodChannels::instance().invokeMethod(QStringLiteral("varno/deep_link"), QStringLiteral("opened"),
                                                  QStringLiteral("varno://login")));
    // A login link from a later start moves to login at once; after the event loop runs, no screen
    // holds the handler.
    EXPECT_EQ(h.app.currentRoute(), QStringLiteral("/login"));
    spin();
    EXPECT_FALSE(DesktopDeepLink::hasOnLink());
}

// A sign-out from the title bar while the saved session waits for the service: a restore
// answered during it signs no web view in, and whatever view there is ends wiped.
TEST(HomeScreen, ASignOutLeavesNoSignedInViewWhenARestoreAnswersDuringIt) {
    WaitingHome h;
    ASSERT_NE(h.screen, nullptr);
    h.service.on("POST", "/api/auth/logout", TestHttpServer::Response::json(200, {{"ok", true}}).after(500));
    // Sign-out starts from the title-bar command while the logout answer is delayed 500 ms; during
    // that time the profile recovers and the restore is retried.
    AppCommands::instance().signOut();
    ASSERT_TRUE(waitUntil([&] { return h.service.count("/api/auth/logout") == 1; }));
    h.profileComesBack();
    await(h.session.retryRestore());

    ASSERT_TRUE(
        waitUntil([&] { return h.app.currentRoute() == QStringLiteral("/login"); }, std::chrono::seconds(5)));
    EXPECT_TRUE(QFile::exists(h.data.path() + QStringLiteral("/Varno/wipe-webview.flag")));
    EXPECT_FALSE(h.session.isAuthenticated());
    // One view at most, and that one holds nothing of the session.
    ASSERT_LE(h.webViews.created(), 1);
    if (FakeWebView* view = h.webViews.last()) {
        FakeWebView& web = *view;
        EXPECT_TRUE(web.cookies.empty());
        EXPECT_FALSE(
            web.scriptsContaining(QStringLiteral("localStorage.clear(); sessionStorage.clear();")).isEmpty());
    }
}
