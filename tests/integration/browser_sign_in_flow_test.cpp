// Browser sign-in as its owning screen drives it, against a real exchange endpoint:
// the start address, both ways back, the guards against a second code, failures,
// reopen, cancel, copy and disposal.

#include "app/varno_app.h"
#include "core/async.h"
#include "core/clock.h"
#include "platform/method_channel.h"
#include "screens/browser_sign_in_flow.h"
#include "screens/browser_wait_panel.h"
#include "screens/varno_screen.h"
#include "services/auth_service.h"
#include "services/browser_sign_in_attempt.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_oauth_loopback.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace testing_support;
using namespace std::chrono_literals;
using Response = TestHttpServer::Response;

namespace {

// The least a screen gives the flow: its loading flag, its banner and its route.
class OwnerScreen : public VarnoScreen {
public:
    // Gives the flow callbacks into this screen: whether it is still mounted, reading and setting
    // the loading flag, setting the banner, going to /home, and the current locale. The flow is
    // parented to the screen, so it is destroyed along with it.
    explicit OwnerScreen(VarnoApp& app)
        : VarnoScreen(app) {
        flow = new BrowserSignInFlow({&app.session(), [this] { return mounted(); },
                                      [this] { return loading; }, [this](bool on) { loading = on; },
                                      [this](std::optional<QString> message) { error = std::move(message); },
                                      [this] { this->app().replaceRoute(QStringLiteral("/home")); },
                                      [] {
                                          return DesktopLocaleService::current();
                                      }},
                                     this);
        resize(800, 700);
    }
    BrowserSignInFlow* flow;
    bool loading = false;
    std::optional<QString> error;
};

// A successful exchange answer: a token and a user whose id is a string.
const Json signedInAnswer{
    {"token", "tok-1"}, {"user", {{"id", "7"}, {"email", "g@varno.test"}}}, {"is_new_account", false}};

// Tries a TCP connection to the loopback port for up to a second. The tests use this to tell
// whether the sign-in listener is still open.
bool refused(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(1000);
    return socket.state() != QAbstractSocket::ConnectedState;
}

// LOCALAPPDATA points at a temporary directory that is deleted with the fixture. The app is built
// on the session, with host as its widget, and network plays the browser.
class BrowserSignInFlowTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer service;
    ServiceOriginOverride origin{service.origin()};
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    QWidget host;
    AuthService session;
    VarnoApp app{session, &host};
    QNetworkAccessManager network;

    // English is set so the panel texts can be compared with English strings. The native deep-link
    // channel is hooked before any screen opens, and /login builds the screen under test.
    void SetUp() override {
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        DesktopDeepLink::listenNative();
        app.setRoutes({
            {QStringLiteral("/login"),
             [](VarnoApp& a) -> QWidget* {
                 return new OwnerScreen(a);
             }},
            {QStringLiteral("/home"),
             [](VarnoApp&) -> QWidget* {
                 return new QWidget;
             }},
        });
        host.resize(800, 700);
        host.show();
    }
    // Leaves the login screen so the flow is disposed, gives that time to finish, then stops the
    // loopback listener so none is left for the next test.
    void TearDown() override {
        app.replaceRoute(QStringLiteral("/home"));
        spin(30ms);
        await(DesktopOAuthLoopback::stop());
    }

    OwnerScreen* open() {
        app.replaceRoute(QStringLiteral("/login"));
        // The existing comment explains the wait; screen() is read only after it, because the
        // route change has to finish first.
        spin(10ms); // the flow takes links once the route change has finished
        return screen();
    }
    OwnerScreen* screen() const { return dynamic_cast<OwnerScreen*>(app.currentScreen()); }
    BrowserSignInFlow* flow() const { return screen()->flow; }
    bool onHome() const { return app.currentRoute() == QStringLiteral("/home"); }

    // Presses the Google button and waits until the browser was asked to open.
    quint16 startGoogle() {
        // Counts the launches before pressing. The port is then read from the newest launch's
        // loopback query item; a missing item gives 0.
        const qsizetype before = platform.urlLauncher.opened.size();
        flow()->_loginWithGoogle();
        EXPECT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() > before; }));
        return QUrlQuery(platform.urlLauncher.opened.last()).queryItemValue("loopback").toUShort();
    }
    // The browser comes back to the loopback listener.
    int callback(quint16 port, const QString& code) {
        // A GET on the listener's /cb path with the code, as the browser's return would send. It
        // yields the HTTP status, or 0 when the reply has none.
        QNetworkReply* reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/cb?code=%2").arg(port).arg(code))));
        EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); })) << "the callback never ended";
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    // The native host delivers a link.
    void linkOpened(const QString& link) {
        await(MethodChannels::instance().invokeMethod(QString::fromLatin1(DesktopDeepLink::channel),
                                                      QStringLiteral("opened"), link));
    }
    // Finds a panel child by object name and reads its text property.
    QString panelText(const char* name) const {
        return flow()->panel()->findChild<QWidget*>(QString::fromLatin1(name))->property("text").toString();
    }
};

