// The signed-in road end to end: native sign-in against the stand-in service, the
// hand-off into the real web engine, the application page, and the sign-out from it.

#include "app/varno_app.h"
#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/stand_in_home.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"
#include "webapp/web_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

const QString demoEmail = QStringLiteral("demo@varno.test");
const QString demoPassword = QStringLiteral("demo1234");

class WebSessionTest : public StandInHomeTest {
protected:
    // The client's data folder inside the temporary data. The wipe flag and the WebView2 profile
    // folder live here.
    QString dataDir() const { return m_data.path() + QStringLiteral("/Varno"); }

    // Opens "/home" and waits until the application page is ready.
    bool openApp(const QString& path = QStringLiteral("/app")) {
        // Only the route changes here. The home screen builds the view and hands over the session
        // by itself.
        m_app->replaceRoute(QStringLiteral("/home"));
        return waitUntil(
            [&] {
                HomeScreen* screen = home();
                // The page must be ready and at exactly the expected path. A sign-in that lands on
                // "/app/onboarding" fails the default "/app" unless that path is passed in.
                return screen && screen->webApp().appReady() && screen->webApp().controller() &&
                       QUrl(screen->webApp().controller()->currentUrl()).path() == path;
            },
            std::chrono::seconds(30));
    }

    // Waits up to ten seconds for the script's result. A timed-out result converts to empty text
    // or false for the helpers below.
    QVariant eval(const QString& script) const {
        return await(home()->webApp().controller()->runJavaScriptReturningResult(script),
                     std::chrono::seconds(10));
    }
    QString text(const QString& script) const { return eval(script).toString(); }
    // Polls because some text is filled in by the page's own scripts after the ready signal.
    bool pageHas(const QString& script, const QString& expected) const {
        return waitUntil([&] { return text(script) == expected; }, std::chrono::seconds(10));
    }

};

TEST_F(WebSessionTest, PasswordSignInOpensTheSignedInApplication) {
    const Json result = await(m_session.login(demoEmail, demoPassword));
    ASSERT_EQ(result.value("success", false), true) << result.dump();
    ASSERT_TRUE(openApp());
    // The name appears only after the page has used the handed-over session.
    EXPECT_TRUE(
        pageHas(QStringLiteral("document.getElementById('user-name').textContent"), QStringLiteral("Demo")));
    EXPECT_EQ(
        eval(QStringLiteral("window.__VARNO_DESKTOP_SHELL === true && window.__VARNO_PLATFORM")).toString(),
        QStringLiteral("desktop"));
    EXPECT_EQ(text(QStringLiteral("window.__VARNO_DESKTOP_VERSION")), QString::fromLatin1(Config::clientVersion));
    ASSERT_TRUE(m_platform.credentials.has(QStringLiteral("jwt_token")));
    // The session the page keeps in localStorage carries the same token that the sign-in left in
    // the credential store.
    EXPECT_EQ(text(QStringLiteral("JSON.parse(localStorage.getItem('quorvantile_session')).token")),
              m_platform.credentials.values[QStringLiteral("jwt_token")]);
    // The desktop shell's stylesheet must have been added to the page.
    EXPECT_TRUE(eval(QStringLiteral("!!document.getElementById('varno-desktop-shell-css')")).toBool());
    EXPECT_FALSE(home()->loadingOverlay()->isVisible());
}

TEST_F(WebSessionTest, ProfileTextRoundTripsExactlyThroughLocalStorage) {
    // The name holds a single quote, a backslash, a newline, double quotes and a closing script
    // tag. Each of these breaks text pasted into a script without escaping.
    const QString username = QStringLiteral("O'Brien \\ back\nslash \"quoted\" </script>");
    const Json result = await(m_session.registerAccount(QStringLiteral("obrien@varno.test"), username,
                                                        QStringLiteral("password123")));
    ASSERT_EQ(result.value("success", false), true) << result.dump();
    ASSERT_TRUE(openApp(QStringLiteral("/app/onboarding")));
    const QString stored = text(QStringLiteral("localStorage.getItem('quorvantile_session')"));
    const Json record = Json::parse(stored.toStdString());
    EXPECT_EQ(QString::fromStdString(record["user"]["username"].get<std::string>()), username);
    // Exactly the JSON text of the record: re-encoding gives the same text back.
    EXPECT_EQ(QString::fromStdString(record.dump()), stored);
    EXPECT_TRUE(pageHas(QStringLiteral("document.getElementById('user-name').textContent"), username));
}

