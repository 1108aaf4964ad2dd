// The comforts around the web view on the home screen: zoom, find, shortcuts, page
// permissions and notifications, and recovery from a lost page.

#include "support/home_screen_harness.h"
#include "webapp/find_bar.h"
#include "webapp/page_permissions.h"
#include "webapp/render_recovery.h"
#include "webapp/web_comforts.h"
#include "webapp/zoom_controller.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

using Feature = WebPermissions::PageFeature;

// Two zoomIn calls take 100 to 125, and each change is written under desktop_web_zoom and applied
// to the page as percent / 100. step(20) stops at 200 and step(-20) at 67. Two wheel notches from
// 67 land on 80.
TEST(Zoom, StepsStopAtBothEndsAndSurviveARestart) {
    // The platform outlives the block, so the stored 80 is still there when the first view and
    // controller are destroyed, which stands for a restart.
    FakePlatform platform;
    {
        FakeWebPageTools view;
        ZoomController zoom(view);
        EXPECT_EQ(zoom.percent(), 100);
        EXPECT_DOUBLE_EQ(view.log().zoomFactor, 1.0);
        zoom.zoomIn();
        zoom.zoomIn();
        EXPECT_EQ(zoom.percent(), 125);
        EXPECT_DOUBLE_EQ(view.log().zoomFactor, 1.25);
        EXPECT_EQ(platform.preferences.values.value("desktop_web_zoom").toInt(), 125);
        zoom.step(20);
        EXPECT_EQ(zoom.percent(), 200);
        zoom.step(-20);
        EXPECT_EQ(zoom.percent(), 67);
        // Ctrl+wheel over the page.
        Q_EMIT view.zoomWheel(2);
        EXPECT_EQ(zoom.percent(), 80);
    }
    FakeWebPageTools next;
    // A new controller reads the stored 80 and applies the factor 0.8 as soon as it is built.
    ZoomController restarted(next);
    EXPECT_EQ(restarted.percent(), 80);
    EXPECT_DOUBLE_EQ(next.log().zoomFactor, 0.8);
    // reset removes the key rather than storing 100.
    restarted.reset();
    EXPECT_FALSE(platform.preferences.values.contains("desktop_web_zoom"));
}

TEST(Zoom, AStoredValueOffTheStepsOrAFailingStoreIsHarmless) {
    FakePlatform platform;
    // A stored 333 lies above the top step and loads as 200. A value that is not a number loads as
    // 100.
    platform.preferences.values.insert("desktop_web_zoom", 333);
    FakeWebPageTools view;
    ZoomController zoom(view);
    EXPECT_EQ(zoom.percent(), 200);
    platform.preferences.values.insert("desktop_web_zoom", "big");
    // A second controller on the same fake view reads the stored value as it stands at that
    // moment.
    EXPECT_EQ(ZoomController(view).percent(), 100);

    // Even with every write failing, zoomOut still moves 200 to 175 and applies 1.75 to the page.
    platform.preferences.failWrites = true;
    zoom.zoomOut();
    EXPECT_EQ(zoom.percent(), 175);
    EXPECT_DOUBLE_EQ(view.log().zoomFactor, 1.75);
}

TEST(PagePermissions, OnlyTheServiceMayShowNotificationsAndNothingElseIsGranted) {
    ServiceOriginOverride origin("https://varno.app");
    struct Case {
        const char* origin;
        Feature feature;
        bool granted;
    };
    const std::vector<Case> cases{
        {"https://varno.app", Feature::Notifications, true},
        {"https://www.varno.app", Feature::Notifications, true},
        {"http://varno.app", Feature::Notifications, false},
        {"https://varno.app:8443", Feature::Notifications, false},
        {"https://evil.example", Feature::Notifications, false},
        {"https://accounts.google.com", Feature::Notifications, false},
        {"https://varno.app", Feature::Camera, false},
        {"https://varno.app", Feature::Microphone, false},
        {"https://varno.app", Feature::Location, false},
        {"https://varno.app", Feature::ScreenCapture, false},
        {"https://varno.app", Feature::PointerLock, false},
    };
    for (const Case& c : cases) {
        // The trace labels any failure with the origin and the feature's numeric value.
        SCOPED_TRACE(std::string(c.origin) + " " + std::to_string(int(c.feature)));
        EXPECT_EQ(allowPageFeature(QUrl(QString::fromLatin1(c.origin)), c.feature), c.granted);
    }
}

