// Google sign-in end to end: a test browser follows the stand-in service's start page
// and presses its consent button; the code comes back on the loopback listener, or, when
// the browser cannot reach it, as a link handed over by a second start of the client
// binary; and the real web application opens signed in.

#include "core/async.h"
#include "app/varno_app.h"
#include "host/deep_link_host.h"
#include "host/single_instance.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "services/auth_service.h"
#include "services/desktop_deep_link.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"
#include "widgets/varno_controls.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include <functional>
#include <memory>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The user's browser, as the URL launcher port sees it: it loads the start page,
// presses the consent button and follows where the service sends it.
class TestBrowser final : public UrlLauncher {
public:
    bool reachesLoopback = true;
    std::function<void(QUrl)> openLink; // a link of the client's scheme
    QList<QUrl> visited;

    bool canOpen(const QUrl& url) const override { return url.isValid(); }
    QCoro::Task<bool> open(QUrl url) override {
        browse(url);
        co_return true;
    }
    QCoro::Task<bool> openFolder(QString) override { co_return false; }

private:
    QCoro::Task<> browse(QUrl url) {
        if (!reachesLoopback) {
            // A browser that cannot reach 127.0.0.1 asks without the listener.
            QUrlQuery query(url);
            query.removeAllQueryItems(QStringLiteral("loopback"));
            url.setQuery(query);
        }
        const QByteArray page = co_await get(url);
        static const QRegularExpression consent(QStringLiteral("id=\"consent\" href=\"([^\"]+)\""));
        const auto match = consent.match(QString::fromUtf8(page));
        if (!match.hasMatch())
            co_return;
        QUrl next =
            url.resolved(QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))));
        // Redirects are followed by hand: the last one may leave the web for the client.
        for (int hop = 0; hop < 5 && next.isValid(); ++hop) {
            if (next.scheme() == QStringLiteral("varno")) {
                if (openLink)
                    openLink(next);
                co_return;
            }
            QNetworkReply* reply = co_await request(next);
            const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
            reply->deleteLater();
            next = location.isValid() ? next.resolved(location) : QUrl();
        }
    }
    QCoro::Task<QNetworkReply*> request(QUrl url) {
        visited << url;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        co_await async::afterSignal(reply, &QNetworkReply::finished);
        co_return reply;
    }
    QCoro::Task<QByteArray> get(QUrl url) {
        QNetworkReply* reply = co_await request(url);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        co_return body;
    }

    QNetworkAccessManager m_network;
};

class BrowserSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.ok());
        ASSERT_TRUE(m_data.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env.push_back(std::make_unique<EnvOverride>("LOCALAPPDATA", m_data.path()));
        m_env.push_back(std::make_unique<EnvOverride>("XDG_RUNTIME_DIR", m_runtime.path()));
        m_env.push_back(std::make_unique<ServiceOriginOverride>(m_service.origin()));
        Platform::instance().urlLauncher = &m_browser;
        DesktopDeepLink::listenNative();
        m_host.resize(1100, 760);
        m_host.show();
        m_app = std::make_unique<VarnoApp>(m_session, &m_host);
        m_app->replaceRoute(QStringLiteral("/login"));
        spin(20ms);
    }
    void TearDown() override {
        m_app.reset();
        spin(50ms);
        m_env.clear();
    }

    void pressGoogle() {
        for (auto* button :
             m_app->currentScreen()->findChildren<VarnoContentButton*>(QStringLiteral("providerButton")))
            if (button->property("provider").toString() == QStringLiteral("google"))
                QTest::mouseClick(button, Qt::LeftButton);
    }
    // The signed-in web application shows the user's name.
    bool signedInApp() {
        const bool ready = waitUntil(
            [&] {
                auto* home = qobject_cast<HomeScreen*>(m_app->currentScreen());
                return home && home->webApp().appReady() && home->webApp().controller() &&
                       QUrl(home->webApp().controller()->currentUrl()).path() == QStringLiteral("/app");
            },
            60s);
        if (!ready)
            return false;
        auto* home = qobject_cast<HomeScreen*>(m_app->currentScreen());
        return waitUntil(
            [&] {
                return await(home->webApp().controller()->runJavaScriptReturningResult(
                                 QStringLiteral("document.getElementById('user-name').textContent")),
                             10s)
                           .toString() == QStringLiteral("Demo");
            },
            20s);
    }

    DevServiceProcess m_service;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<EnvOverride>> m_env;
    FakePlatform m_platform;
    RealWebViews m_webViews;
    TestBrowser m_browser;
    QWidget m_host;
    AuthService m_session;
    std::unique_ptr<VarnoApp> m_app;
};

TEST_F(BrowserSignInTest, CodeOnTheLoopbackOpensTheSignedInApplication) {
    pressGoogle();
    ASSERT_TRUE(signedInApp());
    EXPECT_TRUE(m_session.isAuthenticated());
    // The browser went through the start page and its consent to the client's listener.
    ASSERT_GE(m_browser.visited.size(), 3);
    EXPECT_EQ(m_browser.visited[0].path(), "/api/auth/google");
    EXPECT_EQ(m_browser.visited.last().host(), "127.0.0.1");
    EXPECT_EQ(m_browser.visited.last().path(), "/cb");
}

TEST_F(BrowserSignInTest, CodeAsALinkFromASecondStartOpensTheSignedInApplication) {
    SingleInstance instance;
    ASSERT_TRUE(instance.claim());
    DeepLinkHost linkHost(&m_host, instance.server());

    QProcess second;
    std::optional<int> secondExit;
    m_browser.reachesLoopback = false;
    m_browser.openLink = [&](QUrl link) {
        // What the desktop does with the link: start the client with it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        QObject::connect(&second, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
            secondExit = status == QProcess::NormalExit ? code : -1;
        });
        second.start(QStringLiteral(VARNO_CLIENT_PATH), {link.toString(QUrl::FullyEncoded)});
    };
    pressGoogle();
    ASSERT_TRUE(waitUntil([&] { return secondExit.has_value(); }, 60s));
    EXPECT_EQ(*secondExit, 0);
    ASSERT_TRUE(signedInApp());
    EXPECT_EQ(m_browser.visited.last().path(), "/api/auth/google/consent");
    EXPECT_FALSE(QUrlQuery(m_browser.visited[0]).hasQueryItem("loopback"));
}

} // namespace
