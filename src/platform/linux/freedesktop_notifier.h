#pragma once

#include "core/durations.h"
#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QSet>

#include <optional>

// Notifications through the freedesktop notification server on the session bus
// (org.freedesktop.Notifications). Clicking one of ours emits activated(). Texts are
// shown as written: a server that reads markup in the body gets it escaped.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QObject* parent = nullptr);
    FreedesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Done once the session bus can be reached: the server itself may start later.
    QCoro::Task<> setUp() override;
    QCoro::Task<> show(QString title, QString body) override;
    // Whether a notification server owns its name on the bus now, or the bus can start one.
    QCoro::Task<bool> serverPresent();

    static constexpr const char* appName = "Varno";
    static constexpr const char* desktopEntry = "varno";
    static constexpr const char* soundName = "message-new-instant";
    static constexpr Duration callTimeout = durations::notificationCall;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);
    void onServerChanged();

private:
    QString appIcon() const;
    // Whether the server reads markup in the body (or cannot say); asked once per server.
    QCoro::Task<bool> bodyTakesMarkup();

    QDBusConnection m_bus;
    bool m_listening = false;
    QString m_icon;
    std::optional<bool> m_bodyMarkup; // the server's answer, or true when it gave none
    // Ids the server gave our notifications; the server's signals concern every client.
    QSet<uint> m_shown;
};