// SetUp installs a presenter that records each title and body it is asked to show, then signs in,
// opens the home screen and waits until the host window is active, because the keyboard tests need
// focus. TearDown removes the presenter so that no later test appends into a destroyed fixture.
struct ComfortsOnHome : ::testing::Test {
    HomeScreenHarness h;
    QList<std::pair<QString, QString>> shown;
    HomeScreen* home = nullptr;

    void SetUp() override {
        PageNotifications::setPresenter([this](const QString& title, const QString& body) {
            shown.append({title, body});
        });
        h.signIn();
        home = h.openHome();
        h.host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&h.host));
    }
    void TearDown() override { PageNotifications::setPresenter(nullptr); }

    // home is set only by SetUp, so both accessors are valid only inside a test body.
    WebComforts& comforts() const { return *home->webApp().comforts(); }
    FakeWebViewController& view() const { return *h.web().controller; }
};

TEST_F(ComfortsOnHome, TheViewIsSetUpForSpellingPermissionsAndNotifications) {
    EXPECT_EQ(h.web().spellCheckLanguage, QStringLiteral("en-US"));
    const QUrl service(h.service.origin());
    // Permission questions go through the controller's permissions object. Only the service origin
    // may show notifications.
    EXPECT_TRUE(view().permissions().askPermission(service, Feature::Notifications));
    EXPECT_FALSE(view().permissions().askPermission(service, Feature::Camera));
    EXPECT_FALSE(view().permissions().askPermission(QUrl("https://example.org"), Feature::Notifications));

    // The page hears "shown" only for what reached the desktop.
    EXPECT_TRUE(view().permissions().notify({service, "Standup", "In 5 minutes"}));
    EXPECT_FALSE(view().permissions().notify({QUrl("https://example.org"), "Win a prize", "Click here"}));
    EXPECT_EQ(shown, (QList<std::pair<QString, QString>>{{"Standup", "In 5 minutes"}}));
}

TEST_F(ComfortsOnHome, KeyboardShortcutsZoomFindReloadAndPrint) {
    h.reachApp();
    QWidget* page = h.web().controller->widget();
    ASSERT_TRUE(page->isVisible());
    // Focus on the page widget lets the key clicks reach the shortcuts.
    page->setFocus();
    // Ctrl+= and Ctrl++ both zoom in, 100 to 110 to 125. Ctrl+- goes back one step to 110, and
    // Ctrl+0 returns to 100.
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(comforts().zoom().percent(), 125);
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(comforts().zoom().percent(), 110);
    QTest::keyClick(page, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(comforts().zoom().percent(), 100);

    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R and F5 both reload. The count is polled because the reloads are not checked to have
    // landed synchronously, while the print count is read at once.
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return h.web().reloads == 2; }));

    QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(h.web().prints, 1);

    // Ctrl+F must show the find bar with its field focused, so typing goes straight into the
    // search.
    QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(comforts().findBar().isVisible());
    EXPECT_TRUE(comforts().findBar().field()->hasFocus());
}

TEST_F(ComfortsOnHome, TheFindBarCountsMatchesAndSteps) {
    h.reachApp();
    // The fake reports 5 matches for "plan", current match 2 when searching forward and 1 when
    // searching backward. Any other text yields an empty result, which the bar shows as "No
    // matches".
    h.web().findResult = [](const QString& text, bool backward) {
        if (text != QStringLiteral("plan"))
            return WebPageTools::FindResult{};
        return WebPageTools::FindResult{5, backward ? 1 : 2};
    };
    FindBar& bar = comforts().findBar();
    bar.open();
    // Typing searches forward, Shift+Return searches backward and F3 forward again. Each count is
    // polled until the page's answer is shown.
    QTest::keyClicks(bar.field(), "plan");
    ASSERT_TRUE(waitUntil([&] { return bar.countText() == QStringLiteral("2 of 5"); }));
    EXPECT_EQ(h.web().searches.last(), std::make_pair(QStringLiteral("plan"), false));

    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return bar.countText() == QStringLiteral("1 of 5"); }));
    EXPECT_EQ(h.web().searches.last(), std::make_pair(QStringLiteral("plan"), true));
    QTest::keyClick(bar.field(), Qt::Key_F3);
    ASSERT_TRUE(waitUntil([&] { return bar.countText() == QStringLiteral("2 of 5"); }));

    // The X makes the text "planx", which the fake does not match.
    QTest::keyClick(bar.field(), Qt::Key_X);
    ASSERT_TRUE(waitUntil([&] { return bar.countText() == QStringLiteral("No matches"); }));

    // Escape closes the bar and clears the highlight in the page.
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    // Closing the bar sends one more search, with empty text.
    ASSERT_TRUE(waitUntil([&] { return h.web().searches.last().first.isEmpty(); }));
}

