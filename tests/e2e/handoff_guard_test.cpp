// The hand-off with the real web engine when the boot page is slow or leads elsewhere:
// the session and the token go into a page of the service and nowhere else.

#include "app/varno_app.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// The view loads the boot page first; the token is posted to the exchange path.
const QByteArray bootPath = "/api/auth/shell/webview-boot";
const QByteArray exchangePath = "/api/auth/shell/webview-session";

// A minimal HTML page whose title and paragraph both carry `title`.
Response page(const char* title) {
    return Response::raw(200, "text/html; charset=utf-8",
                         QByteArray("<!doctype html><title>") + title + "</title><p>" + title + "</p>");
}

class HandOffGuardTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    // Members initialise in declaration order, so data exists before its path is used, and service
    // before its origin is read.
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    FakePlatform platform;
    RealWebViews webViews;
    TestHttpServer service;
    // A second server on another origin. It also answers the exchange, so any token sent there
    // would be counted.
    TestHttpServer elsewhere;
    ServiceOriginOverride origin{service.origin()};
    QWidget host;
    AuthService session;
    std::unique_ptr<VarnoApp> app;

    void SetUp() override {
        service.on("GET", "/api/user/profile",
                   Response::json(200, {{"user", {{"id", 5}, {"username", "eve"}}}}));
        service.on("GET", "/api/user/access", Response::json(200, {{"hasAccess", true}}));
        service.on("GET", "/api/tasks", Response::json(200, {{"tasks", Json::array()}}));
        service.on("GET", "/api/gcal/events", Response::json(200, {{"events", Json::array()}}));
        service.on("POST", exchangePath, Response::json(200, {{"ok", true}}));
        service.on("GET", "/app", page("Application"));
        elsewhere.on("GET", "/landing", page("Somewhere else"));
        elsewhere.on("POST", exchangePath, Response::json(200, {{"ok", true}}));
        // The token is in the credentials before session.init(), so the session starts signed in.
        platform.credentials.values["jwt_token"] = "secret-token";
        await(session.init());
        host.resize(900, 640);
        host.show();
        app = std::make_unique<VarnoApp>(session, &host);
        // /login is only an empty widget; these tests care about /home.
        app->setRoutes({{QStringLiteral("/home"),
                         [](VarnoApp& a) -> QWidget* {
                             return new HomeScreen(a);
                         }},
                        {QStringLiteral("/login"), [](VarnoApp&) -> QWidget* {
                             return new QWidget;
                         }}});
    }
    void TearDown() override {
        app.reset();
        // The spin lets deferred deletions run after the app is gone.
        spin(std::chrono::milliseconds(50));
    }

    HomeScreen* home() const { return qobject_cast<HomeScreen*>(app->currentScreen()); }
};

TEST_F(HandOffGuardTest, ABootPageSlowerThanTheFallbackStillOpensTheApplicationOnce) {
    // The boot page is held back 4500 ms, past the 3 s fallback.
    service.on("GET", bootPath, page("Opening Varno").after(4500));
    app->replaceRoute(QStringLiteral("/home"));

    // The fallback fires at 3 s while the view still waits for the boot page: nothing
    // counts as handed over then.
    ASSERT_TRUE(waitUntil([&] { return home() && home()->webApp().bootStarted(); }));
    // 3400 ms is past the fallback but before the boot page arrives.
    spin(std::chrono::milliseconds(3400));
    EXPECT_FALSE(home()->webApp().sessionInjected());
    EXPECT_EQ(service.count(exchangePath), 0);

    // Once the boot page is there, the hand-off runs in it.
    ASSERT_TRUE(waitUntil([&] { return home()->webApp().appReady(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(home()->webApp().sessionInjected());
    EXPECT_EQ(service.count(exchangePath), 1);
    // The exchange carries the saved token as a Bearer header.
    EXPECT_EQ(service.requestsTo(exchangePath).first().header("Authorization"),
              QByteArray("Bearer secret-token"));
}

TEST_F(HandOffGuardTest, ABootPageThatLeadsElsewhereGetsNoSessionAndNoToken) {
    // The boot page redirects to the other origin's landing page.
    service.on("GET", bootPath,
               Response::raw(302, "text/plain", "moved")
                   .withHeader("Location", (elsewhere.origin() + "/landing").toUtf8()));
    app->replaceRoute(QStringLiteral("/home"));
    // The policy hands the other origin to the browser; the view is left between pages.
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(platform.urlLauncher.opened[0], QUrl(elsewhere.origin() + QStringLiteral("/landing")));

    spin(std::chrono::milliseconds(3500)); // past the fallback, whose scripts find no service page
    EXPECT_FALSE(home()->webApp().sessionInjected());
    EXPECT_FALSE(home()->webApp().appReady());
    // The landing page is never fetched by the view, and neither origin receives an exchange.
    EXPECT_EQ(elsewhere.count("/landing"), 0);
    EXPECT_EQ(elsewhere.count(exchangePath), 0);
    EXPECT_EQ(service.count(exchangePath), 0);
    const QVariant stored = await(home()->webApp().controller()->runJavaScriptReturningResult(
        QStringLiteral("localStorage.getItem('quorvantile_session')")));
    // A missing key reads as null, and an empty string is also accepted.
    EXPECT_TRUE(stored.isNull() || stored.toString().isEmpty());
}

} // namespace
