/*
 * Tests the desktop window's start sequence and the saving and restoring of its placement. The
 * start tests put a recording fake in place of the platform's window manager and count calls on
 * the window-chrome method channel. They then check the order of window calls, the options passed,
 * and how a failing or silent step ends the start. The placement tests load saved rectangles
 * through `WindowPlacementStore` against fixed screen lists. They also drive a real widget with
 * `WindowPlacementKeeper` and `QtWindowManager` to check when, and in what state, the placement is
 * saved.
 */
#include "app/varno_desktop_window.h"
#include "app/window_placement.h"
#include "platform/ui/qt_window_manager.h"
#include "platform/method_channel.h"
#include "services/desktop_chrome_theme.h"
#include "support/await.h"
#include "support/fake_window_manager.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using testing_support::await;
using testing_support::TimeMark;
using testing_support::waitUntil;

namespace {

class DesktopWindowStartTest : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeWindowManager windowSystem;
    // Counts calls the start makes on the window-chrome channel, which shows whether the caption
    // sync ran; the failure test resets it for each case.
    int captionSyncs = 0;

    void SetUp() override {
        // Each test points the platform at the fake. `TearDown` clears the pointer and removes the
        // handler, so no later test sees a dead fake or a stale handler.
        Platform::instance().windowManager = &windowSystem;
        MethodChannels::instance().setHandler(QStringLiteral("varno/window_chrome"),
                                              [this](QString, QVariant) -> QCoro::Task<QVariant> {
                                                  ++captionSyncs;
                                                  co_return QVariant();
                                              });
    }
    void TearDown() override {
        Platform::instance().windowManager = nullptr;
        MethodChannels::instance().removeHandler(QStringLiteral("varno/window_chrome"));
    }
};

TEST_F(DesktopWindowStartTest, SetsTheWindowUpThenShowsAndFocusesIt) {
    await(initVarnoDesktopWindow());
    // Expected order: initialise, wait until ready to show, style and title the title bar, then
    // show and focus, with the caption sync called exactly once.
    EXPECT_EQ(windowSystem.actions(), (QStringList{"ensureInitialized", "waitUntilReadyToShow",
                                                   "setTitleBarStyle", "setTitle", "show", "focus"}));
    EXPECT_EQ(captionSyncs, 1);
    ASSERT_TRUE(windowSystem.options);
    const WindowOptions& o = *windowSystem.options;
    EXPECT_EQ(o.size, QSize(1100, 900));
    EXPECT_TRUE(o.center);
    EXPECT_EQ(o.minimumSize, QSize(880, 640));
    EXPECT_EQ(o.backgroundArgb, 0xFFFFFFFFu);
    EXPECT_EQ(o.title, QStringLiteral("Varno"));
    EXPECT_TRUE(o.titleBarHidden);
    EXPECT_FALSE(o.placement); // nothing saved yet
}

TEST_F(DesktopWindowStartTest, FirstFailureEndsTheLastStepSilently) {
    struct Case {
        const char* failing;
        QStringList expected;
        int syncs;
    };
    const QStringList prefix{"ensureInitialized", "waitUntilReadyToShow"};
    // Per the cases, a failure in either of the first two steps is passed over and the start runs
    // on to focus. A failure in the title-bar style or the title ends the start there, with no
    // caption sync. A failure in show ends it before focus but after the sync, so the sync sits
    // between setting the title and showing.
    const Case cases[] = {
        // Failures before the last step are passed over.
        {"ensureInitialized", prefix + QStringList{"setTitleBarStyle", "setTitle", "show", "focus"}, 1},
        {"waitUntilReadyToShow", prefix + QStringList{"setTitleBarStyle", "setTitle", "show", "focus"}, 1},
        {"setTitleBarStyle", prefix + QStringList{"setTitleBarStyle"}, 0},
        {"setTitle", prefix + QStringList{"setTitleBarStyle", "setTitle"}, 0},
        {"show", prefix + QStringList{"setTitleBarStyle", "setTitle", "show"}, 1},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so the fake's record, its failing step and the counter are
        // reset by hand each time.
        windowSystem.calls.clear();
        windowSystem.failing = QStringList{QString::fromLatin1(c.failing)};
        captionSyncs = 0;
        await(initVarnoDesktopWindow());
        EXPECT_EQ(windowSystem.actions(), c.expected) << c.failing;
        EXPECT_EQ(captionSyncs, c.syncs) << c.failing;
    }
}

