#include "core/clock.h"
#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webengine_controller.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/stand_in_web.h"
#include "support/test_http_server.h"
#include "webapp/navigation_policy.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWidget>

#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// SetUp gives the view this string, and the cookie test reads it back from navigator.userAgent, so
// a change here changes both the setting and the expectation.
const QString userAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                   "Gecko) VarnoDesktop/1.0 Chrome/131.0.0.0 Safari/537.36");

// A web view set up as the home screen sets it up, on the real stand-in service.
class WebViewPolicyTest : public ::testing::Test {
protected:
    // The order matters: the service must be up and the temporary directory valid before the
    // environment is built from the service origin and data path, and the view is created only
    // after that.
    void SetUp() override {
        ASSERT_TRUE(m_service.ok());
        ASSERT_TRUE(m_data.isValid());
        m_env = std::make_unique<StandInEnvironment>(m_service.origin(), m_data.path());

        // The view appends to m_finished the addresses whose loads finish; the tests wait on that
        // list to know when a navigation is done.
        m_view = createPolicyWebView(&m_finished);
        ASSERT_TRUE(m_view);
        WebViewController* view = m_view.get();
        view->setBackgroundColor(QColor::fromRgba(0xFFF4F5F7));
        // Each string the channel delivers is appended to m_messages, and the tests compare that
        // list exactly, so both its length and its order count.
        view->channels().addJavaScriptChannel(QStringLiteral("VarnoShell"),
                                              [this](const QString& m) { m_messages << m; });
        view->setUserAgent(userAgent);
        // An empty handler: resource errors are neither recorded nor turned into test failures.
        view->setWebResourceErrorHandler([](const QString&) {});
    }

    // The view is destroyed before the environment, the reverse of the order SetUp built them in.
    void TearDown() override {
        Clock::reset();
        m_view.reset();
        m_env.reset();
    }

    QString url(const QString& path) const { return m_service.origin() + path; }

    // Loads `address` and waits until the page and its script are there.
    bool open(const QString& address) {
        // Succeeds only if the load finishes and the page script has defined window.App. A page
        // whose script never sets App therefore fails here, not later in the test body.
        return openAndWait(*m_view, m_finished, address) &&
               waitUntil([&] { return js(QStringLiteral("typeof window.App === 'object'")).toBool(); });
    }

    QVariant js(const QString& script) { return runScript(*m_view, script); }
    void click(const QString& selector) { clickElement(*m_view, selector); }
    // A button on top of the page that runs `onclick` when the user clicks it.
    void addButton(const QString& onclick) {
        // The button sits fixed at 10,10 with a high z-index, so a real click on #test-button
        // lands on it above the page. Its id never changes, so a test that adds a second button
        // removes the first before clicking.
        js(QStringLiteral("var b = document.createElement('button'); b.id = 'test-button'; b.style = "
                          "'position:fixed;left:10px;top:10px;width:120px;height:40px;z-index:99999'; "
                          "b.onclick = function () { %1 }; document.body.appendChild(b);")
               .arg(onclick));
    }
    // Outside opens are limited in time: each step gets a second of its own.
    void nextSecond() { Clock::setNow(Clock::now().addSecs(2)); }

    // SetUp asserts that the process started; its origin feeds both url() and the environment.
    DevServiceProcess m_service;
    QTemporaryDir m_data;
    FakePlatform m_platform;
    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<WebViewController> m_view;
    QStringList m_messages;
    QStringList m_finished;
};

TEST_F(WebViewPolicyTest, MarketingLinkLandsOnTheApplication) {
    // The pricing link is expected to end up on the application itself. The view must finish /app,
    // must never finish /pricing, and must hand nothing to the browser.
    ASSERT_TRUE(open(url(QStringLiteral("/app/onboarding"))));
    js(QStringLiteral("document.getElementById('link-pricing').click()"));
    ASSERT_TRUE(waitUntil([&] { return m_finished.contains(url(QStringLiteral("/app"))); },
                          std::chrono::seconds(20)));
    EXPECT_EQ(m_view->currentUrl(), url(QStringLiteral("/app")));
    EXPECT_FALSE(m_finished.contains(url(QStringLiteral("/pricing"))));
    EXPECT_TRUE(m_platform.urlLauncher.opened.isEmpty());
}