TEST_F(WebSessionTest, SignUpOpensTheOnboardingMarkedAsFresh) {
    const Json result = await(m_session.registerAccount(
        QStringLiteral("new@varno.test"), QStringLiteral("Newbie"), QStringLiteral("password123")));
    ASSERT_EQ(result.value("success", false), true) << result.dump();
    // The first-run mark is set by signing up and must be used up by the hand-off. The check after
    // the page opens shows it is no longer pending.
    ASSERT_TRUE(m_session.pendingFirstRunOnboarding());
    ASSERT_TRUE(openApp(QStringLiteral("/app/onboarding")));
    // The page receives the fresh-signup mark in sessionStorage as "1" and shows the matching
    // element.
    EXPECT_EQ(text(QStringLiteral("sessionStorage.getItem('qv_fresh_signup')")), QStringLiteral("1"));
    EXPECT_TRUE(eval(QStringLiteral("!document.getElementById('fresh-signup').hidden")).toBool());
    EXPECT_FALSE(m_session.pendingFirstRunOnboarding());
}

TEST_F(WebSessionTest, ServiceThemeReachesThePageAndTheChrome) {
    // Starts from light, so a dark window afterwards can only come from this account's theme.
    DesktopChromeTheme::instance().apply(QStringLiteral("light"));
    const Json result = await(m_session.login(QStringLiteral("dark@varno.test"), demoPassword));
    ASSERT_EQ(result.value("success", false), true) << result.dump();
    ASSERT_TRUE(openApp());
    EXPECT_TRUE(pageHas(QStringLiteral("document.documentElement.getAttribute('data-theme')"),
                        QStringLiteral("dark")));
    EXPECT_EQ(text(QStringLiteral("localStorage.getItem('varno_theme')")), QStringLiteral("dark"));
    EXPECT_TRUE(DesktopChromeTheme::instance().isDark());
}

TEST_F(WebSessionTest, PageSignOutReturnsToLoginAndWipesTheWebView) {
    ASSERT_EQ(await(m_session.login(demoEmail, demoPassword)).value("success", false), true);
    ASSERT_TRUE(openApp());
    // A cookie must exist first, so the empty cookie in the fresh view later shows clearing and
    // not a page that never set one.
    ASSERT_FALSE(text(QStringLiteral("document.cookie")).isEmpty());
    // The trailing true gives the script a value to return. The click's own result is not used.
    eval(QStringLiteral("document.getElementById('sign-out').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return m_app->currentRoute() == QStringLiteral("/login"); },
                          std::chrono::seconds(15)));
    EXPECT_FALSE(m_session.isAuthenticated());
    EXPECT_FALSE(m_platform.credentials.has(QStringLiteral("jwt_token")));
    // Signing out leaves a flag file asking the next start to wipe the web profile.
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/wipe-webview.flag")));
    // Lets the event loop delete the old home screen and its view before a new view opens the same
    // profile.
    spin(std::chrono::milliseconds(100)); // the old screen and its view are deleted

    // A fresh view on the same profile finds no cookie and no page storage.
    std::unique_ptr<WebViewController> view = createVarnoWebViewController();
    QString finished;
    view->setPageFinishedHandler([&finished](const QString& url) { finished = url; });
    // Loads a service page that does not need a session, only to read what the profile still
    // holds.
    await(view->loadRequest(Config::serviceUrl(QStringLiteral("/privacy"))));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(await(view->runJavaScriptReturningResult(QStringLiteral("document.cookie"))).toString(),
              QString());
    EXPECT_EQ(await(view->runJavaScriptReturningResult(QStringLiteral("localStorage.length"))).toInt(), 0);
    view.reset();
    spin(std::chrono::milliseconds(200));

    // The next start removes the profile folder.
    ASSERT_TRUE(QDir(dataDir() + QStringLiteral("/WebView2")).exists());
    // Uses the flag as a start would, removing both the flag file and the profile folder.
    consumeWebViewWipeFlag();
    EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/wipe-webview.flag")));
    EXPECT_FALSE(QDir(dataDir() + QStringLiteral("/WebView2")).exists());
}

