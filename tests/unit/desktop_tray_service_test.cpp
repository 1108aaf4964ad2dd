/*
 * Tests the tray service with a fake tray and a fake window manager placed in the Platform
 * singleton, and with process exit captured into exits instead of ending the run. init builds the
 * icon and menu once; a left click or a menu choice then becomes window operations or an
 * application quit. One test uses the real QtWindowManager on a minimised QWidget, and one uses
 * the real SystemTrayIcon on a desktop without a notification area.
 */
#include "platform/tray_icon.h"
#include "platform/ui/qt_window_manager.h"
#include "platform/ui/system_tray_icon.h"
#include "services/app_commands.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_tray_service.h"
#include "support/await.h"
#include "support/fake_window_manager.h"
#include "support/fake_tray.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTest>

using testing_support::await;
using testing_support::TimeMark;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

class TrayServiceTest : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeTray tray;
    FakeWindowManager windowSystem;
    QList<int> exits;

    DesktopTrayService& service() { return DesktopTrayService::instance(); }

    void SetUp() override {
        Platform::instance().tray = &tray;
        Platform::instance().windowManager = &windowSystem;
        // Quitting records its exit code here instead of ending the test process.
        Platform::instance().exitProcess = [this](int code) { exits << code; };
    }
    void TearDown() override {
        Platform::instance().tray = nullptr;
        Platform::instance().windowManager = nullptr;
    }
};

TEST_F(TrayServiceTest, ShowsTheIconAndAMenuInTheStartUpLanguage) {
    await(DesktopLocaleService::setLanguage(QStringLiteral("fr")));
    await(service().init());
    EXPECT_TRUE(service().ready());
    EXPECT_EQ(tray.icon, QStringLiteral(":/assets/icons/varno_app_icon.png"));
    EXPECT_FALSE(QIcon(tray.icon).isNull());
    EXPECT_EQ(tray.toolTip, QStringLiteral("Varno"));
    // Open, separator, the checkable keep-running entry, separator, quit.
    ASSERT_EQ(tray.menu.size(), 5);
    EXPECT_EQ(tray.menu[0].id, QStringLiteral("open"));
    EXPECT_EQ(tray.menu[0].label, QStringLiteral("Ouvrir Varno"));
    EXPECT_TRUE(tray.menu[1].separator);
    EXPECT_EQ(tray.menu[2].id, QStringLiteral("keep_running"));
    EXPECT_EQ(tray.menu[2].label, QStringLiteral("Rester actif après la fermeture"));
    EXPECT_TRUE(tray.menu[2].checkable);
    EXPECT_TRUE(tray.menu[3].separator);
    EXPECT_EQ(tray.menu[4].id, QStringLiteral("quit"));
    EXPECT_EQ(tray.menu[4].label, QStringLiteral("Quitter"));

    // A later language change leaves the labels until the next start.
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
    await(service().init());
    // tray.menus counts menu builds; a second init after success builds nothing new.
    EXPECT_EQ(tray.menus, 1);
    EXPECT_EQ(tray.menu[4].label, QStringLiteral("Quitter"));
}

TEST_F(TrayServiceTest, WithoutATrayTheClientRunsOnAndALaterTryListensOnce) {
    tray.failIcon = true;
    // With no icon, init fails quietly: the service is not ready and no menu is drawn.
    await(service().init());
    EXPECT_FALSE(service().ready());
    EXPECT_TRUE(tray.menu.isEmpty());

    tray.failIcon = false;
    await(service().init());
    EXPECT_TRUE(service().ready());
    tray.click();
    EXPECT_TRUE(waitUntil([&] { return windowSystem.actions().size() == 2; }));
    spin();
    // Exactly two actions after spin() show the click listener was attached once, despite two
    // inits.
    EXPECT_EQ(windowSystem.actions(), (QStringList{QStringLiteral("show"), QStringLiteral("focus")}));
}

TEST_F(TrayServiceTest, OpenBringsTheWindowBackAndQuitEndsTheProcess) {
    await(service().init());
    tray.choose(QStringLiteral("open"));
    EXPECT_TRUE(waitUntil([&] { return windowSystem.actions().size() == 2; }));
    EXPECT_EQ(windowSystem.actions(), (QStringList{QStringLiteral("show"), QStringLiteral("focus")}));
    EXPECT_TRUE(exits.isEmpty());

    windowSystem.calls.clear();
    tray.choose(QStringLiteral("quit"));
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    // Quit destroys the window first, then exits with code 0.
    EXPECT_EQ(windowSystem.actions(), QStringList{QStringLiteral("destroy")});
    EXPECT_EQ(exits, QList<int>{0});
}

// A key the tray did not draw is refused: it does not bring the window back.
TEST_F(TrayServiceTest, AnEntryTheTrayDoesNotOfferRunsNothing) {
    await(service().init());
    for (const char* id : {"show", "Open", "", "close", "reload"}) {
        tray.choose(QString::fromLatin1(id));
        // Once two actions arrive, the earlier unknown choice has been handled and added none of
        // its own.
        tray.choose(QStringLiteral("open")); // a sign that the one before was handled
        ASSERT_TRUE(waitUntil([&] { return windowSystem.actions().size() == 2; })) << id;
        EXPECT_EQ(windowSystem.actions(), (QStringList{QStringLiteral("show"), QStringLiteral("focus")}))
            << id;
        windowSystem.calls.clear();
    }
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(TrayServiceTest, QuitEndsTheProcessWhenTheWindowSystemRefusesOrIsSilent) {
    windowSystem.failing << QStringLiteral("destroy");
    // A refused destroy still ends the process with 0.
    await(AppCommands::instance().quit());
    EXPECT_EQ(exits, QList<int>{0});

    windowSystem.failing.clear();
    windowSystem.silent << QStringLiteral("destroy");
    const Duration::Scale quick(0.01); // the 2 s the window system gets
    // The mark is nine tenths of the timeout; passed() then shows that quit waited most of the
    // timeout for the silent window system before exiting.
    const TimeMark shorter(AppCommands::destroyTimeout.get() * 9 / 10);
    await(AppCommands::instance().quit());
    EXPECT_EQ(exits, (QList<int>{0, 0}));
    EXPECT_TRUE(shorter.passed());
}

TEST_F(TrayServiceTest, ALeftClickRestoresAMinimisedWindow) {
    QWidget window;
    QtWindowManager real(&window);
    // The real manager acts on a real minimised QWidget to check a restore on screen.
    Platform::instance().windowManager = &real;
    await(service().init());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window.isMinimized(); }));

    tray.click();
    EXPECT_TRUE(waitUntil([&] { return !window.isMinimized() && window.isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    // Switched back before the local manager is destroyed, so Platform does not keep a pointer to
    // it.
    Platform::instance().windowManager = &windowSystem;
}

// The real tray on a desktop without a notification area.
TEST(SystemTrayIconTest, NoNotificationAreaMeansNoTrayAndNoFailure) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    FakePlatform platform;
    SystemTrayIcon tray;
    Platform::instance().tray = &tray;
    await(DesktopTrayService::instance().init());
    EXPECT_FALSE(DesktopTrayService::instance().ready());
    // Without a notification area the real tray rejects calls with VarnoError, while init above
    // still completes.
    EXPECT_THROW(await(tray.setToolTip(QStringLiteral("Varno"))), VarnoError);
    Platform::instance().tray = nullptr;
}

} // namespace