TEST_F(ComfortsOnHome, ALostPageShowsTheLoadFailedPanelAndTryAgainRecovers) {
    h.reachApp();
    // The recovery watches the page once the app is reached. After renderProcessGone it stops
    // watching, the load-failed panel shows and the app counts as not ready.
    EXPECT_TRUE(comforts().recovery().watching());
    Q_EMIT view().renderProcess().renderProcessGone();
    EXPECT_TRUE(home->loadFailedPanel()->isVisible());
    EXPECT_FALSE(home->webApp().appReady());
    EXPECT_FALSE(comforts().recovery().watching());

    // The load count is saved so that the retry must add exactly one load, and that load must be
    // the boot URL.
    const qsizetype loads = h.web().loads.size();
    home->retryButton()->click();
    EXPECT_TRUE(home->loadingOverlay()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return h.web().loads.size() == loads + 1; }));
    EXPECT_EQ(h.web().loads.last().toString(), h.bootUrl());
    // Reaching the app again hides the panel, shows the content layer and resumes watching.
    h.reachApp();
    EXPECT_FALSE(home->loadFailedPanel()->isVisible());
    EXPECT_TRUE(home->contentLayer()->isVisible());
    EXPECT_TRUE(comforts().recovery().watching());
}

TEST_F(ComfortsOnHome, APageThatStopsAnsweringIsEndedOnceAndShowsThePanel) {
    h.reachApp();
    RenderRecovery& recovery = comforts().recovery();
    // A heartbeat every 10 s sends a ping, and a 30 s deadline waits for its answer. The private
    // _ping and _onDeadline are called directly, so the test need not wait for those intervals.
    EXPECT_EQ(recovery.heartbeat()->interval(), 10000);
    EXPECT_EQ(recovery.deadline()->interval(), 30000);
    QSignalSpy lost(&recovery, &RenderRecovery::lost);

    // An answered ping is no news.
    recovery._ping();
    EXPECT_TRUE(recovery.deadline()->isActive());
    // The fake answers the ping, which stops the deadline. A deadline forced after that answer
    // must report no loss.
    ASSERT_TRUE(waitUntil([&] { return !recovery.deadline()->isActive(); }));
    recovery._onDeadline();
    EXPECT_EQ(lost.size(), 0);

    // No answer before the deadline: the process is ended, its end is the one loss told,
    // and the late answer changes nothing.
    recovery._ping();
    recovery._onDeadline();
    // The 50 ms spin gives the late answer and the ended process's signals time to arrive before
    // the counts are read.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(h.web().terminations, 1);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_TRUE(home->loadFailedPanel()->isVisible());
}

TEST_F(ComfortsOnHome, APageWaitingOnItsDialogOrAlreadyReplacedIsNotEnded) {
    h.reachApp();
    RenderRecovery& recovery = comforts().recovery();
    QSignalSpy lost(&recovery, &RenderRecovery::lost);

    // A dialog of the page is open: no answer is expected until the user closes it.
    h.web().waitingForUser = true;
    recovery._ping();
    recovery._onDeadline();
    EXPECT_EQ(h.web().terminations, 0);
    EXPECT_TRUE(recovery.watching());
    h.web().waitingForUser = false;

    // The process asked went away and another renders the page: that one is not ended.
    recovery._ping();
    // Between the ping and the deadline the current render process id is moved off the one that
    // was asked, so the deadline must spare the new process.
    const qint64 asked = h.web().renderProcess;
    h.web().renderProcess = asked + 100;
    recovery._onDeadline();
    EXPECT_EQ(h.web().terminations, 0);
    EXPECT_TRUE(recovery.watching());
    EXPECT_EQ(lost.size(), 0);

    // The one asked still there and silent: ended.
    recovery._ping();
    recovery._onDeadline();
    EXPECT_EQ(h.web().terminations, 1);
    EXPECT_EQ(lost.size(), 1);
}

} // namespace