TEST_F(WebViewPolicyTest, OutsideAndPaymentLinksGoToTheBrowserAndTheViewStays) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // Pinning the clock to the present gives the limit on outside opens a fixed base. Each
    // nextSecond then adds two seconds, for example T, T+2s, T+4s, so every later open falls in a
    // second of its own.
    Clock::setNow(QDateTime::currentDateTime());
    js(QStringLiteral("document.getElementById('link-outside').click()"));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 1; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[0], QUrl(QStringLiteral("https://example.org/")));

    // A new-window link and window.open take the same road, when the user clicked.
    nextSecond();
    click(QStringLiteral("#link-upgrade"));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 2; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[1], QUrl(QStringLiteral("https://buy.stripe.com/test_varno")));
    nextSecond();
    // This open runs from script with no click. The wait below asks for three entries and expects
    // the x address at index 2, so this y address must never reach the launcher.
    js(QStringLiteral("window.open('https://checkout.stripe.com/c/pay/y', '_blank')")); // no click
    addButton(QStringLiteral("window.open('https://checkout.stripe.com/c/pay/x', '_blank')"));
    click(QStringLiteral("#test-button"));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 3; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[2], QUrl(QStringLiteral("https://checkout.stripe.com/c/pay/x")));

    // A new window for a page of the application opens in this view.
    js(QStringLiteral("document.getElementById('test-button').remove()"));
    // The first button was removed just above, so this one is the only #test-button the click can
    // hit.
    addButton(QStringLiteral("window.open('/app/onboarding', '_blank')"));
    click(QStringLiteral("#test-button"));
    ASSERT_TRUE(waitUntil([&] { return m_finished.contains(url(QStringLiteral("/app/onboarding"))); },
                          std::chrono::seconds(20)));

    nextSecond();
    // A mailto address goes neither to the launcher, whose count stays at 3, nor into the view,
    // which is still on the page it loaded last.
    js(QStringLiteral("location.href = 'mailto:hello@varno.app'"));
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(m_platform.urlLauncher.opened.size(), 3);
    EXPECT_EQ(m_view->currentUrl(), url(QStringLiteral("/app/onboarding")));
}

TEST_F(WebViewPolicyTest, TheServiceHostOnAnotherPortIsAnOutsideAddress) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // The second server runs on the same host but another port, so it is another origin.
    TestHttpServer other;
    other.on("GET", "/app", TestHttpServer::Response::raw(200, "text/html", "<p>not the service</p>"));
    const QString target = other.origin() + QStringLiteral("/app");
    js(QStringLiteral("location.href = '%1'").arg(target));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 1; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[0], QUrl(target));
    spin(std::chrono::milliseconds(300));
    // An empty request list shows that the view never fetched the other server; it only passed the
    // address to the browser.
    EXPECT_TRUE(other.requests().isEmpty());
    EXPECT_EQ(m_view->currentUrl(), url(QStringLiteral("/app")));
}

TEST_F(WebViewPolicyTest, ABlankNewWindowNeverReplacesTheApplication) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // Both forms of a blank window are tried. Afterwards the view is still on /app and window.App
    // still exists, so the page was neither replaced nor reloaded.
    js(QStringLiteral("window.open('about:blank'); window.open();"));
    spin(std::chrono::milliseconds(600));
    EXPECT_EQ(m_view->currentUrl(), url(QStringLiteral("/app")));
    EXPECT_EQ(js(QStringLiteral("typeof window.App")).toString(), QStringLiteral("object"));

    // The address a script gives the blank window goes through the policy like a link.
    addButton(QStringLiteral("var w = window.open(''); w.location.href = 'https://example.org/report';"));
    click(QStringLiteral("#test-button"));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 1; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[0], QUrl(QStringLiteral("https://example.org/report")));
    EXPECT_EQ(m_view->currentUrl(), url(QStringLiteral("/app")));
}