// A window system that never finishes setting up holds the start for the stage's limit
// (5 s, scaled down here), then the start goes on to the end.
TEST_F(DesktopWindowStartTest, ASilentWindowSystemDoesNotHoldStartUp) {
    // Scales every duration to 1% while in scope, so the 5 s initialise limit becomes 50 ms.
    const Duration::Scale quick(0.01);
    windowSystem.silent << QStringLiteral("ensureInitialized");
    // Marks 90% of the scaled limit, 45 ms. The start must take at least that long, which shows it
    // waited for the limit rather than giving up at once.
    const TimeMark shorter(DesktopWindowStart::initializeTimeout.get() * 9 / 10);
    // The 20 s bound is only the await's own limit, far above the scaled wait; it catches a start
    // that never ends.
    await(initVarnoDesktopWindow(), std::chrono::seconds(20));
    EXPECT_TRUE(shorter.passed());
    EXPECT_EQ(windowSystem.actions().last(), QStringLiteral("focus"));
    // `value()` ignores the active scale, so these unscaled checks hold even with `quick` alive.
    EXPECT_EQ(DesktopWindowStart::initializeTimeout.value(), std::chrono::seconds(5));
    EXPECT_EQ(DesktopWindowStart::readyTimeout.value(), std::chrono::seconds(8));
}

TEST_F(DesktopWindowStartTest, OpensWhereTheUserLeftIt) {
    // Saves a maximised 1000 by 700 window at 50, 60 in the fake preferences before the start
    // reads them.
    WindowPlacementStore::save(platform.preferences, QRect(50, 60, 1000, 700), true);
    await(initVarnoDesktopWindow());
    ASSERT_TRUE(windowSystem.options);
    ASSERT_TRUE(windowSystem.options->placement);
    // As the store fits it onto the screens there are.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // The expected rectangle comes from the store's own load against the machine's real screens
    // and the 880 by 640 minimum, so the test holds on any display layout; only the top edge, 60,
    // is checked directly.
    EXPECT_EQ(windowSystem.options->placement,
              WindowPlacementStore::load(platform.preferences, screens, QSize(880, 640))->normal);
    EXPECT_EQ(windowSystem.options->placement->top(), 60);
    EXPECT_TRUE(windowSystem.options->maximized);
}

TEST(WindowPlacementTest, RestoresOnlyOntoAConnectedScreen) {
    // Two screens side by side: the first spans x 0 to 1920 and y 0 to 1040, the second x 1920 to
    // 3200 and y 0 to 1000.
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1000)};
    const QSize minimum(880, 640);
    struct Case {
        const char* name;
        QVariantMap saved;
        std::optional<QRect> expected;
        bool maximized;
        bool any;
    };
    const auto rect = [](int x, int y, int w, int h, QVariant maximized = QVariant()) {
        QVariantMap m{{"desktop_window_x", x},
                      {"desktop_window_y", y},
                      {"desktop_window_width", w},
                      {"desktop_window_height", h}};
        if (maximized.isValid())
            m.insert("desktop_window_maximized", maximized);
        return m;
    };
    // Worked numbers: y 600 plus height 700 ends at 1300, past 1040, so the window moves up to
    // 340. x 2500 plus width 900 ends at 3400, past 3200, so it moves to 2300 and its height 1200
    // shrinks to 1000. x -500 moves to 0, and 300 by 200 grows to the minimum. A window on no
    // screen, or with too little title bar showing, gives no rectangle, but a saved maximised flag
    // still yields a placement.
    const Case cases[] = {
        {"nothing saved", {}, std::nullopt, false, false},
        {"on the first screen", rect(100, 80, 1000, 700), QRect(100, 80, 1000, 700), false, true},
        {"on the second screen", rect(2000, 50, 900, 650), QRect(2000, 50, 900, 650), false, true},
        {"maximised", rect(100, 80, 1000, 700, true), QRect(100, 80, 1000, 700), true, true},
        {"on a screen now gone", rect(3400, 100, 1000, 700), std::nullopt, false, false},
        {"gone but maximised", rect(3400, 100, 1000, 700, true), std::nullopt, true, true},
        {"title bar above every screen", rect(100, -300, 1000, 700), std::nullopt, false, false},
        {"only a sliver of title bar showing", rect(-950, 100, 1000, 700), std::nullopt, false, false},
        {"partly off screen but grabbable", rect(-500, 100, 1000, 700), QRect(0, 100, 1000, 700), false, true},
        {"hanging off the bottom", rect(100, 600, 1000, 700), QRect(100, 340, 1000, 700), false, true},
        {"larger than its screen", rect(2000, 0, 1500, 1200), QRect(1920, 0, 1280, 1000), false, true},
        {"shrunk and moved back onto its screen", rect(2500, 0, 900, 1200), QRect(2300, 0, 900, 1000), false,
         true},
        {"smaller than the minimum", rect(100, 80, 300, 200), QRect(100, 80, 880, 640), false, true},
        {"not numbers",
         QVariantMap{{"desktop_window_x", "left"},
                     {"desktop_window_y", 0},
                     {"desktop_window_width", 900},
                     {"desktop_window_height", 700}},
         std::nullopt, false, false},
        {"empty rectangle", rect(100, 80, 0, 700), std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        // A fresh preferences object per case, so no saved key leaks into the next case.
        FakePreferences preferences;
        preferences.values = c.saved;
        const auto placement = WindowPlacementStore::load(preferences, screens, minimum);
        EXPECT_EQ(placement.has_value(), c.any) << c.name;
        if (!placement)
            continue;
        EXPECT_EQ(placement->normal, c.expected) << c.name;
        EXPECT_EQ(placement->maximized, c.maximized) << c.name;
    }
}

