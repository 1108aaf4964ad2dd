// The start-up sequence as a whole: the fresh-installation marker, tolerated steps, and
// the first route it reaches.

#include "app/start_up.h"
#include "app/varno_app.h"
#include "core/clock.h"
#include "platform/desktop_notifier.h"
#include "services/app_commands.h"
#include "services/hidden_start.h"
#include "core/paths.h"
#include "host/single_instance.h"
#include "core/async.h"
#include "services/desktop_deep_link.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/fake_tray.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace testing_support;
using Response = TestHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// The desktop's notifications; every test has them, as the reminder service is set up
// once for the whole program.
class RecordingNotifier final : public DesktopNotifier {
public:
    QStringList titles;
    QCoro::Task<> setUp() override { co_return; }
    QCoro::Task<> show(QString title, QString) override {
        titles << title;
        co_return;
    }
};

// The credential store of the test, but the cache key is read only once the test lets go:
// the cache stays opening meanwhile.
class HeldCacheKeyStore final : public CredentialStore {
public:
    explicit HeldCacheKeyStore(CredentialStore& inner)
        : m_inner(inner) {}
    bool held = true;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        while (held && key == QLatin1String(OfflineCache::keyName))
            co_await async::sleep(5ms);
        co_return co_await m_inner.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { co_await m_inner.remove(std::move(key)); }

private:
    CredentialStore& m_inner;
};

class StartUpTest : public ::testing::Test {
protected:
    RecordingNotifier notifier;
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    RunningClient client;

    StartUpTest() {
        Platform::instance().windowManager = &client.windowManager;
        Platform::instance().desktopNotifier = &notifier;
        server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}}));
    }
    ~StartUpTest() override { Clock::reset(); }

    QString flagPath() const {
        return Paths::join(Paths::varnoDataDir(), QStringLiteral("fresh-install.flag"));
    }
    void writeFreshInstallFlag() const {
        QDir().mkpath(Paths::varnoDataDir());
        QFile flag(flagPath());
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    }
    // Runs the sequence and waits until the splash has handed over to its first screen.
    QString firstScreen() {
        startup::run(&client, {});
        const bool routed =
            waitUntil([&] { return client.root && client.root->currentRoute() != QStringLiteral("/"); },
                      std::chrono::seconds(5));
        return routed ? client.root->currentRoute() : QStringLiteral("(still on the splash)");
    }
};

TEST_F(StartUpTest, AFreshInstallationDeletesAnEarlierTokenBeforeTheSessionIsRestored) {
    platform.credentials.values["jwt_token"] = "left by an earlier installation";
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    EXPECT_EQ(server.count("/api/user/profile"), 0); // nothing was restored
    EXPECT_FALSE(QFile::exists(flagPath()));
}

TEST_F(StartUpTest, AFailedTokenDeletionKeepsTheMarkerForTheNextStart) {
    platform.credentials.values["jwt_token"] = "left by an earlier installation";
    platform.credentials.failRemoves = true;
    server.on("GET", "/api/user/profile", Response::json(401, Json::object()));
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_TRUE(QFile::exists(flagPath()));
}

TEST_F(StartUpTest, StepsThatFailOnTheirOwnDoNotStopTheClient) {
    platform.preferences.failWrites = true; // the language cannot be saved
    platform.credentials.failReads = true;  // no cache key, no saved session
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_TRUE(client.window.isVisible());
}

// The window and the splash never wait for the offline cache: it opens (reading and
// decrypting it may take a while with a large one) while the splash shows.
TEST_F(StartUpTest, TheSplashShowsWhileTheOfflineCacheIsStillOpening) {
    HeldCacheKeyStore store(platform.credentials);
    Platform::instance().credentials = &store;
    server.on("GET", "/api/user/profile", Response::json(401, Json::object()));

    startup::run(&client, {});
    ASSERT_TRUE(waitUntil([&] { return client.root != nullptr; }, 5s)) << "start-up waited for the cache";
    EXPECT_EQ(client.root->currentRoute(), QStringLiteral("/"));
    EXPECT_TRUE(client.window.isVisible());
    EXPECT_TRUE(OfflineCache::isOpening());

    store.held = false;
    ASSERT_TRUE(waitUntil([&] { return !OfflineCache::isOpening(); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return client.root->currentRoute() == QStringLiteral("/login"); }, 5s));
}

