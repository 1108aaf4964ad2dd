// The web view's boundary with hostile pages, on the real engine: who reaches the shell
// channel, who opens windows and the browser, who downloads, who shows dialogs and prints.
// The service is a scripted server; another origin plays the stranger.

#include "core/clock.h"
#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webengine_controller.h"
#include "platform/ui/webengine_page.h"
#include "support/await.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/stand_in_web.h"
#include "support/test_http_server.h"
#include "webapp/navigation_policy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

QByteArray html(const QByteArray& body) {
    return "<!DOCTYPE html><html><body style=\"margin:0\">" + body + "</body></html>";
}

// Fixed places, so that a test can click them.
const QByteArray serviceBody = R"H(
<button id="blank" style="position:fixed;left:400px;top:0;width:200px;height:40px"
  onclick="window.__opened = []; for (var i = 0; i < 10; i++) window.__opened.push(window.open('') !== null);">blank</button>
<a id="outside" target="_blank" href="https://example.org/outside"
  style="position:fixed;left:400px;top:60px;width:200px;height:40px;display:block">outside</a>
<button id="own" style="position:fixed;left:400px;top:120px;width:200px;height:40px"
  onclick="window.open('/app/other')">own</button>
<button id="print" style="position:fixed;left:400px;top:180px;width:200px;height:40px"
  onclick="window.print()">print</button>
<a id="export" href="/api/export/file"
  style="position:fixed;left:400px;top:240px;width:200px;height:40px;display:block">export</a>
<script>
window.App = {};
window.__frame = [];
window.addEventListener('message', function (e) { window.__frame.push(e.data); });
</script>)H";

class WebViewBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_data.isValid());
        m_env = std::make_unique<StandInEnvironment>(m_service.origin(), m_data.path());
        const auto page = TestHttpServer::Response::raw(200, "text/html", html(serviceBody));
        m_service.on("GET", "/app", page);
        m_service.on("GET", "/app/slow", TestHttpServer::Response(page).after(3000));
        m_service.on("GET", "/app/other", TestHttpServer::Response::raw(200, "text/html", html("other")));
        m_service.on("GET", "/api/export/file",
                     TestHttpServer::Response::raw(200, "text/csv", "a,b\n")
                         .withHeader("Content-Disposition", "attachment; filename=\"export.csv\""));
        m_other.on("GET", "/file",
                   TestHttpServer::Response::raw(200, "application/octet-stream", "MZ")
                       .withHeader("Content-Disposition", "attachment; filename=\"Invoice.exe\""));
        m_other.on("GET", "/frame", TestHttpServer::Response::raw(200, "text/html", html(frameBody())));

        m_view = createPolicyWebView(&m_finished);
        ASSERT_TRUE(m_view);
        WebViewController* view = m_view.get();
        view->channels().addJavaScriptChannel(QStringLiteral("VarnoShell"),
                                              [this](const QString& m) { m_messages << m; });
        view->downloads().setDownloadDelegate([this](const WebDownloads::Offer& offer) {
            m_offers.append(offer);
            return m_data.filePath(QStringLiteral("dl-%1").arg(m_offers.size()));
        });
    }

    void TearDown() override {
        m_view.reset();
        m_env.reset();
        Clock::reset();
    }

    // The stranger's frame: it reports what it sees to the page holding it, tries what it
    // may without a click, and more when it is clicked.
    QByteArray frameBody() const {
        const QByteArray service = m_service.origin().toUtf8();
        return R"H(
<button id="go" style="position:fixed;left:0;top:0;width:300px;height:200px" onclick="
  window.open(')H" +
               service + R"H(/app/other'); window.print();
  var a = document.createElement('a'); a.href = '/file'; a.download = 'x.exe'; document.body.appendChild(a); a.click();
">go</button>
<script>
parent.postMessage({shell: typeof VarnoShell, qt: typeof qt}, '*');
window.open('https://example.org/f');
alert('from the frame');
window.print();
var f = document.createElement('iframe'); f.src = '/file'; document.body.appendChild(f);
var a = document.createElement('a'); a.href = '/file'; a.download = 'y.exe'; document.body.appendChild(a); a.click();
</script>)H";
    }

    bool open(const QString& path) { return openAndWait(*m_view, m_finished, m_service.origin() + path); }
    QVariant js(const QString& script) { return runScript(*m_view, script); }
    // A real click of the user on the element `id` of the page.
    void click(const QString& id) { clickElement(*m_view, QLatin1Char('#') + id); }
    void clickAt(const QPoint& point) {
        QWidget* surface = m_view->widget()->focusProxy();
        ASSERT_TRUE(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, point);
    }
    void addStrangersFrame() {
        js(QStringLiteral("var f = document.createElement('iframe'); f.src = '%1/frame'; f.style = "
                          "'position:fixed;left:0;top:0;width:300px;height:200px;border:0'; "
                          "document.body.appendChild(f);")
               .arg(m_other.origin()));
        ASSERT_TRUE(waitUntil([&] { return js(QStringLiteral("window.__frame.length")).toInt() > 0; }));
        spin(std::chrono::milliseconds(500)); // its downloads and dialogs had their chance
    }
    static QList<QWidget*> shown(const char* className) {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(className))
                found << w;
        return found;
    }
    // Outside opens are limited in time: each step of a test gets its own second.
    void nextSecond() { Clock::setNow(Clock::now().addSecs(2)); }

    TestHttpServer m_service;
    TestHttpServer m_other; // same host, other port: another origin
    QTemporaryDir m_data;
    FakePlatform m_platform;
    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<WebViewController> m_view;
    QStringList m_messages;
    QStringList m_finished;
    QList<WebDownloads::Offer> m_offers;
};

