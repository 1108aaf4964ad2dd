// The comforts around the real web view against the stand-in service: downloads, the
// page's notifications and permissions, zoom across a restart, find and spelling, and
// recovery from a killed or hung render process on the home screen.

#include "app/varno_app.h"
#include "core/clock.h"
#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webengine_controller.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/stand_in_home.h"
#include "support/stand_in_web.h"
#include "support/test_http_server.h"
#include "webapp/download_handler.h"
#include "webapp/navigation_policy.h"
#include "webapp/page_permissions.h"
#include "webapp/render_recovery.h"
#include "webapp/web_app_host.h"
#include "webapp/web_comforts.h"
#include "webapp/zoom_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <memory>
#include <signal.h>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

using Feature = WebPermissions::PageFeature;

// Turns the text into a JavaScript string literal by encoding a one-element JSON array and cutting
// off its brackets. Compact output puts nothing around the brackets, so exactly one character goes
// from each end. For example, a'b becomes ["a'b"] and then "a'b", and empty text becomes "".
// Quotes, backslashes and line breaks come out escaped, so a suggested name can be pasted into a
// script unchanged.
QString jsString(const QString& text) {
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// One real web view on the stand-in service, under the navigation policy.
class ComfortsPageTest : public ::testing::Test {
protected:
    // The service and the temporary folder must be usable before anything is built on them. The
    // environment gets the service origin and a "data" folder inside the temporary one.
    void SetUp() override {
        ASSERT_TRUE(m_service.ok());
        ASSERT_TRUE(m_data.isValid());
        m_env = std::make_unique<StandInEnvironment>(m_service.origin(), m_data.filePath("data"));
        // The view is made last here and dropped first in TearDown, so it never outlives the
        // environment it was made in.
        m_view = makeView();
    }
    void TearDown() override {
        // m_finished is declared after m_view and so is destroyed before it. Resetting the view
        // here ends its handler while the list it writes into still exists.
        m_view.reset();
        m_env.reset();
    }

    // Each view made here, including the second one in the zoom test, reports finished loads into
    // the same m_finished list that open() waits on.
    std::unique_ptr<WebViewController> makeView() { return createPolicyWebView(&m_finished); }

    QString url(const QString& path) const { return m_service.origin() + path; }

    bool open(WebViewController& view, const QString& address) { return openAndWait(view, m_finished, address); }
    QVariant js(WebViewController& view, const QString& script) { return runScript(view, script); }
    // Waits until `script` gives something other than null or undefined.
    QVariant jsAnswer(WebViewController& view, const QString& script) {
        QVariant answer;
        waitUntil(
            [&] {
                answer = js(view, script);
                return answer.isValid() && !answer.isNull();
            },
            std::chrono::seconds(10));
        // After ten seconds without an answer, the last invalid or null value is returned. The
        // caller's comparison then fails instead of the test hanging.
        return answer;
    }

    DevServiceProcess m_service;
    QTemporaryDir m_data;
    FakePlatform m_platform;
    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<WebViewController> m_view;
    QStringList m_finished;
};

TEST_F(ComfortsPageTest, DownloadsLandInTheFolderUnderSafeNamesAndNeverOverwrite) {
    const QString folder = m_data.filePath("Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file already holds the name the first download will suggest. This lets the test check that
    // a clash gets a new name and the old content survives.
    QFile existing(QDir(folder).filePath("varno-tasks.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    DownloadHandler handler(m_view->downloads(), folder);
    QList<std::pair<QString, bool>> done;
    QObject::connect(&handler, &DownloadHandler::finished, [&](const QString& path, bool saved) {
        done.append({path, saved});
    });
    ASSERT_TRUE(open(*m_view, url("/app")));
    // A snapshot of the temporary folder's top level. It is compared at the end to show that no
    // download escaped its folder.
    const QStringList before = QDir(m_data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    struct Case {
        QString suggested;
        QString expectedName; // empty: any safe name
    };
    // Each case has one name the page suggests. The clash must become "varno-tasks (1).csv". The
    // others are parent-folder steps, a slash, an empty name and a 300-character name, which only
    // need to pass the general checks below.
    const std::vector<Case> cases{
        {"varno-tasks.csv", "varno-tasks (1).csv"},    {"../../x", ""}, {"a/b", ""}, {"", ""},
        {QString(300, QLatin1Char('n')) + ".csv", ""},
    };
    // The clock is frozen at the current time and moved on 60 seconds per case. This way no
    // download falls inside the time window of the one before it.
    Clock::setNow(QDateTime::currentDateTime());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested.left(40).toStdString());
        // Downloads without a click are limited in time: each gets its own moment.
        Clock::setNow(Clock::now().addSecs(60));
        const qsizetype count = done.size();
        // Navigating to the export endpoint starts a download. The name goes in encoded, so
        // slashes and dots reach the service as the suggestion itself.
        js(*m_view,
           "location.href = '/api/export/file?name=' + encodeURIComponent(" + jsString(c.suggested) + ")");
        // Waits for exactly one more finished report. A second report for the same case would make
        // the count skip past count + 1.
        ASSERT_TRUE(waitUntil([&] { return done.size() == count + 1; }, std::chrono::seconds(20)));
        const auto [path, saved] = done.last();
        ASSERT_TRUE(saved);
        const QFileInfo file(path);
        EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
        // A saved name must have no slash or leading dot and must fit in 255 bytes of UTF-8. This
        // holds however the suggestion looked.
        EXPECT_FALSE(file.fileName().contains('/'));
        EXPECT_FALSE(file.fileName().startsWith('.'));
        EXPECT_LE(file.fileName().toUtf8().size(), 255);
        if (!c.expectedName.isEmpty()) {
            EXPECT_EQ(file.fileName(), c.expectedName);
        }
        QFile saved_(path);
        ASSERT_TRUE(saved_.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved_.readAll(), QByteArray("title,day\nPlan the week,today\n"));
    }
    // Nothing written beside or above the folder, the existing file untouched, no folder
    // made from a name; the page is still the application.
    EXPECT_EQ(QDir(m_data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // No case may create a subfolder. The "a/b" case, for example, must not become a folder named
    // a.
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("mine"));
    // Six files means the original file plus one new file for each of the five cases, so no
    // download replaced another.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);
    // A download started by navigating must leave the page where it was.
    EXPECT_EQ(m_view->currentUrl(), url("/app"));
    // Restores the real clock so later tests do not run on the frozen time.
    Clock::reset();
}

TEST_F(ComfortsPageTest, TheServicesNotificationsReachThePortAndOtherRequestsAreRefused) {
    QList<std::pair<QString, QString>> shown;
    PageNotifications::setPresenter([&](const QString& title, const QString& body) {
        shown.append({title, body});
    });
    QList<std::tuple<QUrl, Feature, bool>> asked;
    // Wraps the real decision, allowPageFeature, and records every request the engine asks about,
    // together with its answer, for the checks at the end.
    m_view->permissions().setPermissionDelegate([&](const QUrl& origin, Feature feature) {
        const bool granted = allowPageFeature(origin, feature);
        asked.append({origin, feature, granted});
        return granted;
    });
    m_view->permissions().setNotificationHandler(&PageNotifications::present);

    ASSERT_TRUE(open(*m_view, url("/app")));
    // The page asks for notification permission. The answer is stored in a global that jsAnswer
    // polls for.
    js(*m_view, "Notification.requestPermission().then(function (p) { window.__permission = p; })");
    EXPECT_EQ(jsAnswer(*m_view, "window.__permission").toString(), "granted");
    js(*m_view, "window.__shown = 0; new Notification('Standup', {body: 'In 5 minutes'}).onshow = "
                "function () { window.__shown++; }");
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, (QList<std::pair<QString, QString>>{{"Standup", "In 5 minutes"}}));
    // The page's onshow handler must run once. This shows the page was told that the notice was
    // presented.
    ASSERT_TRUE(waitUntil([&] { return js(*m_view, "window.__shown").toInt() == 1; }));
    // One that was not handed over is not told to the page as shown.
    m_view->permissions().setNotificationHandler([](const WebPermissions::PageNotice&) { return false; });
    js(*m_view, "new Notification('Dropped').onshow = function () { window.__shown++; }");
    // Something that must not happen cannot be waited for. A fixed pause gives the page time to
    // count a wrong show.
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(js(*m_view, "window.__shown").toInt(), 1);
    m_view->permissions().setNotificationHandler(&PageNotifications::present);

    // The service itself gets nothing else.
    js(*m_view, "navigator.geolocation.getCurrentPosition(function () { window.__where = 'granted'; },"
                " function (e) { window.__where = 'refused ' + e.code; })");
    // Error code 1 is PERMISSION_DENIED in the Geolocation API. The service's own origin gets
    // location refused.
    EXPECT_EQ(jsAnswer(*m_view, "window.__where").toString(), "refused 1");

    // Another origin (let through the policy here) is refused even notifications.
    TestHttpServer other;
    other.on("GET", "/app/other", TestHttpServer::Response::raw(200, "text/html", "<p>elsewhere</p>"));
    // Lets every navigation through, so the view can reach a second origin that the normal policy
    // would block.
    m_view->setNavigationDelegate([](const QString&) { return NavigationDecision::Navigate; });
    ASSERT_TRUE(open(*m_view, other.origin() + "/app/other"));
    js(*m_view, "Notification.requestPermission().then(function (p) { window.__permission = p; })");
    EXPECT_EQ(jsAnswer(*m_view, "window.__permission").toString(), "denied");
    js(*m_view, "new Notification('Win a prize')");
    js(*m_view, "navigator.geolocation.getCurrentPosition(function () { window.__where = 'granted'; },"
                " function (e) { window.__where = 'refused ' + e.code; })");
    EXPECT_EQ(jsAnswer(*m_view, "window.__where").toString(), "refused 1");
    // A pause, then the count of presented notices must still be the one from the service page.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(shown.size(), 1);

    ASSERT_FALSE(asked.isEmpty());
    // Every recorded decision must be a grant exactly when it is a notification request from the
    // service origin.
    for (const auto& [origin, feature, granted] : asked)
        EXPECT_EQ(granted, feature == Feature::Notifications && isServiceOrigin(origin));
    // At least one notification request from the other origin must have reached the delegate. This
    // shows the "denied" came from the delegate's decision.
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const auto& a) {
        return !isServiceOrigin(std::get<0>(a)) && std::get<1>(a) == Feature::Notifications;
    }));
    // Clears the presenter, because the lambda captures a local list that ends with this test.
    PageNotifications::setPresenter(nullptr);
}

