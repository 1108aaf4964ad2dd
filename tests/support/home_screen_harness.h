#pragma once

#include "services/app_commands.h"
#include "app/varno_app.h"
#include "core/clock.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>
#include "webapp/web_app_host.h"

#include <QTemporaryDir>
#include <QWidget>

// One home screen on fakes: the platform, the web view and a scripted service. The
// signed-in user comes from the service's profile answer.
struct HomeScreenHarness {
    QTemporaryDir data;
    QByteArray savedLocalAppData = qgetenv("LOCALAPPDATA");
    // The cache folder follows the home folder: test programs running side by side must
    // not share (and lock) one set of boxes.
    EnvOverride homeFolder{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer service;
    ServiceOriginOverride origin{service.origin()};
    FakeWebViewFactory webViews;
    QWidget host;
    AuthService session;
    VarnoApp app{session, &host};
    Json profile = {{"id", 42},
                    {"email", "ada@example.com"},
                    {"username", "ada"},
                    {"role", "admin"},
                    {"trial_start", nullptr},
                    {"avatar_url", nullptr},
                    {"email_verified", true},
                    {"oauth_provider", nullptr}};

    HomeScreenHarness() {
        qputenv("LOCALAPPDATA", data.path().toUtf8());
        service.on("GET", "/api/user/profile", [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(200, {{"user", profile}});
        });
        service.on("GET", "/api/user/access", TestHttpServer::Response::json(200, {{"hasAccess", true}}));
        service.on("GET", "/api/tasks", TestHttpServer::Response::json(200, {{"tasks", Json::array()}}));
        service.on("GET", "/api/gcal/events",
                   TestHttpServer::Response::json(200, {{"events", Json::array()}}));
        service.on("POST", "/api/auth/logout", TestHttpServer::Response::json(200, {{"ok", true}}));
        app.setRoutes({
            {QStringLiteral("/home"),
             [](VarnoApp& a) -> QWidget* {
                 return new HomeScreen(a);
             }},
            {QStringLiteral("/login"),
             [](VarnoApp&) -> QWidget* {
                 return new QWidget;
             }},
        });
        AppCommands::installMenuChannel();
        host.resize(900, 640);
        host.show();
        // The cache boxes stay open for the process, as in the client.
        try {
            testing_support::await(OfflineCache::init());
        } catch (...) {
        }
    }
    ~HomeScreenHarness() {
        Clock::reset();
        if (savedLocalAppData.isNull())
            qunsetenv("LOCALAPPDATA");
        else
            qputenv("LOCALAPPDATA", savedLocalAppData);
    }

    QString url(const QString& path) const { return service.origin() + path; }
    QString bootUrl() const { return url(QStringLiteral("/api/auth/shell/webview-boot")); }

    // A restored session, as the splash leaves it.
    void signIn(const QString& token = QStringLiteral("tok-1")) {
        platform.credentials.values[QStringLiteral("jwt_token")] = token;
        testing_support::await(session.init());
    }

    HomeScreen* home() const { return qobject_cast<HomeScreen*>(app.currentScreen()); }
    FakeWebView& web() const { return *webViews.last(); }

    // Opens "/home" and waits until the boot page has been requested.
    HomeScreen* openHome() {
        app.replaceRoute(QStringLiteral("/home"));
        if (!testing_support::waitUntil([this] { return webViews.last() && !webViews.last()->loads.isEmpty(); }))
            ADD_FAILURE() << "the home screen's web view never asked for the boot page";
        return home();
    }

    // The boot page finishes and the open-app script moves the page to `path`.
    void reachApp(const QString& path = QStringLiteral("/app")) {
        web().finishPage(bootUrl());
        if (!testing_support::waitUntil(
                [this] { return !web().scriptsContaining(QStringLiteral("webview-session")).isEmpty(); }))
            ADD_FAILURE() << "the boot page got no session script";
        web().finishPage(url(path));
        if (!testing_support::waitUntil([this] { return home() && home()->webApp().appReady(); }))
            ADD_FAILURE() << "the application never became ready at " << path.toStdString();
    }
};