TEST_F(BrowserSignInFlowTest, StartAddressHoldsDestThenLoopback) {
    // The start address holds dest=shell first and loopback second. Without a port the loopback
    // item is left out.
    EXPECT_EQ(BrowserSignInFlow::_startUrlFor("google", 4711).toString(QUrl::FullyEncoded),
              service.origin() + "/api/auth/google?dest=shell&loopback=4711");
    EXPECT_EQ(BrowserSignInFlow::_startUrlFor("microsoft", std::nullopt).toString(QUrl::FullyEncoded),
              service.origin() + "/api/auth/microsoft?dest=shell");

    open();
    const quint16 port = startGoogle();
    EXPECT_GT(port, 0);
    EXPECT_EQ(platform.urlLauncher.opened.last().path(), "/api/auth/google");
    EXPECT_TRUE(flow()->awaitingBrowser());
    // Once the browser is open, the button no longer shows loading. The wait panel and a 2-second
    // link poll take over.
    EXPECT_FALSE(flow()->googleLoading());
    EXPECT_TRUE(flow()->panel()->isVisible());
    EXPECT_EQ(panelText("waitingTitle"), "Finish in your browser");
    EXPECT_EQ(panelText("waitingCopy"), "Copy the sign-in link");
    EXPECT_TRUE(flow()->deepLinkPollTimer()->isActive());
    EXPECT_EQ(flow()->deepLinkPollTimer()->interval(), 2000);
    EXPECT_EQ(flow()->pendingProvider(), "google");
}

TEST_F(BrowserSignInFlowTest, CodeOnTheLoopbackSignsInAndClosesEverything) {
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer));
    open();
    const quint16 port = startGoogle();
    // The listener accepts the code with a 200 before the exchange finishes.
    EXPECT_EQ(callback(port, "abc"), 200);
    ASSERT_TRUE(waitUntil([&] { return onHome(); }));
    ASSERT_EQ(service.count("/api/auth/shell/exchange"), 1);
    EXPECT_EQ(service.requestsTo("/api/auth/shell/exchange")[0].json(), Json({{"code", "abc"}}));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_EQ(platform.credentials.values["jwt_token"], "tok-1");
    // After sign-in the listener is closed.
    EXPECT_TRUE(refused(port));
}

TEST_F(BrowserSignInFlowTest, SameCodeByBothPathsIsExchangedOnce) {
    // The exchange answers 300 ms late, so the link with the same code arrives while the first
    // exchange is still running.
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer).after(300));
    open();
    const quint16 port = startGoogle();
    EXPECT_EQ(callback(port, "abc"), 200);
    linkOpened(QStringLiteral("varno://oauth?code=abc"));
    ASSERT_TRUE(waitUntil([&] { return onHome(); }));
    spin(50ms);
    EXPECT_EQ(service.count("/api/auth/shell/exchange"), 1);
}

TEST_F(BrowserSignInFlowTest, LinksWithoutACodeDoNothing) {
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer));
    open();
    startGoogle();
    // Ignored links: no query, an empty code, no code at all, another host, and the form without
    // the double slash.
    for (const char* link : {"varno://oauth", "varno://oauth?code=", "varno://oauth?state=x",
                             "varno://settings?code=abc", "varno:oauth?code=abc"})
        linkOpened(QString::fromLatin1(link));
    spin(50ms);
    EXPECT_EQ(service.count("/api/auth/shell/exchange"), 0);
    // The attempt stays live after the ignored links.
    EXPECT_TRUE(flow()->awaitingBrowser());

    // The host is read without regard to case.
    linkOpened(QStringLiteral("varno://OAUTH?code=upper"));
    EXPECT_TRUE(waitUntil([&] { return onHome(); }));
}

