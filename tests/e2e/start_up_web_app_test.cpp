// The client's own start on the real engine against the stand-in service: with a saved
// session the web application is handed the session behind the splash and the home
// screen shows that view; links that come before the application's page wait for it and
// then open once.

#include "app/start_up.h"
#include "app/varno_app.h"
#include "host/single_instance.h"
#include "platform/method_channel.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_deep_link.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/stand_in_home.h"
#include "webapp/web_app_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

QStringList pageList(WebViewController& view, const QString& expression) {
    return await(view.runJavaScriptReturningResult(expression), 10s).toStringList();
}

QStringList settingsOpened(WebViewController& view) {
    return pageList(view, QStringLiteral("window.__varnoSettingsOpened || []"));
}

// One start of the client, as main() makes it, on fakes for the platform's stores and
// the real web engine, against the stand-in service; this user's one client.
class StartUpWebAppTest : public ::testing::Test {
protected:
    DevServiceProcess service;
    QTemporaryDir data;
    QTemporaryDir runtime;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    EnvOverride runtimeDir{"XDG_RUNTIME_DIR", runtime.path()};
    ServiceOriginOverride origin{service.origin()};
    FakePlatform platform;
    RealWebViews webViews;
    SingleInstance instance;
    RunningClient client;

    void SetUp() override {
        ASSERT_TRUE(service.ok());
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(instance.claim());
        client.instance = &instance;
        Platform::instance().windowManager = &client.windowManager;
        DesktopChromeTheme::instance().apply(QStringLiteral("light"));
        // The engine itself starts first: on a busy machine its start alone can outlast
        // the splash's pause, and what is looked at here is what the client does in it.
        warmUpVarnoWebView();
        ASSERT_TRUE(waitUntil([] { return warmedPage() && warmedPage()->renderProcessPid() != 0; }, 30s));
    }
    void TearDown() override {
        client.root.reset();
        spin(50ms);
    }

    static QWebEnginePage* warmedPage() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QWebEngineView*>(widget); view && !view->isVisible())
                return view->page();
        return nullptr;
    }

    // A token of an earlier sign-in, left in the credential store.
    void savedSession(const QString& email) {
        AuthService earlier;
        const Json result = await(earlier.login(email, QStringLiteral("demo1234")));
        ASSERT_EQ(result.value("success", false), true) << result.dump();
    }

    QString route() const { return client.root ? client.root->currentRoute() : QString(); }
    HomeScreen* homeScreen() const {
        return client.root ? qobject_cast<HomeScreen*>(client.root->currentScreen()) : nullptr;
    }
    bool applicationShown() const {
        HomeScreen* screen = homeScreen();
        return screen && screen->webApp().appReady() && !screen->loading() &&
               screen->webApp().viewWidget()->isVisible();
    }

    // What the splash had behind it, looked at each turn while it showed.
    struct Backstage {
        QPointer<WebAppHost> host;
        bool viewShown = false;     // any of it visible, or in the window
        bool chromeDark = false;    // the page's theme reached the window
        bool builtAtHome = false;   // at the change to "/home": the view was there...
        bool handOffAtHome = false; // ... and its hand-off under way
    };
    Backstage watchTheSplash(std::chrono::milliseconds limit = 30s) {
        Backstage seen;
        QObject watching;
        bool connected = false;
        waitUntil(
            [&] {
                if (!client.root)
                    return false;
                if (!connected) {
                    connected = true;
                    QObject::connect(client.root.get(), &VarnoApp::routeChanged, &watching,
                                     [&seen, this](const QString& name) {
                                         HomeScreen* screen = homeScreen();
                                         if (name != QStringLiteral("/home") || !screen)
                                             return;
                                         seen.builtAtHome = screen->webApp().controller() != nullptr;
                                         seen.handOffAtHome =
                                             screen->webApp().bootStarted() || screen->webApp().appReady();
                                     });
                }
                if (route() != QStringLiteral("/"))
                    return true;
                for (WebAppHost* host : client.root->currentScreen()->findChildren<WebAppHost*>()) {
                    seen.host = host;
                    if (QWidget* view = host->viewWidget())
                        seen.viewShown |= view->isVisible() || client.window.isAncestorOf(view);
                }
                seen.chromeDark |= DesktopChromeTheme::instance().isDark();
                return false;
            },
            limit);
        return seen;
    }
};

