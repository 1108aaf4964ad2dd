// Desktop notifications over the real session bus: the test owns
// org.freedesktop.Notifications on its own connection, records the Notify calls that
// arrive and sends the server's signals back over the bus.

#include "core/clock.h"
#include "core/errors.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/platform.h"
#include "services/notification_service.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

using namespace testing_support;

namespace {

// These are the bus name and object path the notifier addresses. The test server claims both in
// `serve()`.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// One recorded Notify call. The fields follow the order in which the method receives its
// arguments.
struct NotifyCall {
    QString appName;
    uint replacesId;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout;
};

// A notification server that only records what it is asked.
class RecordingServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Calls are appended in the order they arrive over the bus.
    QList<NotifyCall> calls;
    // Each Notify returns the current value and then increments it, so the id of the latest
    // notification is always `nextId - 1`.
    uint nextId = 41;
    // The default list has no "body-markup", so by default the notifier should send bodies as
    // plain text. A test adds the markup capabilities itself.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    // Counts the GetCapabilities calls, so tests can check that the notifier reuses the answer
    // instead of asking before every show.
    int capabilityQuestions = 0;
    // When set, GetCapabilities answers with a D-Bus error instead of the list.
    bool capabilitiesFail = false;

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout) {
        // The arguments are stored as received, before any id is returned.
        calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
        return nextId++;
    }
    QStringList GetCapabilities() {
        ++capabilityQuestions;
        // After `sendErrorReply` QtDBus sends the error as the reply and ignores the value
        // returned below.
        if (capabilitiesFail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("not now"));
        return capabilities;
    }
    // The reference parameters become extra output arguments of the D-Bus reply, next to the
    // returned name.
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }
    // The method only emits NotificationClosed for the id, with the fixed reason 3. The test can
    // also emit the signal directly.
    void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

Q_SIGNALS:
    // Both signals are exported through ExportAllSignals. Emitting them on `server` sends them
    // from the server's own connection, so they reach the notifier across the bus.
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);
};

class FreedesktopNotifierTest : public ::testing::Test {
protected:
    // A temporary directory that LOCALAPPDATA points to. The icon file the notifier hands to the
    // server must lie inside it.
    QTemporaryDir dataDir;
    // The override is a member built after `dataDir`, so the variable is already set when the test
    // creates the notifier.
    EnvOverride localAppData{"LOCALAPPDATA", dataDir.path()};
    // The server has its own connection, so every call and signal crosses the bus.
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    // The server is destroyed before `serverBus`. TearDown has already unregistered it from the
    // connection by then.
    RecordingServer server;
    // Set only at the end of a successful `serve()`, so TearDown unregisters only what was
    // registered.
    bool serving = false;

    void TearDown() override {
        if (serving) {
            serverBus.unregisterObject(objectPath);
            serverBus.unregisterService(serviceName);
        }
        // A named connection stays cached under its name. Dropping it makes the next test's
        // `connectToBus` open a fresh connection instead of getting this one back.
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

    // Registers the object before the name, so the object path already answers when the notifier
    // sees the name appear.
    void serve() {
        ASSERT_TRUE(serverBus.isConnected());
        // ExportAllSlots exposes Notify, GetCapabilities, GetServerInformation and
        // CloseNotification as bus methods.
        ASSERT_TRUE(serverBus.registerObject(
            objectPath, &server, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serverBus.registerService(serviceName))
            << "a notification server already runs on this bus";
        serving = true;
    }
};

TEST_F(FreedesktopNotifierTest, NotifyCarriesTheClientsNameIconTextsAndHints) {
    FreedesktopNotifier notifier;
    // The notifier is set up before any process owns the name, so setUp succeeds with only the bus
    // available and show must then fail.
    await(notifier.setUp()); // the bus is there, the server not yet
    EXPECT_THROW(await(notifier.show(QStringLiteral("a"), QStringLiteral("b"))), VarnoError);

    serve();
    await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("Write report dans 5 min")));
    ASSERT_EQ(server.calls.size(), 1);
    const NotifyCall& call = server.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("Varno"));
    // A replacesId of 0 means a new notification rather than the replacement of an earlier one.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("Tache a venir"));
    EXPECT_EQ(call.body, QStringLiteral("Write report dans 5 min"));
    // Actions come as key and label pairs. Exactly one pair is expected, and its key is "default",
    // which the click test later sends back.
    EXPECT_EQ(call.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(call.actions.size(), 2);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("varno"));
    EXPECT_FALSE(call.hints.value(QStringLiteral("sound-name")).toString().isEmpty());
    // The notifier passes -1 as the expire timeout.
    EXPECT_EQ(call.timeout, -1);

    // The icon is a file the server can read, holding the client's PNG.
    const QUrl icon(call.icon);
    ASSERT_TRUE(icon.isLocalFile()) << call.icon.toStdString();
    QFile file(icon.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must start with the PNG signature bytes, which shows it holds image data and not a
    // path or a name.
    EXPECT_TRUE(file.readAll().startsWith("\x89PNG"));
    // The file lies under the LOCALAPPDATA directory set by the fixture.
    EXPECT_TRUE(icon.toLocalFile().startsWith(dataDir.path()));
}

