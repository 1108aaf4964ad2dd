// Reminders where the session bus has no notification server, or one that fails: they go
// to the tray's messages, and back to the server once one runs. Ids of a server that has
// ended are forgotten, so another server's reused id never raises the client.

#include "core/durations.h"
#include "core/errors.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/qt/tray_message_notifier.h"
#include "support/await.h"
#include "support/fake_tray.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace testing_support;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// How a server owning the name answers.
enum class Answers { Shows, Refuses, Never };

class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;
    uint nextId = 41;
    Answers answers = Answers::Shows;
    int notifyCalls = 0;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
                const QVariantMap&, int) {
        ++notifyCalls;
        if (answers == Answers::Refuses)
            sendErrorReply(QDBusError::Failed, QStringLiteral("the display went away"));
        if (answers == Answers::Never)
            setDelayedReply(true); // and never replies
        if (answers != Answers::Shows)
            return 0;
        bodies << body;
        return nextId++;
    }
    QStringList GetCapabilities() {
        if (answers == Answers::Refuses)
            sendErrorReply(QDBusError::Failed, QStringLiteral("the display went away"));
        if (answers == Answers::Never)
            setDelayedReply(true);
        return {QStringLiteral("actions"), QStringLiteral("body")};
    }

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

// A server that owns the name but fails, or never answers: the reminder is a tray message
// all the same, once the call has failed or run out of time.
TEST_F(NotificationFallbackTest, AServerThatFailsOrNeverAnswersLeavesTheReminderToTheTray) {
    const Duration::Scale quick(0.01); // the call's 10 s time-out, 100 ms
    await(notifier.setUp());
    for (const Answers answers : {Answers::Refuses, Answers::Never}) {
        SCOPED_TRACE(answers == Answers::Refuses ? "refuses" : "never answers");
        tray.messages.clear();
        RunningServer server(QStringLiteral("failing"));
        server.server.answers = answers;
        ASSERT_TRUE(await(desktop.serverPresent()));
        await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("Write report dans 5 min")));
        EXPECT_EQ(server.server.notifyCalls, 1);
        ASSERT_EQ(tray.messages.size(), 1);
        EXPECT_EQ(tray.messages[0].second, QStringLiteral("Write report dans 5 min"));
    }
}

// A bus on which a notification server is installed (it can be started by name) but
// cannot start, like a desktop's server in a session without a display.
class BusWithABrokenServer {
public:
    BusWithABrokenServer() {
        const QString services = folder.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QFile entry(services + QStringLiteral("/org.freedesktop.Notifications.service"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n");
        entry.close();
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<auth>EXTERNAL</auth><servicedir>%2</servicedir>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(folder.path(), services)
                         .toUtf8());
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--config-file=") + config.fileName()});
        EXPECT_TRUE(waitUntil([&] { return daemon.canReadLine() || daemon.state() == QProcess::NotRunning; },
                              std::chrono::seconds(20)));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~BusWithABrokenServer() {
        QDBusConnection::disconnectFromBus(QStringLiteral("broken"));
        daemon.terminate();
        daemon.waitForFinished();
    }
    QDBusConnection connect() { return QDBusConnection::connectToBus(address, QStringLiteral("broken")); }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
};

TEST(NotificationFallbackOnABrokenServer, AServerThatCannotStartLeavesTheReminderToTheTray) {
    QTemporaryDir dataDir;
    EnvOverride localAppData("LOCALAPPDATA", dataDir.path());
    BusWithABrokenServer bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    FreedesktopNotifier desktop(bus.connect());
    FakeTray tray;
    TrayMessageNotifier trayMessages{&tray};
    FallbackNotifier notifier{&desktop, [&]() -> QCoro::Task<bool> { return desktop.serverPresent(); },
                              &trayMessages};
    await(notifier.setUp());
    ASSERT_TRUE(await(desktop.serverPresent())); // it can be started by name
    for (const char* body : {"Write report dans 5 min", "Standup dans 10 min"}) {
        await(notifier.show(QStringLiteral("Tache a venir"), QString::fromLatin1(body)));
        ASSERT_FALSE(tray.messages.isEmpty());
        EXPECT_EQ(tray.messages.last().second, QString::fromLatin1(body));
    }
    EXPECT_EQ(tray.messages.size(), 2);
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