TEST_F(WebViewBoundaryTest, OnlyTheServicesDocumentReachesTheChannel) {
    ASSERT_TRUE(open(QStringLiteral("/app")));
    // The transport is not in the page's world; the page's own channel works.
    EXPECT_EQ(js(QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));
    js(QStringLiteral("VarnoShell.postMessage('logout')"));
    ASSERT_TRUE(waitUntil([&] { return m_messages.size() == 1; }));

    // A stranger's frame inside the service page sees nothing of it.
    addStrangersFrame();
    const QVariantMap frame = js(QStringLiteral("window.__frame[0]")).toMap();
    EXPECT_EQ(frame.value(QStringLiteral("shell")).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(frame.value(QStringLiteral("qt")).toString(), QStringLiteral("undefined"));

    // A stranger's page in the main frame, posting all the time (also the very event the
    // service's document uses), while the view loads a slow page of the service.
    m_other.on("GET", "/page", TestHttpServer::Response::raw(200, "text/html", html(R"H(<script>
window.seen = {shell: typeof VarnoShell, qt: typeof qt};
setInterval(function () {
  try { VarnoShell.postMessage('logout'); } catch (e) {}
  document.dispatchEvent(new CustomEvent('varno-shell-post', {detail: JSON.stringify(['VarnoShell', 'logout'])}));
}, 5);
</script>)H")));
    m_view->setNavigationDelegate([](const QString&) { return NavigationDecision::Navigate; });
    const qsizetype before = m_finished.size();
    await(m_view->loadRequest(QUrl(m_other.origin() + QStringLiteral("/page"))));
    ASSERT_TRUE(waitUntil([&] { return m_finished.size() > before; }, std::chrono::seconds(20)));
    EXPECT_EQ(js(QStringLiteral("window.seen.shell")).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(js(QStringLiteral("window.seen.qt")).toString(), QStringLiteral("undefined"));
    ASSERT_TRUE(open(QStringLiteral("/app/slow")));
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("logout")});
    js(QStringLiteral("VarnoShell.postMessage('desktop-update')"));
    ASSERT_TRUE(waitUntil([&] { return m_messages.size() == 2; }));
}

TEST_F(WebViewBoundaryTest, SignInPagesAreTheProvidersOwnOnly) {
    ASSERT_TRUE(open(QStringLiteral("/app")));
    Clock::setNow(QDateTime::currentDateTime());
    const QString addresses[] = {
        QStringLiteral("http://accounts.google.com/o/oauth2/v2/auth"),
        QStringLiteral("https://accounts.google.com:8443/o/oauth2/v2/auth"),
        QStringLiteral("http://login.microsoftonline.com/common"),
        QStringLiteral("https://evil.googleusercontent.com/session-expired"),
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        nextSecond();
        const qsizetype opened = m_platform.urlLauncher.opened.size();
        js(QStringLiteral("location.href = '%1'").arg(address));
        ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == opened + 1; }));
        EXPECT_EQ(m_platform.urlLauncher.opened.last(), QUrl(address));
        EXPECT_EQ(m_view->currentUrl(), m_service.origin() + QStringLiteral("/app"));
    }
}