// Two accounts in turn in one run: whatever the first account's page stored, of every kind,
// the second account's page does not find.
TEST_F(WebSessionTest, TheNextAccountsPageFindsNothingThePreviousOneStored) {
    ASSERT_EQ(await(m_session.login(demoEmail, demoPassword)).value("success", false), true);
    ASSERT_TRUE(openApp());
    // Stores something of every kind the page can keep: localStorage, sessionStorage, a cookie, an
    // IndexedDB database and a Cache Storage entry. __stored becomes true only after the cache
    // write, which starts after the database transaction completes, so by then all five are
    // written.
    eval(QStringLiteral(R"JS(
        window.__stored = false;
        localStorage.setItem('left-by-first', '1');
        sessionStorage.setItem('left-by-first', '1');
        document.cookie = 'leftByFirst=1; path=/; max-age=3600';
        var opening = indexedDB.open('first-db', 1);
        opening.onupgradeneeded = function () { opening.result.createObjectStore('s'); };
        opening.onsuccess = function () {
            var tx = opening.result.transaction('s', 'readwrite');
            tx.objectStore('s').put('secret', 'k');
            tx.oncomplete = function () {
                caches.open('first-cache')
                    .then(function (c) { return c.put('/first', new Response('secret')); })
                    .then(function () { window.__stored = true; });
            };
        };
        true)JS"));
    ASSERT_TRUE(waitUntil([&] { return eval(QStringLiteral("window.__stored === true")).toBool(); },
                          std::chrono::seconds(10)));

    eval(QStringLiteral("document.getElementById('sign-out').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return m_app->currentRoute() == QStringLiteral("/login"); },
                          std::chrono::seconds(15)));
    // Lets the old screen and its view be deleted before the second account signs in.
    spin(std::chrono::milliseconds(100));
    ASSERT_EQ(await(m_session.login(QStringLiteral("dark@varno.test"), demoPassword)).value("success", false),
              true);
    ASSERT_TRUE(openApp());
    // Gathers all five kinds in one JSON text. Database names and cache keys arrive
    // asynchronously, so the page publishes the result in __probe for polling.
    eval(QStringLiteral(R"JS(
        window.__probe = null;
        Promise.all([indexedDB.databases(), caches.keys()]).then(function (found) {
            window.__probe = JSON.stringify({
                databases: found[0].map(function (d) { return d.name; }),
                caches: found[1],
                local: localStorage.getItem('left-by-first'),
                session: sessionStorage.getItem('left-by-first'),
                cookie: document.cookie.indexOf('leftByFirst') >= 0
            });
        });
        true)JS"));
    QString probe;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Until the promises settle, the global is null and the || '' turns it into empty
            // text, which keeps the poll going.
            probe = text(QStringLiteral("window.__probe || ''"));
            return !probe.isEmpty();
        },
        std::chrono::seconds(10)));
    const Json found = Json::parse(probe.toStdString());
    // Looks for a name in a parsed JSON array.
    const auto holds = [](const Json& list, const char* name) {
        return std::find(list.begin(), list.end(), Json(name)) != list.end();
    };
    EXPECT_FALSE(holds(found["databases"], "first-db")) << probe.toStdString();
    EXPECT_FALSE(holds(found["caches"], "first-cache")) << probe.toStdString();
    EXPECT_TRUE(found["local"].is_null());
    EXPECT_TRUE(found["session"].is_null());
    // Null from both storages and false for the cookie show that the second account's page found
    // none of the first account's values.
    EXPECT_FALSE(found["cookie"].get<bool>());
    // The signed-in page is the second account's.
    EXPECT_TRUE(pageHas(QStringLiteral("document.documentElement.getAttribute('data-theme')"),
                        QStringLiteral("dark")));
}

// Not a pass/fail check: prints how long a sign-in takes to reach a ready application page.
TEST_F(WebSessionTest, TimeFromSignInToReadyApplication) {
    std::vector<qint64> runs;
    // Five full rounds of signing in and reaching a ready application page, each timed from just
    // before the sign-in.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(await(m_session.login(demoEmail, demoPassword)).value("success", false), true);
        ASSERT_TRUE(openApp());
        runs.push_back(clock.elapsed());
        // Going back to the login route drops the home screen, so the next round builds a new one.
        m_app->replaceRoute(QStringLiteral("/login"));
        spin(std::chrono::milliseconds(100));
    }
    std::sort(runs.begin(), runs.end());
    // After sorting five runs, the third one (index 2) is the median, and the first and last give
    // the range.
    std::printf("sign-in to ready application page: median %lld ms (runs %lld..%lld ms)\n",
                static_cast<long long>(runs[2]), static_cast<long long>(runs.front()),
                static_cast<long long>(runs.back()));
}

} // namespace
