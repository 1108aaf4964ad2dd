// Keeping Varno running on a real X server with a window manager (openbox), the client
// built by its own start-up: the window manager's close (Alt+F4) hides the window and
// says so, a click on that notification brings it back where it was (maximised when it
// was), and Ctrl+Q still ends the client. Keys go through the X server (xdotool), as a
// user's would.

#include "app/start_up.h"
#include "app/varno_app.h"
#include "app/window_placement.h"
#include "host/deep_link_host.h"
#include "platform/desktop_notifier.h"
#include "services/hidden_start.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testing_support;

namespace {

// A notification server stand-in whose notifications the test can click.
class ClickableNotifier final : public DesktopNotifier {
public:
    QStringList titles;
    QCoro::Task<> setUp() override { co_return; }
    QCoro::Task<> show(QString title, QString) override {
        titles << title;
        co_return;
    }
    void click() { Q_EMIT activated(); }
};

void keys(const QString& combination) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}), 0);
}

class BackgroundOnDesktopTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    ClickableNotifier notifier;
    RunningClient client;
    QList<int> exits;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through tests/x11/on-desktop";
        QGuiApplication::setQuitOnLastWindowClosed(false);
        Platform::instance().windowManager = &client.windowManager;
        Platform::instance().desktopNotifier = &notifier;
        Platform::instance().exitProcess = [this](int code) { exits << code; };
        platform.preferences.values.insert(QStringLiteral("desktop_keep_running"), true);
        startup::run(&client, {});
        ASSERT_TRUE(waitUntil([&] { return client.root && client.root->currentRoute() == QStringLiteral("/login"); },
                              std::chrono::seconds(10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
        ASSERT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
    }
    void TearDown() override {
        Platform::instance().desktopNotifier = nullptr;
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
    // Closed by the window manager, as Alt+F4 or its close button does.
    void closeByWindowManager() {
        ASSERT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
        keys(QStringLiteral("alt+F4"));
        ASSERT_TRUE(waitUntil([&] { return !client.window.isVisible(); })) << "the window did not hide";
    }
};

TEST_F(BackgroundOnDesktopTest, TheWindowManagersCloseHidesAndTheNotificationBringsItBackWhereItWas) {
    const QPoint moved = client.window.pos() + QPoint(-140, -60);
    client.window.move(moved);
    ASSERT_TRUE(waitUntil([&] { return client.window.pos() == moved; }));
    const QRect place = client.window.geometry();

    closeByWindowManager();
    ASSERT_TRUE(waitUntil([&] { return notifier.titles == QStringList{QStringLiteral("Varno keeps running")}; }));
    EXPECT_TRUE(exits.isEmpty());
    // A user's click comes after the window system has taken the focus away.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));

    notifier.click();
    ASSERT_TRUE(waitUntil([&] { return client.window.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
    EXPECT_TRUE(waitUntil([&] { return client.window.geometry() == place; }))
        << client.window.geometry().x() << "," << client.window.geometry().y() << " instead of " << place.x()
        << "," << place.y();

    // Maximised, it comes back maximised; the notice is not repeated.
    client.window.showMaximized();
    ASSERT_TRUE(waitUntil([&] { return client.window.isMaximized(); }));
    closeByWindowManager();
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
    notifier.click();
    ASSERT_TRUE(waitUntil([&] { return client.window.isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return client.window.isMaximized(); }));
    EXPECT_EQ(notifier.titles.size(), 1);

    // Ctrl+Q quits, the option notwithstanding.
    ASSERT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
}

// A start at log-in on the same desktop: no window until a later start asks for it, and
// then the window the user left maximised comes up maximised. A later start at log-in
// (the session starting its entries again) leaves it hidden.
TEST(HiddenStartOnDesktopTest, ALaterStartShowsTheWindowAsTheUserLeftIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through tests/x11/on-desktop";
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    RunningClient client;
    Platform::instance().windowManager = &client.windowManager;
    WindowPlacementStore::save(platform.preferences, QRect(200, 150, 1000, 700), true);

    startup::run(&client, {QStringLiteral("--background")});
    ASSERT_TRUE(waitUntil([&] { return client.root && client.root->currentRoute() == QStringLiteral("/login"); },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(client.linkHost);
    EXPECT_FALSE(client.window.isVisible());

    client.linkHost->open({QStringLiteral("--background")}); // raises, if at all, before it returns
    EXPECT_FALSE(client.window.isVisible());
    EXPECT_TRUE(HiddenStart::instance().active());

    client.linkHost->open({}, {QString(), QStringLiteral("launcher-9-host-varno-0_TIME0")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
    EXPECT_FALSE(HiddenStart::instance().active());
    EXPECT_TRUE(waitUntil([&] { return client.window.isMaximized(); }));
    EXPECT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

} // namespace
