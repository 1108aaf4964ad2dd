// The web engine started while the splash waits: the home screen's view takes the warmed
// page over, and the hand-off in it is the one a cold view gets.

#include "app/varno_app.h"
#include "core/config.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace testing_support;

namespace {

// The hidden views a warm-up left waiting (top-level, never shown).
QList<QWebEngineView*> waitingViews() {
    QList<QWebEngineView*> views;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QWebEngineView*>(widget); view && !view->isVisible())
            views << view;
    return views;
}

class WebViewWarmUpTest : public ::testing::Test {
protected:
    DevServiceProcess service;
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    ServiceOriginOverride origin{service.origin()};
    FakePlatform platform;
    RealWebViews webViews;
    QWidget host;
    AuthService session;
    std::unique_ptr<VarnoApp> app;

    void SetUp() override {
        ASSERT_TRUE(service.ok());
        host.resize(1100, 760);
        host.show();
        app = std::make_unique<VarnoApp>(session, &host);
    }
    void TearDown() override {
        app.reset();
        spin(std::chrono::milliseconds(50));
    }

    HomeScreen* home() const { return qobject_cast<HomeScreen*>(app->currentScreen()); }
};

TEST_F(WebViewWarmUpTest, TheHomeScreenTakesTheWarmedPageAndHandsTheSessionOverInIt) {
    warmUpVarnoWebView();
    QWebEngineView* warmed = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QWebEngineView*> views = waitingViews();
            warmed = views.size() == 1 ? views.first() : nullptr;
            return warmed && warmed->page()->renderProcessPid() != 0;
        },
        std::chrono::seconds(20)));
    const qint64 renderer = warmed->page()->renderProcessPid();
    // Warming loads nothing.
    EXPECT_EQ(warmed->page()->history()->count(), 0);
    EXPECT_TRUE(warmed->page()->url().isEmpty());

    // The user signs in meanwhile (as from the login screen), then the home screen opens.
    ASSERT_EQ(await(session.login(QStringLiteral("demo@varno.test"), QStringLiteral("demo1234")))
                  .value("success", false),
              true);
    app->replaceRoute(QStringLiteral("/home"));
    ASSERT_TRUE(waitUntil([&] { return home() && home()->webApp().appReady(); }, std::chrono::seconds(30)));

    EXPECT_EQ(home()->webApp().viewWidget(), warmed);
    EXPECT_TRUE(waitingViews().isEmpty());
    EXPECT_EQ(warmed->page()->renderProcessPid(), renderer);
    // Every page the view went through is the service's: the warm-up left no blank page
    // to go back to.
    const QList<QWebEngineHistoryItem> items = warmed->page()->history()->items();
    ASSERT_FALSE(items.isEmpty());
    for (const QWebEngineHistoryItem& item : items)
        EXPECT_EQ(item.url().host(), QUrl(service.origin()).host()) << item.url().toString().toStdString();
    const QVariant name = await(home()->webApp().controller()->runJavaScriptReturningResult(
        QStringLiteral("document.getElementById('user-name').textContent")));
    EXPECT_EQ(name.toString(), QStringLiteral("Demo"));

    // A second view on the folder gets a page of its own.
    std::unique_ptr<WebViewController> other = createVarnoWebViewController();
    EXPECT_NE(other->widget(), warmed);
}

TEST_F(WebViewWarmUpTest, AViewCreatedBeforeTheWarmUpFinishedLeavesNoHiddenPageBehind) {
    warmUpVarnoWebView();
    std::unique_ptr<WebViewController> view = createVarnoWebViewController();
    spin(std::chrono::milliseconds(500));
    QList<QWebEngineView*> others = waitingViews();
    others.removeAll(view->widget());
    EXPECT_TRUE(others.isEmpty());

    QString finished;
    view->setPageFinishedHandler([&finished](const QString& url) { finished = url; });
    const QUrl privacy = Config::serviceUrl(QStringLiteral("/privacy"));
    await(view->loadRequest(privacy));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(QUrl(finished).path(), QStringLiteral("/privacy"));
}

} // namespace
