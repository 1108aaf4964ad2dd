// A start without the service, end to end: the saved session waits on the offline copy,
// and when the service can be reached again the real web engine opens the application
// with that session, without anything typed.

#include "app/varno_app.h"
#include "platform/ui/webview_controller.h"
#include "screens/home_screen.h"
#include "screens/offline_tasks_screen.h"
#include "services/auth_service.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_app_host.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// The stand-in service behind a port of its own that can be taken away: while down the
// port refuses connections, as a machine without the network does.
class SwitchableProxy : public QObject {
public:
    // A free port is found by listening on port 0 and closing the probe. The port is kept so that
    // every up() reuses it and the origin stays the same.
    explicit SwitchableProxy(quint16 target)
        : m_target(target) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        connect(&m_server, &QTcpServer::newConnection, this, &SwitchableProxy::forward);
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // False when the port cannot be listened on again.
    bool up() { return m_server.listen(QHostAddress::LocalHost, m_port); }
    // Stops accepting connections and aborts every forwarded socket still alive, so requests in
    // flight fail rather than complete.
    void down() {
        m_server.close();
        for (const QPointer<QTcpSocket>& socket : m_open)
            if (socket)
                socket->abort();
        m_open.clear();
    }

private:
    void forward() {
        // Each incoming socket gets an outgoing one parented to it, so deleting the incoming
        // socket also deletes its partner. Bytes are copied both ways on readyRead, and a
        // disconnect on either side closes the other.
        while (QTcpSocket* in = m_server.nextPendingConnection()) {
            auto* out = new QTcpSocket(in);
            out->connectToHost(QHostAddress::LocalHost, m_target);
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
            connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
            // Kept (as the server's children) until the proxy goes, after the client.
            m_open << in << out;
        }
    }

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_server;
    // QPointer entries turn null once a socket is destroyed, which down() checks before aborting.
    QList<QPointer<QTcpSocket>> m_open;
};

quint16 portOf(const QString& origin) {
    return quint16(QUrl(origin).port());
}

TEST(OfflineStart, ReconnectingOpensTheApplicationWithTheSavedSession) {
    DevServiceProcess service;
    ASSERT_TRUE(service.ok());
    QTemporaryDir data;
    EnvOverride localAppData("LOCALAPPDATA", data.path());
    EnvOverride home("HOME", data.path());
    // The client talks only to the proxy, so taking the proxy down cuts the client off while the
    // service keeps running.
    SwitchableProxy proxy(portOf(service.origin()));
    ASSERT_TRUE(proxy.up());
    ServiceOriginOverride origin(proxy.origin());
    FakePlatform platform;
    RealWebViews webViews;

    // An earlier run signed in and synced its offline copy.
    {
        // The earlier session is scoped so it is destroyed before this start, leaving only its
        // token in the platform credentials.
        AuthService earlier;
        const Json result =
            await(earlier.login(QStringLiteral("demo@varno.test"), QStringLiteral("demo1234")));
        ASSERT_EQ(result.value("success", false), true) << result.dump();
    }
    await(OfflineCache::init());
    await(OfflineCache::syncFromServer());
    ASSERT_TRUE(OfflineCache::hasOfflineCopy());
    // Saved to prove that the offline start keeps the same token.
    const QString token = platform.credentials.values.at(QStringLiteral("jwt_token"));

    // This start has no network.
    proxy.down();
    platform.connectivity.kinds = {QStringLiteral("none")};
    QWidget window;
    window.resize(1100, 760);
    window.show();
    AuthService session;
    VarnoApp app(session, &window);
    app.start();
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == QStringLiteral("/home"); }));
    auto* screen = qobject_cast<HomeScreen*>(app.currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->offlineTasks() && screen->offlineTasks()->isVisible(); }));
    // Offline, the screen waits for its session, shows the banner, creates no web view and keeps
    // the token.
    EXPECT_TRUE(screen->waitingForSession());
    EXPECT_TRUE(screen->offlineBanner()->isVisible());
    EXPECT_EQ(screen->webApp().controller(), nullptr);
    EXPECT_EQ(platform.credentials.values.at(QStringLiteral("jwt_token")), token);

    // The network comes back.
    ASSERT_TRUE(proxy.up());
    // Reporting wifi is what sets off the reconnect to the proxy, which is listening again.
    platform.connectivity.change({QStringLiteral("wifi")});
    ASSERT_TRUE(waitUntil(
        [&] {
            WebViewController* view = screen->webApp().controller();
            return screen->webApp().appReady() && view &&
                   QUrl(view->currentUrl()).path() == QStringLiteral("/app");
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(screen->waitingForSession());
    EXPECT_TRUE(session.isAuthenticated());
    // The same screen carries on; reconnecting does not replace it.
    EXPECT_EQ(app.currentScreen(), screen);
    const auto name = [&] {
        return await(screen->webApp().controller()->runJavaScriptReturningResult(
                         QStringLiteral("document.getElementById('user-name').textContent")),
                     std::chrono::seconds(10))
            .toString();
    };
    EXPECT_TRUE(waitUntil([&] { return name() == QStringLiteral("Demo"); }, std::chrono::seconds(10)));
    EXPECT_FALSE(screen->offlineBanner()->isVisible());
    EXPECT_TRUE(screen->contentLayer()->isVisible());
}

} // namespace