// The session is handed over behind the splash; the home screen takes that view over and
// the window gets the page's theme only then.
TEST_F(StartUpWebAppTest, ARestoredSessionIsHandedToTheWebApplicationBehindTheSplash) {
    savedSession(QStringLiteral("dark@varno.test"));
    startup::run(&client, {});
    const Backstage seen = watchTheSplash();
    ASSERT_EQ(route(), QStringLiteral("/home"));

    ASSERT_FALSE(seen.host.isNull()) << "no web application behind the splash";
    EXPECT_TRUE(seen.builtAtHome);
    EXPECT_TRUE(seen.handOffAtHome);
    EXPECT_FALSE(seen.viewShown);
    EXPECT_FALSE(seen.chromeDark);
    HomeScreen* screen = homeScreen();
    EXPECT_EQ(&screen->webApp(), seen.host.data());

    ASSERT_TRUE(waitUntil([&] { return applicationShown(); }, 30s));
    WebViewController& view = *screen->webApp().controller();
    EXPECT_EQ(QUrl(view.currentUrl()).path(), QStringLiteral("/app"));
    EXPECT_EQ(await(view.runJavaScriptReturningResult(
                        QStringLiteral("document.getElementById('user-name').textContent")),
                    10s)
                  .toString(),
              QStringLiteral("Night Owl"));
    EXPECT_TRUE(waitUntil([] { return DesktopChromeTheme::instance().isDark(); }, 10s));
    // No second view: the only one is the home screen's.
    int views = 0;
    for (QWidget* widget : QApplication::allWidgets())
        views += qobject_cast<QWebEngineView*>(widget) != nullptr;
    EXPECT_EQ(views, 1);
}

TEST_F(StartUpWebAppTest, ARestoreThatEndsOnTheLoginScreenBuildsNothing) {
    platform.credentials.values[QStringLiteral("jwt_token")] = "revoked";
    startup::run(&client, {});
    const Backstage seen = watchTheSplash();
    ASSERT_EQ(route(), QStringLiteral("/login"));
    EXPECT_TRUE(seen.host.isNull());
    EXPECT_TRUE(client.window.findChildren<WebAppHost*>().isEmpty());
}

// The first start's own link and a later start's, sent while the splash shows and the
// window is minimised and restored: each opens once, when the application is there.
TEST_F(StartUpWebAppTest, LinksThatComeBeforeTheApplicationOpenOnceItIsThere) {
    savedSession(QStringLiteral("demo@varno.test"));
    startup::run(&client, {QStringLiteral("varno://settings/account")});
    ASSERT_TRUE(waitUntil([&] { return client.root && client.linkHost; }, 10s));
    ASSERT_EQ(route(), QStringLiteral("/"));
    EXPECT_EQ(await(SingleInstance::forward({QStringLiteral("varno://settings/notifications")}, 5s)),
              SingleInstance::Forwarded::Taken);
    client.window.showMinimized();
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Blur);
    client.window.showNormal();
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Restore);
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Focus);
    EXPECT_EQ(route(), QStringLiteral("/"));

    ASSERT_TRUE(waitUntil([&] { return applicationShown(); }, 30s));
    WebViewController& view = *homeScreen()->webApp().controller();
    ASSERT_TRUE(waitUntil([&] { return settingsOpened(view).size() >= 2; }, 10s));
    // Handled: a later focus and a return to the front bring nothing back.
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Focus);
    homeScreen()->_onLifecycleChanged(Qt::ApplicationActive);
    QStringList opened = settingsOpened(view);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("account"), QStringLiteral("notifications")}));
    EXPECT_FALSE(QFile::exists(DesktopDeepLink::_path()));
}

// The home screen on its own view: links sent while its page loads wait for it.
class EarlyLinksTest : public StandInHomeTest {};

TEST_F(EarlyLinksTest, LinksSentWhileThePageLoadsOpenOnceWhenItIsReady) {
    ASSERT_EQ(await(m_session.login(QStringLiteral("demo@varno.test"), QStringLiteral("demo1234")))
                  .value("success", false),
              true);
    DesktopDeepLink::listenNative();
    m_app->replaceRoute(QStringLiteral("/home"));
    spin(); // the screen's start: it takes links
    ASSERT_TRUE(DesktopDeepLink::holdsOnLink(home()));
    ASSERT_FALSE(home()->webApp().appReady());
    for (const char* link : {"varno://settings/notifications", "varno://settings/account"})
        await(MethodChannels::instance().invokeMethod(QStringLiteral("varno/deep_link"),
                                                      QStringLiteral("opened"), QString::fromLatin1(link)));
    ASSERT_FALSE(home()->webApp().appReady()) << "the page was there before the links";

    ASSERT_TRUE(waitUntil([&] { return home()->webApp().appReady(); }, 30s));
    WebViewController& view = *home()->webApp().controller();
    ASSERT_TRUE(waitUntil([&] { return settingsOpened(view).size() >= 2; }, 10s));
    // The page is there: a link now opens at once, and the earlier ones do not again.
    await(MethodChannels::instance().invokeMethod(QStringLiteral("varno/deep_link"), QStringLiteral("opened"),
                                                  QStringLiteral("varno://settings/general")));
    ASSERT_TRUE(waitUntil([&] { return settingsOpened(view).size() >= 3; }, 10s));
    EXPECT_EQ(settingsOpened(view), (QStringList{QStringLiteral("notifications"), QStringLiteral("account"),
                                                 QStringLiteral("general")}));
    EXPECT_EQ(await(view.runJavaScriptReturningResult(
                        QStringLiteral("document.getElementById('settings-page').getAttribute('data-page')")),
                    10s)
                  .toString(),
              QStringLiteral("general"));
}

} // namespace