// Without a state value echoed by the service, the only proof that a code belongs to a
// sign-in the user asked for is that this client started one, lately, and it still runs:
// it ends with the screen that started it, with any sign-in or sign-out, and by its age,
// which the panel then tells.
TEST_F(BrowserSignInFlowTest, CodesCountOnlyForALiveAttempt) {
    // Exchanges are refused, so even a case that does exchange stays off /home. The same checks
    // then hold for every case.
    service.on("POST", "/api/auth/shell/exchange", Response::json(400, {{"error", "Invalid or expired code"}}));
    service.on("POST", "/api/auth/login", Response::json(200, {{"token", "tok-p"}, {"user", {{"id", 3}}}}));
    const QDateTime base = QDateTime::currentDateTimeUtc();
    enum class Way { Link, Loopback };
    enum class Setup { None, Live, Cancelled, Expired, LeftAndBack, PasswordSignIn, SignedOut };
    const struct {
        const char* name;
        Setup setup;
        Way way;
        bool exchanged;
        bool tooLate;
    } cases[] = {
        {"no attempt, link", Setup::None, Way::Link, false, false},
        {"live attempt, link", Setup::Live, Way::Link, true, false},
        {"live attempt, loopback", Setup::Live, Way::Loopback, true, false},
        {"after cancel, link", Setup::Cancelled, Way::Link, false, false},
        {"after ten minutes, link", Setup::Expired, Way::Link, false, true},
        {"after ten minutes, loopback", Setup::Expired, Way::Loopback, false, true},
        {"after leaving the screen and coming back, link", Setup::LeftAndBack, Way::Link, false, false},
        {"after a password sign-in, link", Setup::PasswordSignIn, Way::Link, false, false},
        {"after a sign-out, link", Setup::SignedOut, Way::Link, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts at the same fixed time with no attempt in progress.
        Clock::setNow(base);
        BrowserSignInAttempt::end();
        open();
        std::optional<quint16> port;
        if (c.setup != Setup::None)
            port = startGoogle();
        if (c.setup == Setup::Cancelled)
            flow()->_cancelDesktopBrowserOAuth();
        // Ten minutes and one second after the start, just beyond the attempt's lifetime.
        if (c.setup == Setup::Expired)
            Clock::setNow(base.addSecs(10 * 60 + 1));
        if (c.setup == Setup::LeftAndBack) {
            // Away to "/home" another way, then back on a new screen.
            app.replaceRoute(QStringLiteral("/home"));
            spin(30ms);
            open();
        }
        if (c.setup == Setup::PasswordSignIn) {
            await(session.login(QStringLiteral("p@varno.test"), QStringLiteral("pw")));
            ASSERT_TRUE(session.isAuthenticated());
        }
        // Signing out ends the attempt, even though nobody was signed in.
        if (c.setup == Setup::SignedOut)
            await(session.logout());
        const int before = service.count("/api/auth/shell/exchange");
        if (c.way == Way::Link)
            linkOpened(QStringLiteral("varno://oauth?code=foreign"));
        else
            callback(*port, QStringLiteral("foreign"));
        spin(100ms);
        // Only a live attempt reaches the exchange.
        EXPECT_EQ(service.count("/api/auth/shell/exchange") - before, c.exchanged ? 1 : 0);
        EXPECT_FALSE(onHome());
        // Only the late cases mark the flow expired. A missing or ended attempt leaves it
        // unchanged.
        EXPECT_EQ(flow()->expired(), c.tooLate);
        if (c.tooLate) {
            EXPECT_TRUE(flow()->awaitingBrowser());
            EXPECT_EQ(panelText("waitingTitle"),
                      QStringLiteral("The sign-in took too long. Reopen the browser to sign in again."));
        }
        // Signs out the password case so the next case starts signed out.
        if (session.isAuthenticated())
            await(session.logout());
    }
    // Returns the clock to real time for later tests.
    Clock::reset();
}

// A sign-in finished in the browser after the attempt's lifetime: the tab says it took too
// long instead of "Varno is opening", the panel says so at once and the reopen button
// starts a sign-in that works.
TEST_F(BrowserSignInFlowTest, ASignInThatTookTooLongIsToldAndReopenStartsAfresh) {
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer));
    const QDateTime base = QDateTime::currentDateTimeUtc();
    Clock::setNow(base);
    open();
    const quint16 port = startGoogle();
    // Eleven minutes later, past the attempt's lifetime.
    Clock::setNow(base.addSecs(11 * 60));

    // lang=de asks the listener for its page in German; the checks below look for that text.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/cb?code=late&lang=de").arg(port)));
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    const QString page = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    EXPECT_TRUE(page.contains(QStringLiteral("Die Anmeldung hat zu lange gedauert"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Angemeldet")));
    // The page neither reports success nor closes the tab.
    EXPECT_FALSE(page.contains(QStringLiteral("window.close")));

    ASSERT_TRUE(waitUntil([&] { return flow()->expired(); }));
    EXPECT_EQ(service.count("/api/auth/shell/exchange"), 0);
    BrowserWaitPanel* panel = flow()->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panelText("waitingTitle"),
              QStringLiteral("The sign-in took too long. Reopen the browser to sign in again."));
    // Only the reopen button remains: the body text and the copy button are hidden.
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("waitingBody"))->isVisible());
    EXPECT_FALSE(panel->copyButton()->isVisible());
    EXPECT_TRUE(panel->reopenButton()->isVisible());
    EXPECT_TRUE(refused(port)); // nothing of the old attempt is left listening

    // Reopen starts a new attempt, which clears expired and opens a new port that accepts a code.
    QTest::mouseClick(panel->reopenButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 2; }));
    EXPECT_FALSE(flow()->expired());
    EXPECT_EQ(panelText("waitingTitle"), QStringLiteral("Finish in your browser"));
    const quint16 fresh = QUrlQuery(platform.urlLauncher.opened.last()).queryItemValue("loopback").toUShort();
    EXPECT_EQ(callback(fresh, QStringLiteral("fresh")), 200);
    ASSERT_TRUE(waitUntil([&] { return onHome(); }));
    Clock::reset();
}