TEST_F(WebViewPolicyTest, ShellMessagesCountOnlyFromTheServiceAndOnlyAsText) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // The object and the number are posted before the sign-out click. The final list holds a
    // single "logout", so neither of these non-text posts was counted.
    js(QStringLiteral("VarnoShell.postMessage({action: 'logout'}); VarnoShell.postMessage(7);"));
    js(QStringLiteral("document.getElementById('sign-out').click()"));
    ASSERT_TRUE(waitUntil([&] { return !m_messages.isEmpty(); }));
    // The pause after the first message leaves time for any late deliveries to arrive before the
    // list is compared.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("logout")});

    // Same host, other port: another origin, whose messages are dropped.
    TestHttpServer other;
    other.on("GET", "/app/other",
             TestHttpServer::Response::raw(200, "text/html", R"(<!DOCTYPE html><html><body>
<script>window.early = typeof VarnoShell; window.VarnoShell && VarnoShell.postMessage('logout');</script></body></html>)"));
    // The policy keeps the view off other origins; let this one through to see that the
    // channel still ignores it.
    m_view->setNavigationDelegate([](const QString&) { return NavigationDecision::Navigate; });
    // The count is taken before the load, so the wait below sees the next finished load rather
    // than one that happened earlier.
    const qsizetype before = m_finished.size();
    await(m_view->loadRequest(QUrl(other.origin() + QStringLiteral("/app/other"))));
    ASSERT_TRUE(waitUntil([&] { return m_finished.size() > before; }, std::chrono::seconds(20)));
    // This is an ASSERT, not an EXPECT: if the view were still on the service, the checks that
    // follow would read the wrong page.
    ASSERT_EQ(m_view->currentUrl(), other.origin() + QStringLiteral("/app/other"));
    // The channel is not even there for it.
    EXPECT_EQ(js(QStringLiteral("window.early")).toString(), QStringLiteral("undefined"));
    // The guard keeps the script from throwing when the channel is absent. The 800 ms pause gives
    // any stray message time to arrive before the list is checked.
    js(QStringLiteral("window.VarnoShell && VarnoShell.postMessage('desktop-update')"));
    spin(std::chrono::milliseconds(800));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("logout")});

    // Back on the service, messages arrive again.
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    js(QStringLiteral("VarnoShell.postMessage('desktop-update')"));
    ASSERT_TRUE(waitUntil([&] { return m_messages.size() == 2; }));
    EXPECT_EQ(m_messages.last(), QStringLiteral("desktop-update"));
}

TEST_F(WebViewPolicyTest, CookiesCanBeSetForTheServiceAndCleared) {
    QList<QNetworkCookie> stored;
    auto* engine = dynamic_cast<WebEngineController*>(m_view.get());
    ASSERT_TRUE(engine);
    // The handler is connected before any cookie is set, so every cookieAdded emission is captured
    // in stored.
    QObject::connect(engine->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                     [&](const QNetworkCookie& c) { stored << c; });
    // The value contains %2B, and document.cookie must show it exactly as written, not decoded.
    await(m_view->cookies().setCookie(QStringLiteral("qv_probe"), QStringLiteral("a%2Bb"),
                                      QUrl(Config::serviceOrigin()), QStringLiteral("/")));
    // This cookie is set for an https address, and it is the only one the loop below expects to be
    // secure.
    await(m_view->cookies().setCookie(QStringLiteral("qv_secure"), QStringLiteral("1"),
                                      QUrl(QStringLiteral("https://varno.test")), QStringLiteral("/")));
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    EXPECT_TRUE(js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("qv_probe=a%2Bb")));

    // Host-only in the real store (no domain cookie for subdomains); secure on https only.
    ASSERT_TRUE(waitUntil([&] { return stored.size() >= 2; }));
    for (const QNetworkCookie& c : stored) {
        SCOPED_TRACE(c.name().toStdString());
        // A leading dot would mark a domain cookie that subdomains also receive; host-only cookies
        // have none.
        EXPECT_FALSE(c.domain().startsWith(QLatin1Char('.')));
        EXPECT_EQ(c.isSecure(), c.name() == "qv_secure");
    }
    EXPECT_EQ(js(QStringLiteral("navigator.userAgent")).toString(), userAgent);

    await(m_view->cookies().clearCookies());
    ASSERT_TRUE(waitUntil([&] {
        return !js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("qv_probe"));
    }));
    // An empty cookie name must make the awaited call throw VarnoError.
    EXPECT_THROW(await(m_view->cookies().setCookie(QString(), QStringLiteral("x"),
                                                   QUrl(Config::serviceOrigin()), QStringLiteral("/"))),
                 VarnoError);
}

