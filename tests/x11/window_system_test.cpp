// The main window under a real X server and window manager: placement, moving and
// resizing by the pointer, maximising, full screen, and the placement kept for the next
// start. The pointer is driven through the X server (xdotool), as a user's would be.

#include "app/varno_desktop_window.h"
#include "app/window_placement.h"
#include "app/varno_main_window.h"
#include "platform/platform.h"
#include "platform/qt/settings_preferences.h"
#include "platform/ui/qt_window_manager.h"
#include "support/await.h"
#include "widgets/frameless_resize_grips.h"
#include "widgets/varno_caption_buttons.h"
#include "widgets/varno_desktop_frame.h"
#include "widgets/varno_title_bar.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Runs one xdotool command to completion and fails the test on a non-zero exit; being an ASSERT
// inside a helper, that failure returns only from this helper while the calling test carries on.
// The 60 ms spin gives the X server and window manager time to act before the next step.
void pointer(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(u' ').toStdString();
    spin(std::chrono::milliseconds(60));
}

// Moves to an absolute screen position, so callers pass global coordinates from mapToGlobal.
void moveTo(QPoint at) {
    pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// Press at `from`, move by `delta`, release. The first movement (one pixel, or `nudge`
// where a move starts only past the drag distance) starts the window system's move or
// resize, which then follows the pointer from there.
void drag(QPoint from, QPoint delta, int nudge = 1) {
    // Each axis of the first movement points the same way as delta, or stays put where that
    // component is zero: for delta (0, 400) the nudge is (0, 1).
    const auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    const QPoint first(sign(delta.x()) * nudge, sign(delta.y()) * nudge);
    moveTo(from);
    pointer({QStringLiteral("mousedown"), QStringLiteral("1")});
    moveTo(from + first);
    // After a nudge past the drag distance the path is measured from where the nudge ended; after
    // a one-pixel nudge it is measured from the press point, so the nudge is absorbed and the
    // pointer ends at from + delta.
    const QPoint start = nudge > 1 ? from + first : from;
    // Four steps, the last landing exactly on start + delta; for delta (-100, -80) the pointer
    // passes a quarter, half and three quarters of the way first.
    for (int step = 1; step <= 4; ++step)
        moveTo(start + delta * step / 4);
    pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
    // The longer wait after release lets the window manager apply the final geometry before the
    // test reads it.
    spin(std::chrono::milliseconds(200));
}

// Within the pixel or two the first movement costs.
bool near(QPoint a, QPoint b) {
    // Manhattan distance of at most 3, room for the pixel or two a nudge can add on each axis.
    return (a - b).manhattanLength() <= 3;
}
bool near(int a, int b) {
    // Single-coordinate form for widths and heights, allowing 2 pixels either way.
    return std::abs(a - b) <= 2;
}

// The client's window as start-up builds it, on preferences that outlive it.
struct ClientWindow {
    // Declared before manager, and members are built in declaration order, so the window exists
    // when manager takes its address.
    VarnoMainWindow window;
    QtWindowManager manager{&window};
    // Owned by the window through the layout, which reparents it in addWidget; kept here only so
    // tests can reach the title bar.
    VarnoDesktopFrame* frame;

    explicit ClientWindow(SettingsPreferences* preferences) {
        // Both are set on the Platform singleton before initVarnoDesktopWindow is awaited, in
        // start-up order; the preferences stay owned by the caller and outlive this window.
        Platform::instance().windowManager = &manager;
        Platform::instance().preferences = preferences;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new VarnoDesktopFrame(new QLabel(QStringLiteral("content")), nullptr);
        layout->addWidget(frame);
        await(initVarnoDesktopWindow());
    }
    // Clears the singleton in the destructor body, which runs before manager and window are
    // destroyed, so Platform does not keep a pointer to a dead manager into the next test.
    ~ClientWindow() {
        Platform::instance().windowManager = nullptr;
        Platform::instance().preferences = nullptr;
    }
    QRect geometry() const { return window.geometry(); }
};

class WindowSystemTest : public ::testing::Test {
protected:
    // A fresh temporary directory per test, since gtest builds a new fixture for each one, so
    // every test starts without saved placement unless it writes one.
    QTemporaryDir dir;
    // Shared by every ClientWindow a test creates, which is how a later window sees what an
    // earlier one stored.
    std::unique_ptr<SettingsPreferences> preferences;
    QRect screen;

    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run through tests/x11/on-desktop";
        preferences = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs.ini")));
        // The available geometry leaves out panels and docks, and it is what a maximised window
        // must fill; full screen is compared against the whole screen geometry instead.
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
};

// The size is awaited first; the centre check then allows 2 pixels between the window's centre and
// the available area's.
TEST_F(WindowSystemTest, OpensCentredFramelessAtItsSize) {
    ClientWindow client(preferences.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
    EXPECT_TRUE(client.window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(client.window.windowTitle(), QStringLiteral("Varno"));
    EXPECT_EQ(client.window.minimumSize(), QSize(880, 640));
    ASSERT_TRUE(waitUntil([&] { return client.geometry().size() == QSize(1100, 900); }));
    EXPECT_LE((client.geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_TRUE(waitUntil([&] { return client.window.isActiveWindow(); }));
}

TEST_F(WindowSystemTest, MovesByTheTitleBarAndResizesFromEdgesAndCorners) {
    ClientWindow client(preferences.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
    ASSERT_TRUE(waitUntil([&] { return client.geometry().size() == QSize(1100, 900); }));
    // Reference for the move: afterwards the top-left should sit 120 left of and 30 above this
    // one, at the same size.
    const QRect start = client.geometry();

    QWidget* area = client.frame->titleBar()->dragArea();
    // Past the platform's drag distance the window follows the pointer.
    drag(area->mapToGlobal(area->rect().center()), QPoint(-120, -30),
         QGuiApplication::styleHints()->startDragDistance() + 2);
    EXPECT_TRUE(waitUntil([&] {
        return near(client.geometry().topLeft(), start.topLeft() + QPoint(-120, -30));
    })) << client.geometry().x()
        << "," << client.geometry().y();
    EXPECT_EQ(client.geometry().size(), start.size());

    const QRect moved = client.geometry();
    QWidget* corner = client.window.resizeGrips()->grip(Qt::BottomEdge | Qt::RightEdge);
    // From 1100x900, dragging the bottom-right corner by (-100, -80) should give about 1000x820,
    // with the top-left left where the move put it.
    drag(corner->mapToGlobal(corner->rect().center()), QPoint(-100, -80));
    EXPECT_TRUE(waitUntil([&] {
        return near(client.geometry().width(), 1000) && near(client.geometry().height(), 820);
    })) << client.geometry().width()
        << "x" << client.geometry().height();
    EXPECT_EQ(client.geometry().topLeft(), moved.topLeft());

    QWidget* left = client.window.resizeGrips()->grip(Qt::LeftEdge);
    const int right = client.geometry().right();
    drag(left->mapToGlobal(left->rect().center()), QPoint(-60, 0));
    // After the corner drag the width is about 1000; pulling the left edge 60 further out should
    // give about 1060, so anything over 1050 counts, leaving room for the nudge. The right edge
    // must not move.
    EXPECT_TRUE(waitUntil([&] { return client.geometry().width() > moved.width() - 100 + 50; }))
        << client.geometry().width();
    EXPECT_EQ(client.geometry().right(), right);

    // Never below the minimum size.
    QWidget* top = client.window.resizeGrips()->grip(Qt::TopEdge);
    // From about 820 high, 400 down would leave 420, below the 640 minimum, so the height must
    // stop at exactly 640.
    drag(top->mapToGlobal(top->rect().center()), QPoint(0, 400));
    EXPECT_TRUE(waitUntil([&] { return client.geometry().height() == 640; })) << client.geometry().height();
}

TEST_F(WindowSystemTest, MaximisesByDoubleClickAndEntersFullScreenWithF11) {
    ClientWindow client(preferences.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
    ASSERT_TRUE(waitUntil([&] { return client.geometry().size() == QSize(1100, 900); }));
    const QRect normal = client.geometry();
    QWidget* area = client.frame->titleBar()->dragArea();
    VarnoTitleBar* bar = client.frame->titleBar();

    moveTo(area->mapToGlobal(area->rect().center()));
    // Two clicks 80 ms apart in one xdotool run, on the title bar's drag area.
    pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    // Maximised means filling the available area exactly, not only reporting the state.
    ASSERT_TRUE(waitUntil([&] { return client.frame->isMaximized() && client.geometry() == screen; }))
        << client.frame->isMaximized() << " " << client.geometry().x() << "," << client.geometry().y() << " "
        << client.geometry().width() << "x" << client.geometry().height() << " screen " << screen.x() << ","
        << screen.y() << " " << screen.width() << "x" << screen.height();
    // While maximised the title bar has 6-pixel side margins and the edge resize grips are hidden;
    // the grips come back on restore, as checked below.
    EXPECT_EQ(bar->sideMargins(), QMargins(6, 0, 6, 0));
    EXPECT_FALSE(client.window.resizeGrips()->grip(Qt::RightEdge)->isVisible());

    moveTo(area->mapToGlobal(area->rect().center())); // the bar moved with the window
    pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    // The second double-click must restore the exact earlier geometry, not only the normal state.
    ASSERT_TRUE(waitUntil([&] { return !client.frame->isMaximized() && client.geometry() == normal; }));
    EXPECT_TRUE(client.window.resizeGrips()->grip(Qt::RightEdge)->isVisible());

    pointer({QStringLiteral("key"), QStringLiteral("F11")});
    ASSERT_TRUE(waitUntil([&] { return client.frame->isFullScreen(); }));
    // Full screen covers the whole screen geometry, panels included, unlike the maximised check
    // above; the second F11 returns to the earlier normal geometry.
    EXPECT_TRUE(waitUntil([&] { return client.geometry() == QGuiApplication::primaryScreen()->geometry(); }));
    pointer({QStringLiteral("key"), QStringLiteral("F11")});
    ASSERT_TRUE(waitUntil([&] { return !client.frame->isFullScreen() && client.geometry() == normal; }));
}

TEST_F(WindowSystemTest, ReopensWhereTheUserLeftIt) {
    QRect left;
    {
        ClientWindow client(preferences.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
        ASSERT_TRUE(waitUntil([&] { return client.geometry().size() == QSize(1100, 900); }));
        // Set directly in place of pointer gestures; the wait below confirms the window manager
        // applied it before the close.
        client.window.setGeometry(120, 40, 960, 700); // as a move and a resize leave it
        ASSERT_TRUE(waitUntil([&] { return client.geometry() == QRect(120, 40, 960, 700); }));
        client.window.close();
        // Read after close, so the value compared at the next start is the geometry as the window
        // left it.
        left = client.geometry();
    }
    // Same preferences object as the closed window, so whatever it stored is what this one
    // restores.
    ClientWindow again(preferences.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again.window));
    EXPECT_TRUE(waitUntil([&] { return again.geometry() == left; }))
        << again.geometry().x() << "," << again.geometry().y() << " " << again.geometry().width() << "x"
        << again.geometry().height();

    // Maximised at the end: maximised at the next start, over the same normal place.
    again.window.showMaximized();
    ASSERT_TRUE(waitUntil([&] { return again.window.isMaximized(); }));
    again.window.close();
    // Reopened maximised, the window must still hold the earlier normal place: showNormal has to
    // return to left, not to a default.
    ClientWindow third(preferences.get());
    EXPECT_TRUE(waitUntil([&] { return third.window.isMaximized() && third.geometry() == screen; }));
    third.window.showNormal();
    EXPECT_TRUE(waitUntil([&] { return third.geometry() == left; }));
}

TEST_F(WindowSystemTest, MaximisedThenFullScreenAtQuitReopensMaximised) {
    {
        ClientWindow client(preferences.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
        // showMaximized and then F11 leave a window that was maximised beneath its full screen;
        // the next start must come up maximised, neither full screen nor at a normal size.
        client.window.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return client.frame->isMaximized() && client.geometry() == screen; }));
        pointer({QStringLiteral("key"), QStringLiteral("F11")});
        ASSERT_TRUE(waitUntil([&] { return client.frame->isFullScreen(); }));
        client.window.close();
    }
    ClientWindow again(preferences.get());
    EXPECT_TRUE(waitUntil([&] { return again.window.isMaximized() && again.geometry() == screen; }))
        << again.geometry().width() << "x" << again.geometry().height();
    // F11 there and back ends maximised too, without a normal window on the way.
    again.window.activateWindow();
    // Waits for activation so the F11 key press, which xdotool sends to the focused window,
    // reaches this one.
    ASSERT_TRUE(waitUntil([&] { return again.window.isActiveWindow(); }));
    pointer({QStringLiteral("key"), QStringLiteral("F11")});
    ASSERT_TRUE(waitUntil([&] { return again.frame->isFullScreen(); }));
    pointer({QStringLiteral("key"), QStringLiteral("F11")});
    // The failure message prints the raw Qt::WindowStates value, so a leftover normal or
    // full-screen state shows in the log.
    EXPECT_TRUE(waitUntil([&] { return !again.frame->isFullScreen() && again.geometry() == screen; }))
        << int(again.window.windowState()) << " " << again.geometry().x() << "," << again.geometry().y() << " "
        << again.geometry().width() << "x" << again.geometry().height();
    // The window manager may report the state a moment after the geometry.
    EXPECT_TRUE(waitUntil([&] { return again.window.isMaximized(); }));
}

TEST_F(WindowSystemTest, RestoredPlacesAreMovedOntoTheScreenOrMaximisedOnThePrimaryOne) {
    // Hanging off the right and bottom edges: moved wholly onto the screen.
    WindowPlacementStore::save(*preferences, QRect(screen.right() - 600, screen.bottom() - 300, 1100, 900), false);
    {
        // The saved rectangle starts about 600 pixels inside the right edge and 300 inside the
        // bottom, yet is 1100x900, so much of it hangs off the screen; the window must come up
        // wholly inside at the same width.
        ClientWindow client(preferences.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
        EXPECT_TRUE(waitUntil([&] { return screen.contains(client.geometry()) && client.geometry().width() == 1100; }))
            << client.geometry().x() << "," << client.geometry().y();
        QWidget* close = client.frame->titleBar()->captionButtons()->closeButton();
        // The close button's centre must be on screen too, so the caption buttons stay reachable
        // after the correction.
        EXPECT_TRUE(screen.contains(close->mapToGlobal(close->rect().center())));
        client.window.hide();
    }
    // Maximised on a screen that is gone: maximised here.
    WindowPlacementStore::save(*preferences, QRect(screen.right() + 2000, 100, 1000, 700), true);
    // The saved place lies 2000 pixels beyond the primary screen's right edge and is marked
    // maximised; the window must open maximised over the primary screen's available area.
    ClientWindow again(preferences.get());
    EXPECT_TRUE(waitUntil([&] { return again.window.isMaximized() && again.geometry() == screen; }))
        << again.geometry().x() << "," << again.geometry().y() << " " << again.geometry().width() << "x"
        << again.geometry().height();
}

TEST_F(WindowSystemTest, AJitteryDoubleClickOnTheTitleBarMaximisesWithoutMoving) {
    ClientWindow client(preferences.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client.window));
    ASSERT_TRUE(waitUntil([&] { return client.geometry().size() == QSize(1100, 900); }));
    const QRect normal = client.geometry();
    QWidget* area = client.frame->titleBar()->dragArea();
    // Centre of the drag area in global coordinates, used for the press and as the base of the
    // jittered point.
    const QPoint at = area->mapToGlobal(area->rect().center());
    moveTo(at);
    // One xdotool run for the whole gesture: started one step at a time, the programs
    // alone can take longer than the double-click interval on a busy machine.
    const QPoint jitter = at + QPoint(2, 1); // a hand is never quite still
    // The first press moves by (2, 1) before release, and the second click follows 80 ms after
    // that release, all inside one xdotool process.
    pointer({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.05"),
             QStringLiteral("mousemove"), QString::number(jitter.x()), QString::number(jitter.y()),
             QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("mouseup"), QStringLiteral("1"),
             QStringLiteral("sleep"), QStringLiteral("0.08"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return client.frame->isMaximized() && client.geometry() == screen; }))
        << client.geometry().x() << "," << client.geometry().y();
    client.window.showNormal();
    // Returning to exactly the starting geometry shows the small movement during the first click
    // did not move the window.
    EXPECT_TRUE(waitUntil([&] { return client.geometry() == normal; }));
}

} // namespace
