#include "platform/linux/freedesktop_notifier.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/paths.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
const QString iconResource = QStringLiteral(":/assets/images/varno_logo_256.png");
const QString iconFile = QStringLiteral("notification-icon.png");

// The server reads the icon from a file; ours is compiled in. Written only when it changed.
QString iconOnDisk() {
    QFile resource(iconResource);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = resource.readAll();
    const QString folder = Paths::varnoDataDir();
    const QString target = Paths::join(folder, iconFile);
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == image)
        return target;
    existing.close();
    QSaveFile out(target);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) || out.write(image) != image.size() ||
        !out.commit())
        return {};
    return target;
}

// A server that takes markup in the body would draw the page's or an invitation's
// "<b>" and "<a href>": the text is shown as written instead.
QString escapedMarkup(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QObject* parent)
    : FreedesktopNotifier(QDBusConnection::sessionBus(), parent) {}

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : DesktopNotifier(parent)
    , m_bus(bus) {}

QCoro::Task<> FreedesktopNotifier::setUp() {
    if (!m_bus.isConnected())
        throw VarnoError(VarnoError::Kind::Connection, "no session bus");
    if (!m_listening) {
        // Naming the service makes the bus deliver only what its current owner sends.
        m_listening = m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onActionInvoked(uint, QString))) &&
                      m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint)));
        if (!m_listening)
            throw VarnoError(VarnoError::Kind::Connection, "notification signals unavailable");
        // Ids belong to the server that gave them; another server reuses them.
        auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &FreedesktopNotifier::onServerChanged);
    }
    if (m_icon.isEmpty())
        m_icon = appIcon();
    co_return;
}

QString FreedesktopNotifier::appIcon() const {
    const QString file = iconOnDisk();
    // Without a file, the icon the installed desktop entry names.
    return file.isEmpty() ? QString::fromLatin1(desktopEntry) : QUrl::fromLocalFile(file).toString();
}

QCoro::Task<bool> FreedesktopNotifier::bodyTakesMarkup() {
    if (m_bodyMarkup)
        co_return *m_bodyMarkup;
    QPointer<FreedesktopNotifier> self(this);
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(ask, callTimeout.ms()));
    if (!watcher.isFinished())
        co_await async::afterSignal(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QStringList> reply = watcher;
    if (!self)
        co_return true;
    // Without an answer the body is escaped (the safe side), and stays so until another
    // server takes the name: asking again would hold each later reminder up to the call's
    // time-out again.
    m_bodyMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
    co_return *m_bodyMarkup;
}

QCoro::Task<> FreedesktopNotifier::show(QString title, QString body) {
    QPointer<FreedesktopNotifier> self(this);
    const bool markup = co_await bodyTakesMarkup();
    if (!self)
        co_return;
    if (markup)
        body = escapedMarkup(body);

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)},
        {QStringLiteral("sound-name"), QString::fromLatin1(soundName)},
    };
    // The label of the default action is not shown by most servers: a click on the
    // notification itself invokes it.
    const QStringList actions{defaultAction, QStringLiteral("Ouvrir")};
    call << QString::fromLatin1(appName) << uint(0) << m_icon << title << body << actions << hints << int(-1);

    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, callTimeout.ms()));
    if (!watcher.isFinished())
        co_await async::afterSignal(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<uint> reply = watcher;
    if (reply.isError())
        throw VarnoError(VarnoError::Kind::Connection, reply.error().name().toStdString());
    if (self)
        m_shown.insert(reply.value());
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (action == defaultAction && m_shown.contains(id))
        Q_EMIT activated();
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    m_shown.remove(id);
}

void FreedesktopNotifier::onServerChanged() {
    m_shown.clear();
    m_bodyMarkup.reset(); // another server, its own capabilities
}

QCoro::Task<bool> FreedesktopNotifier::serverPresent() {
    if (!m_bus.isConnected())
        co_return false;
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    QDBusMessage owned = QDBusMessage::createMethodCall(bus, busPath, bus, QStringLiteral("NameHasOwner"));
    owned << service;
    QDBusPendingCallWatcher ownedWatcher(m_bus.asyncCall(owned, callTimeout.ms()));
    if (!ownedWatcher.isFinished())
        co_await async::afterSignal(&ownedWatcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<bool> hasOwner = ownedWatcher;
    if (!hasOwner.isError() && hasOwner.value())
        co_return true;
    const QDBusMessage startable =
        QDBusMessage::createMethodCall(bus, busPath, bus, QStringLiteral("ListActivatableNames"));
    QDBusPendingCallWatcher startableWatcher(m_bus.asyncCall(startable, callTimeout.ms()));
    if (!startableWatcher.isFinished())
        co_await async::afterSignal(&startableWatcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QStringList> names = startableWatcher;
    co_return !names.isError() && names.value().contains(service);
}