TEST_F(ComfortsPageTest, ZoomIsKeptAcrossARestart) {
    {
        ZoomController zoom(m_view->tools());
        // Two zoom steps give 125 percent, as the page reports through devicePixelRatio.
        zoom.zoomIn();
        zoom.zoomIn();
        ASSERT_TRUE(open(*m_view, url("/app")));
        EXPECT_EQ(js(*m_view, "Math.round(window.devicePixelRatio * 100)").toInt(), 125);
    }
    // The first view is destroyed and the event loop turned. The second view then shows that the
    // zoom is kept outside any one view.
    m_view.reset();
    spin(std::chrono::milliseconds(100));

    std::unique_ptr<WebViewController> next = makeView();
    ZoomController zoom(next->tools());
    // The new controller reports 125 before any page loads, so the value is read from a store and
    // not from a page.
    EXPECT_EQ(zoom.percent(), 125);
    ASSERT_TRUE(open(*next, url("/app")));
    EXPECT_EQ(js(*next, "Math.round(window.devicePixelRatio * 100)").toInt(), 125);
    // Another page of the application keeps it.
    ASSERT_TRUE(open(*next, url("/app/onboarding")));
    EXPECT_EQ(js(*next, "Math.round(window.devicePixelRatio * 100)").toInt(), 125);
}