// The browser launcher and the listener take time; a cancel or a newer attempt in that time
// must not be undone by the older attempt when it resumes.
TEST_F(BrowserSignInFlowTest, CancelAndReopenNeverActOnAStaleAttempt) {
    // The platform's launcher, answering "no" only when released.
    class HeldUrlLauncher final : public UrlLauncher {
    public:
        QTimer release;
        bool hold = true;
        QList<QUrl> opened;
        bool canOpen(const QUrl&) const override { return true; }
        QCoro::Task<bool> open(QUrl url) override {
            opened << url;
            if (!hold)
                co_return true;
            co_await async::afterSignal(&release, &QTimer::timeout);
            co_return false;
        }
        QCoro::Task<bool> openFolder(QString) override { co_return false; }
    };
    HeldUrlLauncher launcher;
    launcher.release.setSingleShot(true);
    // Swaps in the held launcher for this test; the last statement restores the fake one.
    Platform::instance().urlLauncher = &launcher;
    // The fallback opener fails to start. starts records every attempt, so an empty list shows the
    // fallback never ran.
    platform.processStarter.outcome = {ProcessStarter::End::FailedToStart, -1};

    // Cancelled while the launcher's first way waits: the opener program never runs.
    open();
    flow()->_loginWithGoogle();
    ASSERT_TRUE(waitUntil([&] { return launcher.opened.size() == 1; }));
    flow()->_cancelDesktopBrowserOAuth();
    // The release fires after the cancel, delivering the first attempt's late false.
    launcher.release.start(0);
    spin(50ms);
    EXPECT_TRUE(platform.processStarter.starts.isEmpty());
    EXPECT_FALSE(screen()->error.has_value());

    // Superseded: the older attempt's late failure neither runs the opener nor covers the
    // newer attempt, which the browser opened at once.
    flow()->_loginWithGoogle();
    ASSERT_TRUE(waitUntil([&] { return launcher.opened.size() == 2; }));
    // From now on open answers true at once, so the reopened attempt proceeds.
    launcher.hold = false;
    flow()->_reopenDesktopBrowserOAuth();
    ASSERT_TRUE(waitUntil([&] { return launcher.opened.size() == 3; }));
    // Releases the second attempt's held open after the third has already succeeded.
    launcher.release.start(0);
    spin(50ms);
    EXPECT_TRUE(platform.processStarter.starts.isEmpty());
    EXPECT_FALSE(screen()->error.has_value());
    EXPECT_TRUE(flow()->awaitingBrowser());
    const quint16 newest = QUrlQuery(launcher.opened.last()).queryItemValue("loopback").toUShort();
    // The listener belongs to the newest attempt, not to the one that failed late.
    EXPECT_EQ(DesktopOAuthLoopback::port(), std::optional<quint16>(newest));

    // Cancelled while the listener opens: no listener stays open behind a closed panel.
    flow()->_cancelDesktopBrowserOAuth();
    spin(30ms);
    // Starts and cancels with no wait between, so the cancel lands while the listener is still
    // opening. The launch count stays at three: the browser was never asked.
    flow()->_loginWithGoogle();
    flow()->_cancelDesktopBrowserOAuth();
    spin(50ms);
    EXPECT_EQ(DesktopOAuthLoopback::port(), std::nullopt);
    EXPECT_EQ(launcher.opened.size(), 3);
    EXPECT_FALSE(flow()->panel()->isVisible());
    Platform::instance().urlLauncher = &platform.urlLauncher;
}