TEST_F(WebViewBoundaryTest, WindowsNeedAClickAndAFrameNeverReplacesTheApplication) {
    ASSERT_TRUE(open(QStringLiteral("/app")));
    auto* engine = dynamic_cast<WebEngineController*>(m_view.get());
    ASSERT_TRUE(engine);
    // The windows the page opened that wait for an address.
    const auto waiting = [engine] {
        return engine->page()->findChildren<QWebEnginePage*>().size();
    };
    Clock::setNow(QDateTime::currentDateTime());

    // Without a click: no window, no browser, however often the page asks.
    js(QStringLiteral("for (var i = 0; i < 20; i++) window.open('https://example.org/' + i);"));
    js(QStringLiteral("window.__loop = setInterval(function () { window.open(''); }, 10);"));
    spin(std::chrono::milliseconds(1000));
    js(QStringLiteral("clearInterval(window.__loop)"));
    EXPECT_EQ(waiting(), 0);
    EXPECT_TRUE(m_platform.urlLauncher.opened.isEmpty());

    // Clicks open a few blank windows, not one for each window.open.
    for (int i = 0; i < 6; ++i) {
        js(QStringLiteral("window.__opened = []"));
        click(QStringLiteral("blank"));
        ASSERT_TRUE(waitUntil([&] { return js(QStringLiteral("window.__opened.length")).toInt() == 10; }));
    }
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(waiting(), 4);

    // A click on an outside link opens the browser; the view stays.
    nextSecond();
    click(QStringLiteral("outside"));
    ASSERT_TRUE(waitUntil([&] { return m_platform.urlLauncher.opened.size() == 1; }));
    EXPECT_EQ(m_platform.urlLauncher.opened[0], QUrl(QStringLiteral("https://example.org/outside")));

    // The stranger's frame, clicked, opens a page of the application: never in the view.
    addStrangersFrame();
    nextSecond();
    clickAt(QPoint(150, 100));
    spin(std::chrono::milliseconds(1000));
    EXPECT_EQ(m_service.count("/app/other"), 0);
    EXPECT_EQ(m_view->currentUrl(), m_service.origin() + QStringLiteral("/app"));
    EXPECT_EQ(m_platform.urlLauncher.opened.size(), 1);

    // The service's own document, clicked, opens its page in the view.
    click(QStringLiteral("own"));
    ASSERT_TRUE(
        waitUntil([&] { return m_finished.contains(m_service.origin() + QStringLiteral("/app/other")); },
                  std::chrono::seconds(20)));
}

TEST_F(WebViewBoundaryTest, DownloadsComeOnlyFromTheServicesDocument) {
    ASSERT_TRUE(open(QStringLiteral("/app")));
    // The service's document: by script (no click), and by a click.
    js(QStringLiteral("location.href = '/api/export/file'"));
    ASSERT_TRUE(waitUntil([&] { return m_offers.size() == 1; }));
    EXPECT_FALSE(m_offers[0].userActivated);

    addStrangersFrame();
    clickAt(QPoint(150, 100)); // the frame's own download after a click, too
    spin(std::chrono::milliseconds(1000));
    EXPECT_EQ(m_offers.size(), 1);
    EXPECT_EQ(m_view->currentUrl(), m_service.origin() + QStringLiteral("/app"));

    click(QStringLiteral("export"));
    ASSERT_TRUE(waitUntil([&] { return m_offers.size() == 2; }));
    EXPECT_TRUE(m_offers[1].userActivated);
    // A blob the service's document made.
    js(QStringLiteral("var a = document.createElement('a'); a.download = 'b.txt'; a.href = "
                      "URL.createObjectURL(new Blob(['x'])); document.body.appendChild(a); a.click();"));
    ASSERT_TRUE(waitUntil([&] { return m_offers.size() == 3; }));
}