// Links given while the splash shows (on the command line, or forwarded by a later
// start) wait until the application's page is there; a focus change meanwhile does not
// eat them, and each opens once.
TEST_F(StartUpTest, LinksGivenDuringTheSplashReachTheApplication) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    FakeWebViewFactory webViews;
    SingleInstance instance;
    ASSERT_TRUE(instance.claim());
    client.instance = &instance;
    platform.credentials.values["jwt_token"] = "tok";
    // A slow restore keeps the splash up.
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}}).after(800));
    server.on("GET", "/api/user/access", Response::json(200, {{"hasAccess", true}}));
    server.on("GET", "/api/tasks", Response::json(200, {{"tasks", Json::array()}}));
    server.on("GET", "/api/gcal/events", Response::json(200, {{"events", Json::array()}}));

    startup::run(&client, {QStringLiteral("varno://settings/notifications")});
    ASSERT_TRUE(waitUntil([&] { return client.root && client.linkHost; }));
    ASSERT_EQ(client.root->currentRoute(), QStringLiteral("/"));
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Focus);
    EXPECT_TRUE(QFile::exists(DesktopDeepLink::_path()));
    EXPECT_EQ(await(SingleInstance::forward({QStringLiteral("varno://settings/general")}, 5s)),
              SingleInstance::Forwarded::Taken);
    EXPECT_EQ(client.root->currentRoute(), QStringLiteral("/"));

    ASSERT_TRUE(waitUntil([&] { return client.root->currentRoute() == QStringLiteral("/home"); }, 5s));
    ASSERT_NE(webViews.last(), nullptr);
    FakeWebView& web = *webViews.last();
    const auto settingsScripts = [&](const char* page) {
        return web.scriptsContaining(QStringLiteral("App.openSettingsPage('%1')").arg(QLatin1String(page)))
            .size();
    };
    // The home screen takes links; the focus hands it the command line's, yet the page is
    // still the boot page.
    ASSERT_TRUE(waitUntil([&] { return !web.loads.isEmpty(); }));
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Focus);
    ASSERT_TRUE(waitUntil(
        [&] { return client.linkHost->heldLinks().isEmpty() && !QFile::exists(DesktopDeepLink::_path()); }));
    EXPECT_EQ(settingsScripts("general") + settingsScripts("notifications"), 0);

    web.finishPage(server.origin() + QStringLiteral("/api/auth/shell/webview-boot"));
    ASSERT_TRUE(
        waitUntil([&] { return !web.scriptsContaining(QStringLiteral("webview-session")).isEmpty(); }));
    web.finishPage(server.origin() + QStringLiteral("/app"));
    ASSERT_TRUE(
        waitUntil([&] { return settingsScripts("general") > 0 && settingsScripts("notifications") > 0; }));
    Q_EMIT client.windowManager.windowEvent(WindowEvent::Focus);
    web.finishPage(server.origin() + QStringLiteral("/app")); // a reload
    const auto fixUps = [&] {
        return web.scriptsContaining(QStringLiteral("varno-desktop-shell-css")).size();
    };
    ASSERT_TRUE(waitUntil([&] { return fixUps() == 2; }));
    EXPECT_EQ(settingsScripts("general"), 1);
    EXPECT_EQ(settingsScripts("notifications"), 1);
    EXPECT_FALSE(QFile::exists(DesktopDeepLink::_path()));
}

// The tray comes after the link listener: a later start is answered while the tray is
// still being set up.
TEST_F(StartUpTest, ALaterStartNeverWaitsForTheTray) {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    SingleInstance instance;
    ASSERT_TRUE(instance.claim());
    client.instance = &instance;
    FakeTray tray;
    tray.hangIcon = true;
    Platform::instance().tray = &tray;

    startup::run(&client, {});
    EXPECT_EQ(await(SingleInstance::forward({QStringLiteral("varno://settings")}, 3s)),
              SingleInstance::Forwarded::Taken);
    tray.release();
    EXPECT_TRUE(waitUntil([&] { return client.root && client.root->currentRoute() == QStringLiteral("/login"); }));
    Platform::instance().tray = nullptr;
}

// A start at log-in: no window and no web view, but the session, the cache sync and the
// reminders as in any start; the web view (and the hand-off) comes when the user opens
// the window.
TEST_F(StartUpTest, AStartAtLogInRemindsWithoutAWindowOrAWebViewUntilTheUserOpensIt) {
    FakeWebViewFactory webViews;
    Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 55, 30)));
    platform.credentials.values["jwt_token"] = "tok";
    server.on("GET", "/api/user/access", Response::json(200, {{"hasAccess", true}}));
    server.on("GET", "/api/tasks",
              Response::json(200, {{"tasks", Json::array({{{"id", 7},
                                                           {"title", "Call Ada"},
                                                           {"startTime", "10:00"},
                                                           {"scheduledDate", "2026-03-01"}}})}}));
    server.on("GET", "/api/gcal/events", Response::json(200, {{"events", Json::array()}}));

    startup::run(&client, {QStringLiteral("--background")});
    ASSERT_TRUE(waitUntil([&] { return client.root && client.root->currentRoute() == QStringLiteral("/home"); },
                          std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return notifier.titles.contains(QStringLiteral("Tache a venir")); }));
    EXPECT_FALSE(client.window.isVisible());
    EXPECT_TRUE(HiddenStart::instance().active());
    EXPECT_EQ(webViews.created(), 0);

    // Opened from the tray, a notification or a later start.
    AppCommands::instance().showWindow();
    ASSERT_TRUE(waitUntil([&] { return client.window.isVisible(); }));
    EXPECT_FALSE(HiddenStart::instance().active());
    ASSERT_TRUE(waitUntil([&] { return webViews.created() == 1; }));
    // The hand-off runs as in a start with the window shown.
    EXPECT_TRUE(waitUntil([&] {
        const QList<QUrl>& loads = webViews.last()->loads;
        return !loads.isEmpty() && loads.first().path() == QStringLiteral("/api/auth/shell/webview-boot");
    }));
}

} // namespace
