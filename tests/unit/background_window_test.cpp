// Closing the window while the user keeps Varno running: the window hides instead of
// closing, the first time with a notification that says how to come back and quit;
// quitting still ends the client. With the option off (the default) a close ends it as
// it always did.

#include "app/background_window.h"
#include "app/varno_main_window.h"
#include "platform/desktop_notifier.h"
#include "platform/ui/qt_window_manager.h"
#include "services/app_commands.h"
#include "services/client_commands.h"
#include "services/desktop_background_options.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_tray_service.h"
#include "services/hidden_start.h"
#include "support/await.h"
#include "support/fake_tray.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QShortcut>
#include <QSignalSpy>

using testing_support::await;
using testing_support::waitUntil;

namespace {

class RecordingNotifier final : public DesktopNotifier {
public:
    QList<std::pair<QString, QString>> shown;
    bool fail = false;

    QCoro::Task<> setUp() override { co_return; }
    QCoro::Task<> show(QString title, QString body) override {
        if (fail)
            throw VarnoError(VarnoError::Kind::Connection, "not shown");
        shown.append({title, body});
        co_return;
    }
};

class BackgroundWindowTest : public ::testing::Test {
protected:
    FakePlatform platform;
    RecordingNotifier notifier;
    VarnoMainWindow window;
    QtWindowManager manager{&window};
    BackgroundWindow background{&window};
    QList<int> exits;

    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        Platform::instance().desktopNotifier = &notifier;
        Platform::instance().windowManager = &manager;
        Platform::instance().exitProcess = [this](int code) { exits << code; };
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override {
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
    void keepRunning() { ASSERT_TRUE(DesktopBackgroundOptions::instance().setKeepRunning(true)); }
};

TEST_F(BackgroundWindowTest, ByDefaultClosingTheWindowEndsTheClientAsBefore) {
    EXPECT_FALSE(DesktopBackgroundOptions::instance().keepRunning());
    EXPECT_FALSE(DesktopBackgroundOptions::instance().startAtLogin());
    QSignalSpy hidden(&background, &BackgroundWindow::hidden);
    EXPECT_TRUE(window.close()); // accepted: the last window closes and the client ends
    EXPECT_TRUE(hidden.isEmpty());
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(BackgroundWindowTest, KeptRunningAClosedWindowHidesAndTellsSoOnce) {
    keepRunning();
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_keep_running")), QVariant(true));
    const QRect place = window.geometry();

    EXPECT_FALSE(window.close()); // refused: the client goes on
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
    EXPECT_EQ(notifier.shown[0].first, QStringLiteral("Varno keeps running"));
    // No tray here: the way back is starting Varno again.
    EXPECT_TRUE(notifier.shown[0].second.contains(QStringLiteral("Start Varno again")));

    // A click on the notification brings the window back where it was.
    await(AppCommands::instance().showWindow());
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.geometry(), place);

    // Told once, for good.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    QTest::qWait(50);
    EXPECT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_background_notice_shown")), QVariant(true));
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(BackgroundWindowTest, TheNoticeNamesTheTrayWhereThereIsOneAndComesAgainWhenItFailed) {
    FakeTray tray;
    Platform::instance().tray = &tray;
    await(DesktopTrayService::instance().init());
    ASSERT_TRUE(DesktopTrayService::instance().ready());
    keepRunning();

    notifier.fail = true;
    EXPECT_FALSE(window.close());
    QTest::qWait(50);
    EXPECT_FALSE(platform.preferences.values.contains(QStringLiteral("desktop_background_notice_shown")));

    notifier.fail = false;
    window.show();
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
    EXPECT_TRUE(notifier.shown[0].second.contains(QStringLiteral("tray icon")));
    Platform::instance().tray = nullptr;
}

TEST_F(BackgroundWindowTest, CtrlQQuitsEvenWhileClosingOnlyHides) {
    keepRunning();
    QShortcut* quit = nullptr;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Q))
            quit = shortcut;
    ASSERT_NE(quit, nullptr);
    Q_EMIT quit->activated();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(notifier.shown.isEmpty()); // quitting is no hide into the background
}

TEST_F(BackgroundWindowTest, TheFirstShowingEndsAHiddenStart) {
    window.hide();
    HiddenStart::instance().begin();
    int ran = 0;
    QObject context;
    HiddenStart::instance().whenShown(&context, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    window.show();
    EXPECT_FALSE(HiddenStart::instance().active());
    EXPECT_EQ(ran, 1);
    window.hide();
    window.show();
    EXPECT_EQ(ran, 1);
    HiddenStart::instance().whenShown(&context, [&] { ++ran; }); // nothing waits now
    EXPECT_EQ(ran, 2);
}

// The two entries of both menus switch the options where they are kept, and show the
// state the system holds: a log-in start the system refused stays off.
TEST_F(BackgroundWindowTest, TheMenuEntriesSwitchTheOptionsWhereTheyAreKept) {
    FakeAutostart autostart;
    Platform::instance().autostart = &autostart;
    const ClientCommands& commands = ClientCommands::client();
    const auto checked = [&](const char* id) {
        for (const MenuEntry& entry : commands.entries(CommandMenu::Tray, QStringLiteral("en"), {}))
            if (entry.id == QLatin1String(id))
                return entry.checked;
        ADD_FAILURE() << id << " is not drawn";
        return false;
    };
    EXPECT_FALSE(checked("keep_running"));
    EXPECT_FALSE(checked("start_at_login"));

    EXPECT_TRUE(await(commands.run(QStringLiteral("keep_running"), CommandMenu::Tray, {})));
    EXPECT_TRUE(DesktopBackgroundOptions::instance().keepRunning());
    EXPECT_TRUE(checked("keep_running"));
    EXPECT_TRUE(await(commands.run(QStringLiteral("start_at_login"), CommandMenu::TitleBar, {})));
    EXPECT_TRUE(autostart.enabled);
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_start_at_login")), QVariant(true));
    EXPECT_TRUE(checked("start_at_login"));

    autostart.failWrites = true;
    EXPECT_TRUE(await(commands.run(QStringLiteral("start_at_login"), CommandMenu::Tray, {})));
    EXPECT_TRUE(checked("start_at_login")); // still on, as the system holds it
    autostart.failWrites = false;
    EXPECT_TRUE(await(commands.run(QStringLiteral("start_at_login"), CommandMenu::Tray, {})));
    EXPECT_FALSE(autostart.enabled);
    EXPECT_FALSE(checked("start_at_login"));
    EXPECT_EQ(platform.preferences.values.value(QStringLiteral("desktop_start_at_login")), QVariant(false));

    // A store that cannot be written leaves "keep running" as it was.
    platform.preferences.failWrites = true;
    EXPECT_TRUE(await(commands.run(QStringLiteral("keep_running"), CommandMenu::TitleBar, {})));
    EXPECT_TRUE(checked("keep_running"));
    Platform::instance().autostart = nullptr;
}

} // namespace