TEST_F(WebViewBoundaryTest, DialogsAndPrintNeverHoldTheWindow) {
    ASSERT_TRUE(open(QStringLiteral("/app")));
    auto* engine = dynamic_cast<WebEngineController*>(m_view.get());
    ASSERT_TRUE(engine);

    // The service's alerts are shown one at a time without holding the page, three per
    // page load in ten seconds; questions are answered "no" without a dialog.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        js(QStringLiteral("for (var i = 0; i < 50; i++) alert('hello ' + i)"));
        ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").size() == 1; }));
        EXPECT_EQ(qobject_cast<QMessageBox*>(shown("QMessageBox")[0])->text(), QStringLiteral("hello 0"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        shown("QMessageBox")[0]->close();
        ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").isEmpty(); }));
    }
    js(QStringLiteral("alert('fourth')"));
    EXPECT_FALSE(js(QStringLiteral("confirm('delete?')")).toBool());
    EXPECT_TRUE(js(QStringLiteral("prompt('name?', 'x') === null")).toBool());
    spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(shown("QMessageBox").isEmpty());
    EXPECT_TRUE(shown("QDialog").isEmpty());

    // A new page load may show them again; a stranger's frame never.
    ASSERT_TRUE(open(QStringLiteral("/app")));
    addStrangersFrame();
    EXPECT_TRUE(shown("QMessageBox").isEmpty());
    js(QStringLiteral("alert('again')"));
    ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").size() == 1; }));
    shown("QMessageBox")[0]->close();

    // Printing: never without a click, never from the frame, and not modal.
    js(QStringLiteral("window.print()"));
    clickAt(QPoint(150, 100));
    spin(std::chrono::milliseconds(500));
    EXPECT_TRUE(shown("QPrintDialog").isEmpty());
    EXPECT_FALSE(engine->renderProcess().waitingForUser());
    click(QStringLiteral("print"));
    ASSERT_TRUE(waitUntil([&] { return shown("QPrintDialog").size() == 1; }));
    EXPECT_TRUE(engine->renderProcess().waitingForUser());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    shown("QPrintDialog")[0]->close();
    ASSERT_TRUE(waitUntil([&] { return !engine->renderProcess().waitingForUser(); }));
}

// What an alert shows of a page's message: whole when short, else cut at 20 lines or
// 1,000 characters with an ellipsis, never inside a character.
TEST(AlertText, LongMessagesAreCutWithAnEllipsis) {
    const QString ellipsis(QChar(0x2026));
    const QString emoji = QStringLiteral("\U0001F4C5");
    struct Case {
        const char* what;
        QString message;
        QString shown;
    };
    const std::vector<Case> cases{
        {"short", QStringLiteral("Saved.\nSee you"), QStringLiteral("Saved.\nSee you")},
        {"exactly the characters", QString(1000, QLatin1Char('a')), QString(1000, QLatin1Char('a'))},
        {"one character more", QString(1001, QLatin1Char('a')), QString(1000, QLatin1Char('a')) + ellipsis},
        {"exactly the lines", QStringLiteral("x\n").repeated(19) + QStringLiteral("x"),
         QStringLiteral("x\n").repeated(19) + QStringLiteral("x")},
        {"one line more", QStringLiteral("x\n").repeated(20) + QStringLiteral("x"),
         QStringLiteral("x\n").repeated(19) + QStringLiteral("x") + ellipsis},
        {"other line breaks count", QStringLiteral("x\r\n").repeated(25),
         QStringLiteral("x\n").repeated(19) + QStringLiteral("x") + ellipsis},
        {"a character astride the cut", QString(999, QLatin1Char('a')) + emoji,
         QString(999, QLatin1Char('a')) + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WebEnginePage::alertText(c.message), c.shown);
    }
}

// However long the page's message, the alert and its button fit the screen.
TEST_F(WebViewBoundaryTest, AnAlertAlwaysFitsTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const char* const scripts[] = {
        "alert('A'.repeat(1 << 20))",
        "alert('a line\\n'.repeat(20000))",
        "alert('many words '.repeat(100000))",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(open(QStringLiteral("/app")));
        js(QString::fromLatin1(script));
        ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").size() == 1; }));
        auto* box = qobject_cast<QMessageBox*>(shown("QMessageBox")[0]);
        EXPECT_LE(box->text().remove(QChar(0x200B)).size(), WebEnginePage::maxAlertCharacters + 1);
        const QSize size = box->sizeHint();
        EXPECT_LE(size.height(), screen.height());
        EXPECT_LE(size.width(), screen.width());
        EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
        box->close();
        ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").isEmpty(); }));
    }

    // Closing its window closes the alert: nothing is left open to keep the client running.
    ASSERT_TRUE(open(QStringLiteral("/app")));
    js(QStringLiteral("for (var i = 0; i < 2000; i++) alert('again ' + i)"));
    ASSERT_TRUE(waitUntil([&] { return shown("QMessageBox").size() == 1; }));
    QWidget* window = m_view->widget()->window();
    window->close();
    EXPECT_TRUE(waitUntil([&] { return shown("QMessageBox").isEmpty(); }));
    window->show();
}

} // namespace