TEST(WindowPlacementTest, KeeperSavesWhenTheWindowSettlesAndWhenItCloses) {
    FakePlatform platform;
    // Keeps the application alive when the widget closes, because the test closes the window and
    // shows it again.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    WindowPlacementKeeper keeper(&window);
    window.setGeometry(10, 20, 900, 700); // before it is shown: not the user's doing
    // A geometry change before the window is shown does not start the settle timer.
    EXPECT_FALSE(keeper.settleTimer()->isActive());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setGeometry(30, 40, 950, 720);
    // A change after showing starts the 400 ms settle timer, so a drag is saved once after it
    // stops rather than at each step.
    EXPECT_TRUE(keeper.settleTimer()->isActive());
    EXPECT_EQ(keeper.settleTimer()->interval(), 400);
    // Closing saves at once, without waiting for the timer: the last geometry, with maximised
    // false.
    window.close();
    EXPECT_EQ(platform.preferences.values.value("desktop_window_width"), QVariant(950));
    EXPECT_EQ(platform.preferences.values.value("desktop_window_x"), QVariant(30));
    EXPECT_EQ(platform.preferences.values.value("desktop_window_maximized"), QVariant(false));

    // A store that cannot be written costs only the placement.
    platform.preferences.failWrites = true;
    window.show();
    // With writes failing, saving must return without crashing; reaching the end of the test is
    // the check.
    keeper.saveNow();
}

// Full screen is left and remembered as the state before it, however it was entered.
TEST(WindowPlacementTest, FullScreenKeepsAndReturnsToTheStateBeforeIt) {
    FakePlatform platform;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    WindowPlacementKeeper keeper(&window);
    QtWindowManager manager(&window);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    await(manager.maximize());
    ASSERT_TRUE(waitUntil([&] { return window.isMaximized(); }));

    // F11 there and back asks the window system for full screen alone: the maximised
    // state stays underneath, so no state on the way is a normal window.
    QList<Qt::WindowStates> seen;
    // Records the window state at each window event the manager emits during the full-screen round
    // trip.
    QObject::connect(&manager, &WindowManager::windowEvent, &manager, [&] { seen << window.windowState(); });
    await(manager.setFullScreen(true));
    ASSERT_TRUE(window.isFullScreen());
    EXPECT_FALSE(await(manager.isMaximized())); // the frame draws full screen, not maximised
    await(manager.setFullScreen(false));
    EXPECT_TRUE(window.isMaximized() && !window.isFullScreen());
    ASSERT_FALSE(seen.isEmpty());
    // Every recorded state keeps the maximised bit, so no intermediate state could be saved as a
    // normal window.
    for (const Qt::WindowStates state : seen)
        EXPECT_TRUE(state & Qt::WindowMaximized) << int(state);

    // Maximise, F11, quit: the next start opens maximised.
    await(manager.setFullScreen(true));
    ASSERT_TRUE(window.isFullScreen());
    window.close();
    // Closing while in full screen saves the state underneath it, which is maximised.
    EXPECT_EQ(platform.preferences.values.value("desktop_window_maximized"), QVariant(true));

    // Full screen entered by the window manager, left by F11: maximised again.
    window.show();
    window.setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(waitUntil([&] { return window.isMaximized(); }));
    window.setWindowState(Qt::WindowFullScreen);
    // Leaving through the manager a full screen that the window system entered still returns to
    // maximised.
    await(manager.setFullScreen(false));
    EXPECT_TRUE(waitUntil([&] { return window.isMaximized() && !window.isFullScreen(); }));

    // From a normal window, back to normal and saved so.
    window.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitUntil([&] { return !window.isMaximized(); }));
    await(manager.setFullScreen(true));
    // Saving while in full screen entered from a normal window records maximised as false.
    keeper.saveNow();
    EXPECT_EQ(platform.preferences.values.value("desktop_window_maximized"), QVariant(false));
    await(manager.setFullScreen(false));
    EXPECT_FALSE(window.isMaximized());
}

TEST(WindowPlacementTest, MaximisedWithItsScreenGoneOpensMaximisedOnThePrimaryScreen) {
    FakePlatform platform;
    // What the store answers when the saved rectangle's screen is gone.
    QWidget window;
    QtWindowManager manager(&window);
    WindowOptions options;
    options.maximized = true;
    // Options with maximised set and no placement, which is what the store gives for a maximised
    // window whose screen is gone; the window is expected to open maximised on the primary screen.
    await(manager.waitUntilReadyToShow(options));
    await(manager.show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(waitUntil([&] { return window.isMaximized(); }));
    EXPECT_EQ(window.screen(), QGuiApplication::primaryScreen());
    window.hide();
}

} // namespace
