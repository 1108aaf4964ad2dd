// The reload keys while the page is lost: the panel's "Try again", not nothing.

#include "support/home_screen_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using testing_support::waitUntil;

namespace {

TEST(LostPageKeys, F5AndCtrlRTryAgainWhileThePanelShows) {
    HomeScreenHarness h;
    h.signIn();
    HomeScreen* home = h.openHome();
    h.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.host));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"F5", Qt::Key_F5, Qt::NoModifier}, Case{"Ctrl+R", Qt::Key_R, Qt::ControlModifier}}) {
        h.reachApp();
        Q_EMIT h.web().controller->renderProcess().renderProcessGone();
        ASSERT_TRUE(home->loadFailedPanel()->isVisible()) << c.name;
        const qsizetype loads = h.web().loads.size();
        QTest::keyClick(home->retryButton(), c.key, c.modifiers);
        EXPECT_TRUE(home->loadingOverlay()->isVisible()) << c.name;
        EXPECT_FALSE(home->loadFailedPanel()->isVisible()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return h.web().loads.size() == loads + 1; })) << c.name;
        EXPECT_EQ(h.web().loads.last().toString(), h.bootUrl()) << c.name;
    }
    // With the page shown, the keys reload it as before, once each.
    h.reachApp();
    const int reloads = h.web().reloads;
    QTest::keyClick(h.web().controller->widget(), Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return h.web().reloads == reloads + 1; }));
}

} // namespace