TEST_F(FreedesktopNotifierTest, AServerThatReadsMarkupGetsTheBodyEscapedAndIsAskedOnce) {
    // Advertising body-markup means the server would read tags in the body, so the notifier must
    // escape the text it sends.
    server.capabilities << QStringLiteral("body-markup") << QStringLiteral("body-hyperlinks");
    serve();
    FreedesktopNotifier notifier;
    await(notifier.setUp());
    // The body mixes tags, an ampersand and a link, so each character that needs escaping appears
    // at least once.
    const QString hostile = QStringLiteral("<b>bold</b> & <a href='http://x'>link</a> <i>it</i>");
    await(notifier.show(QStringLiteral("Invitation <b>x</b>"), hostile));
    await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("R&D <review> dans 5 min")));
    ASSERT_EQ(server.calls.size(), 2);
    // Every `<`, `>` and `&` becomes an entity, while the single quotes in the attribute stay as
    // typed.
    EXPECT_EQ(server.calls[0].body,
              QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href='http://x'&gt;link&lt;/a&gt; "
                             "&lt;i&gt;it&lt;/i&gt;"));
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("Invitation <b>x</b>")); // never markup
    EXPECT_EQ(server.calls[1].body, QStringLiteral("R&amp;D &lt;review&gt; dans 5 min"));
    // Two shows, but one capabilities question, so the first answer is cached for this server.
    EXPECT_EQ(server.capabilityQuestions, 1);
}

// Capabilities the server does not give are asked once per server: the body is escaped
// meanwhile (the safe side), and another server is asked again.
TEST_F(FreedesktopNotifierTest, CapabilitiesThatCannotBeReadAreAskedOncePerServer) {
    // The server answers GetCapabilities with an error, so the notifier has no capability list to
    // go by.
    server.capabilitiesFail = true;
    serve();
    FreedesktopNotifier notifier;
    await(notifier.setUp());
    for (int i = 0; i < 2; ++i)
        await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("R&D <review> dans 5 min")));
    ASSERT_EQ(server.calls.size(), 2);
    // Even after a failure the question is asked only once for this server. The second show does
    // not ask again.
    EXPECT_EQ(server.capabilityQuestions, 1);
    for (const NotifyCall& call : server.calls)
        EXPECT_EQ(call.body, QStringLiteral("R&amp;D &lt;review&gt; dans 5 min"));

    // Another server takes the name; it reads no markup.
    QDBusServiceWatcher watcher(serviceName, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    // The name is released and claimed again on the same connection. For the bus this is a new
    // owner, and the notifier must ask again.
    serverBus.unregisterService(serviceName);
    server.capabilitiesFail = false;
    ASSERT_TRUE(serverBus.registerService(serviceName));
    // Waits until the client side has seen the new owner, so the next show is made against it.
    ASSERT_TRUE(waitUntil([&] { return registered.size() == 1; }));
    await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("R&D <review> dans 5 min")));
    // A second question for the second owner, which this time answers with the list.
    EXPECT_EQ(server.capabilityQuestions, 2);
    ASSERT_EQ(server.calls.size(), 3);
    // This owner lists no body-markup, so the body is sent raw with its `&`, `<` and `>` as typed.
    EXPECT_EQ(server.calls[2].body, QStringLiteral("R&D <review> dans 5 min"));
}