TEST_F(BrowserSignInFlowTest, RefusedExchangesShowTheirMessage) {
    struct Case {
        const char* name;
        Response answer;
        QString banner;
    };
    // A text or numeric error is shown as text. A missing token, a null user or an unreadable body
    // give sessionNotFound; an empty token gives sessionInvalid.
    const std::vector<Case> cases{
        {"service error", Response::json(400, {{"error", "Invalid or expired code"}}),
         "Invalid or expired code"},
        {"no token", Response::json(200, {{"user", {{"id", "7"}}}}), BrowserSignInFlow::sessionNotFound},
        {"null user", Response::json(200, {{"token", "t"}, {"user", nullptr}}),
         BrowserSignInFlow::sessionNotFound},
        {"error as number", Response::json(500, {{"error", 17}}), "17"},
        {"unreadable", Response::raw(200, "text/html", "<html>"), BrowserSignInFlow::sessionNotFound},
        {"empty token", Response::json(200, {{"token", ""}, {"user", {{"id", "7"}}}}),
         BrowserSignInFlow::sessionInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", "/api/auth/shell/exchange", c.answer);
        open();
        const quint16 port = startGoogle();
        const int before = service.count("/api/auth/shell/exchange");
        callback(port, "abc");
        // Waits until the exchange request has arrived and the loading flag is cleared.
        ASSERT_TRUE(waitUntil(
            [&] { return !screen()->loading && service.count("/api/auth/shell/exchange") > before; }));
        spin(30ms);
        EXPECT_FALSE(onHome());
        EXPECT_EQ(screen()->error, std::optional<QString>(c.banner));
        EXPECT_FALSE(flow()->awaitingBrowser());
        EXPECT_FALSE(flow()->panel()->isVisible());
        // Every case except the empty token keeps waiting for another code.
        if (c.banner != BrowserSignInFlow::sessionInvalid) {
            // The timer and the listener wait on for another try.
            EXPECT_TRUE(flow()->deepLinkPollTimer()->isActive());
            EXPECT_FALSE(refused(port));
        }
    }
}

TEST_F(BrowserSignInFlowTest, AnUnreachableServiceLeavesTheFlowUsable) {
    open();
    startGoogle();
    // Creates and deletes a server to get an origin where nothing listens any more.
    TestHttpServer* gone = new TestHttpServer;
    const QString deadOrigin = gone->origin();
    delete gone;
    {
        ServiceOriginOverride unreachable(deadOrigin);
        linkOpened(QStringLiteral("varno://oauth?code=abc"));
        ASSERT_TRUE(waitUntil([&] { return screen()->error.has_value() && !screen()->loading; }));
        // An unreachable service gives the same message as a missing session.
        EXPECT_EQ(*screen()->error, BrowserSignInFlow::sessionNotFound);
    }

    // The same attempt takes a later code once the service answers again.
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer));
    linkOpened(QStringLiteral("varno://oauth?code=def"));
    EXPECT_TRUE(waitUntil([&] { return onHome(); }));
}

TEST_F(BrowserSignInFlowTest, ReopenClosesTheOldPortFirst) {
    open();
    const quint16 first = startGoogle();
    ASSERT_FALSE(refused(first));
    const qsizetype opened = platform.urlLauncher.opened.size();
    // Reopen, pressed on a live attempt.
    QTest::mouseClick(flow()->panel()->reopenButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == opened + 1; }));
    const quint16 second =
        QUrlQuery(platform.urlLauncher.opened.last()).queryItemValue("loopback").toUShort();
    EXPECT_NE(second, first);
    // The first port is closed and the second is open.
    EXPECT_TRUE(refused(first));
    EXPECT_FALSE(refused(second));
    EXPECT_EQ(platform.urlLauncher.opened.last().path(), "/api/auth/google");
}