TEST_F(ComfortsPageTest, FindCountsMatchesAndSpellingNeedsAnInstalledDictionary) {
    ASSERT_TRUE(open(*m_view, url("/app/onboarding")));
    // The onboarding page must contain the word at least once, and the first match is the active
    // one.
    const WebPageTools::FindResult found = await(m_view->tools().findText("agenda", false));
    EXPECT_GE(found.matches, 1);
    EXPECT_EQ(found.active, 1);
    // A word that is not on the page gives zero matches.
    EXPECT_EQ(await(m_view->tools().findText("zqxwv", false)).matches, 0);
    await(m_view->tools().findText(QString(), false));

    // The spell-check profile is reached only through the engine-backed controller. The assertion
    // stops the test if the view is of another kind.
    auto* engine = dynamic_cast<WebEngineController*>(m_view.get());
    ASSERT_TRUE(engine);
    // The dictionary found for "fr" must switch spell checking on in the profile with exactly the
    // fr-FR language.
    m_view->tools().setSpellCheckLanguage(spellCheckDictionary("fr"));
    EXPECT_TRUE(engine->profile()->isSpellCheckEnabled());
    EXPECT_EQ(engine->profile()->spellCheckLanguages(), QStringList{"fr-FR"});
    // A language with no installed dictionary turns spell checking off.
    m_view->tools().setSpellCheckLanguage("xx-XX");
    EXPECT_FALSE(engine->profile()->isSpellCheckEnabled());
}

