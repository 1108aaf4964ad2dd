// Opening the browser: the URL launcher first, then the system's opener with the
// address as one argument; and the QProcess adapter behind the opener.

#include "platform/qt/qprocess_starter.h"
#include "services/desktop_browser_launcher.h"
#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::spin;
using End = ProcessStarter::End;

namespace {

const QUrl startUrl(QStringLiteral("http://127.0.0.1:8787/api/auth/google?dest=shell&loopback=4711"));

TEST(BrowserLauncher, LauncherFirstThenTheOpener) {
    struct Case {
        const char* name;
        bool launcherOpens;
        ProcessStarter::Outcome opener;
        bool expected;
        bool openerRuns;
    };
    const std::vector<Case> cases{
        {"launcher opens", true, {End::Exited, 0}, true, false},
        {"opener ends well", false, {End::Exited, 0}, true, true},
        {"opener fails", false, {End::Exited, 4}, false, true},
        {"opener missing", false, {End::FailedToStart, -1}, false, true},
        {"opener crashes", false, {End::Crashed, -1}, false, true},
        {"opener still running", false, {End::StillRunning, -1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.urlLauncher.opens = c.launcherOpens;
        platform.processStarter.outcome = c.opener;
        EXPECT_EQ(await(DesktopBrowserLauncher::openAuthUrl(startUrl)), c.expected);
        EXPECT_EQ(platform.urlLauncher.opened, QList<QUrl>{startUrl});
        ASSERT_EQ(platform.processStarter.starts.size(), c.openerRuns ? 1 : 0);
        if (c.openerRuns) {
            // The whole address, query and all, is the opener's one argument.
            EXPECT_EQ(platform.processStarter.starts[0].program,
                      DesktopBrowserLauncher::openerCommand(startUrl)[0]);
            EXPECT_EQ(platform.processStarter.starts[0].arguments.last(),
                      startUrl.toString(QUrl::FullyEncoded));
        }
    }
}

TEST(BrowserLauncher, OnlyWebAddressesReachTheOpener) {
    FakePlatform platform;
    platform.urlLauncher.opens = false;
    platform.processStarter.outcome = {End::Exited, 0};
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "varno://settings", "-a http://x/", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(await(DesktopBrowserLauncher::openAuthUrl(QUrl(QString::fromLatin1(address)))));
    }
    EXPECT_TRUE(platform.processStarter.starts.isEmpty());
    // Nor the system's URL launcher, which would hand a file to the desktop.
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());
    platform.urlLauncher.opens = true;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "varno://settings"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(await(DesktopBrowserLauncher::openAuthUrl(QUrl(QString::fromLatin1(address)))));
    }
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());
    platform.urlLauncher.opens = false;

    // Characters a shell would act on stay inside the one argument.
    const QUrl tricky(QStringLiteral("https://varno.app/api/auth/google?dest=shell&x=a b;c|d$(e)"));
    EXPECT_TRUE(await(DesktopBrowserLauncher::openAuthUrl(tricky)));
    ASSERT_EQ(platform.processStarter.starts.size(), 1);
    const QStringList arguments = platform.processStarter.starts[0].arguments;
    EXPECT_FALSE(arguments.last().contains(' '));
    EXPECT_EQ(QUrl(arguments.last()), tricky);
}

TEST(BrowserLauncher, WithoutAnyWayToOpenItAnswersFalse) {
    FakePlatform platform;
    Platform::instance().urlLauncher = nullptr;
    Platform::instance().processStarter = nullptr;
    EXPECT_FALSE(await(DesktopBrowserLauncher::openAuthUrl(startUrl)));
}

TEST(QProcessStarterTest, ReportsHowTheProgramEnded) {
    QProcessStarter starter;
    using namespace std::chrono_literals;
    const auto exited = await(starter.run("sh", {"-c", "exit 3"}, 5s));
    EXPECT_EQ(exited.end, End::Exited);
    EXPECT_EQ(exited.exitCode, 3);

    // Arguments arrive exactly as given: nothing is read by a shell on the way.
    const auto same = await(starter.run("test", {"a b;c&d|$(e)", "=", "a b;c&d|$(e)"}, 5s));
    EXPECT_EQ(same.end, End::Exited);
    EXPECT_EQ(same.exitCode, 0);

    EXPECT_EQ(await(starter.run("/nonexistent/varno-opener", {}, 5s)).end, End::FailedToStart);
    EXPECT_EQ(await(starter.run("sh", {"-c", "kill -SEGV $$"}, 5s)).end, End::Crashed);
    EXPECT_EQ(await(starter.run("sleep", {"0.3"}, 50ms)).end, End::StillRunning);
    spin(600ms); // the program ends on its own and its process object goes with it
}

} // namespace