TEST_F(BrowserSignInFlowTest, CancelAfterAFailedBrowserShowsWhy) {
    // The launcher refuses and the fallback opener fails, so the banner says the browser could not
    // be opened.
    platform.urlLauncher.opens = false;
    platform.processStarter.outcome = {ProcessStarter::End::FailedToStart, -1};
    open();
    const quint16 port = startGoogle();
    ASSERT_TRUE(waitUntil([&] { return screen()->error.has_value(); }));
    EXPECT_EQ(*screen()->error, "Could not open the browser. Open 127.0.0.1 yourself and try again.");
    // The fallback opener was tried exactly once.
    ASSERT_EQ(platform.processStarter.starts.size(), 1);
    EXPECT_TRUE(flow()->panel()->isVisible());

    // Cancel hides the panel, stops the poll and closes the listener, but the banner stays.
    QTest::mouseClick(flow()->panel()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(flow()->awaitingBrowser());
    EXPECT_FALSE(flow()->panel()->isVisible());
    EXPECT_FALSE(flow()->deepLinkPollTimer()->isActive());
    // Polled, because the listener may take a moment to close.
    EXPECT_TRUE(waitUntil([&] { return refused(port); }));
    EXPECT_EQ(*screen()->error, "Could not open the browser. Open 127.0.0.1 yourself and try again.");
}

TEST_F(BrowserSignInFlowTest, CopyPutsTheStartAddressOnTheClipboard) {
    open();
    startGoogle();
    QTest::mouseClick(flow()->panel()->copyButton(), Qt::LeftButton);
    // The clipboard gets the fully encoded start address, the same one the browser was asked to
    // open.
    EXPECT_EQ(QApplication::clipboard()->text(), flow()->startUrl().toString(QUrl::FullyEncoded));
    EXPECT_EQ(QUrl(QApplication::clipboard()->text()), platform.urlLauncher.opened.last());
    EXPECT_EQ(panelText("waitingCopy"), "Link copied. Paste it into your browser.");
    // A new attempt has a new address.
    QTest::mouseClick(flow()->panel()->reopenButton(), Qt::LeftButton);
    // The copy label resets after a reopen.
    EXPECT_EQ(panelText("waitingCopy"), "Copy the sign-in link");
}

TEST_F(BrowserSignInFlowTest, ParkedAndPolledLinksComplete) {
    service.on("POST", "/api/auth/shell/exchange", Response::json(200, signedInAnswer));
    // A link parked before the screen took links, for a sign-in this run started.
    BrowserSignInAttempt::begin();
    DesktopDeepLink::persist(QStringLiteral("varno://oauth?code=parked"));
    open();
    ASSERT_TRUE(waitUntil([&] { return onHome(); }));
    EXPECT_EQ(service.requestsTo("/api/auth/shell/exchange")[0].json(), Json({{"code", "parked"}}));

    // One that is parked while the browser sign-in waits: the 2-second poll takes it.
    session.logout();
    open();
    startGoogle();
    DesktopDeepLink::persist(QStringLiteral("varno://oauth?code=polled"));
    // Emits the poll timer's timeout at once instead of waiting 2 seconds; the direct connection
    // runs the handler before the call returns.
    QMetaObject::invokeMethod(flow()->deepLinkPollTimer(), "timeout", Qt::DirectConnection);
    ASSERT_TRUE(waitUntil([&] { return onHome(); }));
    EXPECT_EQ(service.requestsTo("/api/auth/shell/exchange").last().json(), Json({{"code", "polled"}}));
}

TEST_F(BrowserSignInFlowTest, DisposalStopsTheTimerAndListenerAndLeavesANewerHandler) {
    open();
    const quint16 port = startGoogle();
    // The guarded pointer goes null when the timer is deleted, which shows the timer went with the
    // flow.
    QPointer<QTimer> timer = flow()->deepLinkPollTimer();
    EXPECT_TRUE(DesktopDeepLink::holdsOnLink(flow()));
    QObject newer;
    // Another owner takes the link handler. Disposing the flow must leave this one in place.
    DesktopDeepLink::setOnLink(&newer, [](const QUrl&) {});
    app.replaceRoute(QStringLiteral("/home"));
    spin(30ms);
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(refused(port));
    EXPECT_TRUE(DesktopDeepLink::holdsOnLink(&newer));
    DesktopDeepLink::clearOnLink(&newer);

    open();
    BrowserSignInFlow* own = flow();
    EXPECT_TRUE(DesktopDeepLink::holdsOnLink(own));
    app.replaceRoute(QStringLiteral("/home"));
    spin(30ms);
    // A flow that still held the handler clears it when disposed, so no handler remains.
    EXPECT_FALSE(DesktopDeepLink::hasOnLink());
}

} // namespace