// The home screen on the real engine, signed in to the stand-in service.
class RecoveryTest : public StandInHomeTest {
protected:
    // Gives access to the engine page so the test can read and compare the render process id.
    QWebEnginePage* page() const {
        return dynamic_cast<WebEngineController*>(home()->webApp().controller())->page();
    }
    // Waits up to 30 seconds for the application to be ready with the loading overlay hidden.
    bool appShown() const {
        return waitUntil(
            [&] { return home()->webApp().appReady() && !home()->loadingOverlay()->isVisible(); },
            std::chrono::seconds(30));
    }
    // A trivial script that is true for any title. Getting true back within ten seconds shows the
    // render process is alive and running scripts.
    bool pageAnswers() const {
        return await(
                   home()->webApp().controller()->runJavaScriptReturningResult("document.title.length >= 0"),
                   std::chrono::seconds(10))
            .toBool();
    }

};

TEST_F(RecoveryTest, AKilledOrHungRenderProcessShowsThePanelAndTryAgainRecovers) {
    const Json signedIn = await(m_session.login("demo@varno.test", "demo1234"));
    ASSERT_EQ(signedIn.value("success", false), true) << signedIn.dump();
    m_app->replaceRoute("/home");
    ASSERT_TRUE(appShown());

    // Killed from outside.
    const qint64 pid = page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    // The render process is killed from outside the engine with SIGKILL, as a crash would end it.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return home()->loadFailedPanel()->isVisible(); }, std::chrono::seconds(10)));
    // While the failure panel shows, the dead view is hidden.
    EXPECT_FALSE(home()->webApp().controller()->widget()->isVisible());
    home()->retryButton()->click();
    ASSERT_TRUE(appShown());
    EXPECT_TRUE(pageAnswers());
    // A different process id shows that trying again started a new render process.
    EXPECT_NE(page()->renderProcessPid(), pid);

    // Stuck in a loop: the heartbeat's deadline ends the process.
    const qint64 stuck = page()->renderProcessPid();
    // The endless loop starts from a timer. This lets this call return before the page stops
    // answering.
    home()->webApp().controller()->runJavaScript("setTimeout(function () { for (;;) {} }, 0)");
    spin(std::chrono::milliseconds(300));
    RenderRecovery& recovery = home()->webApp().comforts()->recovery();
    // Sends a heartbeat by hand instead of waiting for the recovery's own schedule. The stuck page
    // cannot reply.
    recovery._ping();
    spin(std::chrono::milliseconds(300));
    // The deadline timer is still running after the pause, which shows the ping got no answer.
    ASSERT_TRUE(recovery.deadline()->isActive()); // no answer
    // Fires the deadline at once instead of waiting for it to run out.
    recovery._onDeadline();
    ASSERT_TRUE(waitUntil([&] { return home()->loadFailedPanel()->isVisible(); }, std::chrono::seconds(10)));
    home()->retryButton()->click();
    ASSERT_TRUE(appShown());
    EXPECT_TRUE(pageAnswers());
    EXPECT_NE(page()->renderProcessPid(), stuck);
}

} // namespace
