// Reminders where the session bus has no notification server: they go to the tray's
// messages, and back to the server once one runs. Ids of a server that has ended are
// forgotten, so another server's reused id never raises the client.

#include "core/errors.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/qt/tray_message_notifier.h"
#include "support/await.h"
#include "support/fake_tray.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace testing_support;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;
    uint nextId = 41;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
                const QVariantMap&, int) {
        bodies << body;
        return nextId++;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);
};

// A notification server on its own bus connection, started and ended by the test.
struct RunningServer {
    QString connectionName;
    QDBusConnection bus;
    Server server;

    explicit RunningServer(const QString& name)
        : connectionName(name)
        , bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        EXPECT_TRUE(bus.registerObject(objectPath, &server,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        EXPECT_TRUE(bus.registerService(serviceName)) << "a notification server already runs on this bus";
    }
    ~RunningServer() {
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
        QDBusConnection::disconnectFromBus(connectionName);
    }
};

class NotificationFallbackTest : public ::testing::Test {
protected:
    QTemporaryDir dataDir;
    EnvOverride localAppData{"LOCALAPPDATA", dataDir.path()};
    FreedesktopNotifier desktop;
    FakeTray tray;
    TrayMessageNotifier trayMessages{&tray};
    FallbackNotifier notifier{&desktop, [this]() -> QCoro::Task<bool> { return desktop.serverPresent(); },
                              &trayMessages};
};

TEST_F(NotificationFallbackTest, WithoutAServerRemindersAreTrayMessagesAndAClickRaisesTheClient) {
    await(notifier.setUp());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    EXPECT_FALSE(await(desktop.serverPresent()));
    await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("Write report dans 5 min")));
    ASSERT_EQ(tray.messages.size(), 1);
    EXPECT_EQ(tray.messages[0], std::make_pair(QStringLiteral("Tache a venir"), QStringLiteral("Write report dans 5 min")));
    tray.clickMessage();
    EXPECT_EQ(activated.size(), 1);

    // A server that starts later takes the next one.
    RunningServer server(QStringLiteral("server"));
    await(notifier.show(QStringLiteral("Evenement a venir"), QStringLiteral("Standup dans 10 min")));
    EXPECT_EQ(server.server.bodies, QStringList{QStringLiteral("Standup dans 10 min")});
    EXPECT_EQ(tray.messages.size(), 1);

    // A tray that shows no messages makes the reminder fail, as any notifier does.
    tray.failMessages = true;
    FallbackNotifier trayOnly(nullptr, {}, &trayMessages);
    await(trayOnly.setUp());
    EXPECT_THROW(await(trayOnly.show(QStringLiteral("a"), QStringLiteral("b"))), VarnoError);
}

TEST_F(NotificationFallbackTest, AnEndedServersIdsAreForgotten) {
    await(notifier.setUp());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    uint ours = 0;
    {
        RunningServer first(QStringLiteral("first"));
        await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("X dans 5 min")));
        ours = first.server.nextId - 1;
        Q_EMIT first.server.ActionInvoked(ours, QStringLiteral("default"));
        ASSERT_TRUE(waitUntil([&] { return activated.size() == 1; }));
    }
    // Another server, whose own notification happens to carry the same id.
    RunningServer second(QStringLiteral("second"));
    spin(std::chrono::milliseconds(200));
    Q_EMIT second.server.ActionInvoked(ours, QStringLiteral("default"));
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(activated.size(), 1);
}

} // namespace

#include "notifier_fallback_test.moc"