TEST_F(WebViewPolicyTest, SignedInApplicationListsTodaysTasksWithTheirTimes) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // Signs in through the service API and stores the returned session in localStorage under the
    // key the application reads.
    js(QStringLiteral(R"JS(
        fetch('/api/auth/login', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                  body: JSON.stringify({email: 'demo@varno.test', password: 'demo1234'})})
          .then(function (r) { return r.json(); })
          .then(function (j) {
            localStorage.setItem('quorvantile_session', JSON.stringify(
                {userId: j.user.id, user: j.user, token: j.token, loginAt: new Date().toISOString()}));
            window.__signedIn = true;
          });)JS"));
    ASSERT_TRUE(waitUntil([&] { return js(QStringLiteral("window.__signedIn === true")).toBool(); }));
    // The page is reopened so that the application reads the stored session when it loads.
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    ASSERT_TRUE(waitUntil(
        [&] { return js(QStringLiteral("document.querySelectorAll('#task-list li').length")).toInt() > 0; }));
    const QVariantList times = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#task-"
                                                 "list li .time'), function (e) { return e.textContent; })"))
                                   .toList();
    EXPECT_FALSE(times.isEmpty()) << "no task shows a time";
    // Each time must be either two digits, a colon and two digits, or a single dash.
    for (const QVariant& time : times)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$|^—$")).match(time.toString()).hasMatch())
            << time.toString().toStdString();
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('task-error').hidden")).toBool());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('user-name').textContent")).toString(),
              QStringLiteral("Demo"));
    ASSERT_TRUE(waitUntil([&] {
        return js(QStringLiteral("document.querySelectorAll('#event-list li').length")).toInt() > 0;
    }));
}

TEST_F(WebViewPolicyTest, TheApplicationHonoursItsContract) {
    ASSERT_TRUE(open(url(QStringLiteral("/app"))));
    // Before any storage is set, the signed-out view is visible.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('view-signed-out').hidden")).toBool(), false);

    // A signed-in session, language and fresh sign-up as the client leaves them.
    js(QStringLiteral(
        "localStorage.setItem('quorvantile_session', JSON.stringify({userId: '1', user: {id: '1', "
        "email: 'demo@varno.test', username: 'Demo', role: 'user'}, token: 'none', loginAt: "
        "'2026-01-01T00:00:00.000Z'})); localStorage.setItem('qv_lang', 'fr'); "
        "sessionStorage.setItem('qv_fresh_signup', '1');"));
    // Onboarding is loaded after the storage is set, so it starts from the stored session,
    // language and sign-up flag.
    ASSERT_TRUE(open(url(QStringLiteral("/app/onboarding"))));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('user-name').textContent")).toString(),
              QStringLiteral("Demo"));
    EXPECT_EQ(js(QStringLiteral("document.documentElement.lang")).toString(), QStringLiteral("fr"));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('view-onboarding').hidden")).toBool());
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('fresh-signup').hidden")).toBool());
    EXPECT_TRUE(
        js(QStringLiteral("!!document.querySelector('.sidebar-footer .sidebar-bottom-bar')")).toBool());

    js(QStringLiteral("App.openSettingsPage('notifications')"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('settings-page').dataset.page")).toString(),
              QStringLiteral("notifications"));
    // The method is called twice and the counter must read 2, so each call counts and repeated
    // calls are not merged into one.
    js(QStringLiteral("App._nativeShellResyncOnResume(); App._nativeShellResyncOnResume();"));
    EXPECT_EQ(js(QStringLiteral("window.__varnoResyncCount")).toInt(), 2);
    js(QStringLiteral("document.getElementById('sidebar-toggle').click()"));
    EXPECT_TRUE(
        js(QStringLiteral("document.querySelector('.sidebar--mini .sidebar-footer') !== null")).toBool());
    js(QStringLiteral("document.documentElement.setAttribute('data-theme', 'dark')"));
    // After the theme attribute changes to dark, the body's computed background must be the
    // expected dark color.
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(18, 20, 26)"));
}

} // namespace