TEST_F(FreedesktopNotifierTest, SetUpFailsWithoutABus) {
    // The connection is built from a name that was never connected, so setUp has no bus and
    // throws.
    FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_THROW(await(notifier.setUp()), VarnoError);
}

TEST_F(FreedesktopNotifierTest, ClickingOurNotificationRaisesTheWindowNothingElseDoes) {
    serve();
    FreedesktopNotifier notifier;
    await(notifier.setUp());

    // `other` is made active first, so a later switch to `window` can only come from the
    // activation handler.
    QWidget window;
    window.setWindowTitle(QStringLiteral("client"));
    QWidget other;
    window.show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    int activations = 0;
    // The lambda runs with `window` as its context. It counts activations and brings `window` to
    // the front.
    QObject::connect(&notifier, &DesktopNotifier::activated, &window, [&] {
        ++activations;
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    await(notifier.show(QStringLiteral("Tache a venir"), QStringLiteral("X dans 5 min")));
    // The id the server gave to the notification just shown.
    const uint ours = server.nextId - 1;

    // Someone else's notification, another action, and a sender that does not own the name.
    Q_EMIT server.ActionInvoked(ours + 100, QStringLiteral("default"));
    Q_EMIT server.ActionInvoked(ours, QStringLiteral("snooze"));
    // A second connection of the test sends a signal with the same path and interface. Its sender
    // is not the owner of the notification name.
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    QDBusMessage forged =
        QDBusMessage::createSignal(objectPath, serviceName, QStringLiteral("ActionInvoked"));
    forged << ours << QStringLiteral("default");
    ASSERT_TRUE(impostor.send(forged));
    // Nothing is expected to happen, so a fixed wait replaces a condition before checking that the
    // count is still 0.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(QApplication::activeWindow(), &other);

    // Our id, the "default" action and the owning sender together make the one signal that counts.
    Q_EMIT server.ActionInvoked(ours, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));

    // Once closed, its id belongs to nobody of ours.
    Q_EMIT server.NotificationClosed(ours, 2);
    // Lets the closed signal be handled before the action signal is emitted.
    spin(std::chrono::milliseconds(100));
    Q_EMIT server.ActionInvoked(ours, QStringLiteral("default"));
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(activations, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(FreedesktopNotifierTest, ADueReminderReachesTheServer) {
    serve();
    QTemporaryDir home;
    // HOME points at a temporary directory, so files written under the home directory go to a
    // throwaway place.
    EnvOverride homeOverride("HOME", home.path());
    FakePlatform platform;
    FreedesktopNotifier notifier;
    // The notifier is placed in the platform, so NotificationService sends its reminder through
    // D-Bus to the recording server.
    Platform::instance().desktopNotifier = &notifier;
    // The clock is fixed 4 min 30 s before the task's 10:00 start on the same date. The body still
    // reads "dans 5 min".
    Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 55, 30)));
    await(OfflineCache::init());
    // The cache holds a single task with a start time and a scheduled date. The reminder is built
    // from its title.
    await(OfflineCache::cacheTasks(Json::array(
        {{{"id", 1}, {"title", "Write report"}, {"startTime", "10:00"}, {"scheduledDate", "2026-03-01"}}})));

    NotificationService service;
    await(service.init());
    await(service.scheduleTaskReminders());
    // The reminder comes asynchronously after scheduling, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 1; }));
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("Tache a venir"));
    EXPECT_EQ(server.calls[0].body, QStringLiteral("Write report dans 5 min"));
    spin(std::chrono::milliseconds(100));
    // Another 100 ms brings no second call, so the task is reminded of only once.
    EXPECT_EQ(server.calls.size(), 1);
    // Puts the clock back to real time for the tests that follow.
    Clock::reset();
}

} // namespace

#include "freedesktop_notifier_test.moc"
