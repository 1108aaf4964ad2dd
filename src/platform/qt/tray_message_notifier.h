#pragma once

#include "platform/desktop_notifier.h"

#include <QPointer>

#include <functional>

class TrayIcon;

// Desktop notifications as messages of the client's tray icon: where the desktop has no
// notification service of its own the client can reach (Windows here, a Linux session
// bus without a notification server). Clicking the message emits activated().
class TrayMessageNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    explicit TrayMessageNotifier(TrayIcon* tray, QObject* parent = nullptr);

    QCoro::Task<> setUp() override;
    QCoro::Task<> show(QString title, QString body) override;

private:
    QPointer<TrayIcon> m_tray;
};

// One notifier while `firstAvailable` says it can show, the other otherwise; asked at
// each notification, so a notification server that starts or ends later is followed.
// A notification the first one fails to show goes to the other.
class FallbackNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    using Available = std::function<QCoro::Task<bool>()>;
    FallbackNotifier(DesktopNotifier* first, Available firstAvailable, DesktopNotifier* second,
                     QObject* parent = nullptr);

    // Fails only when neither can be set up.
    QCoro::Task<> setUp() override;
    QCoro::Task<> show(QString title, QString body) override;

private:
    QPointer<DesktopNotifier> m_first;
    Available m_firstAvailable;
    QPointer<DesktopNotifier> m_second;
    bool m_firstReady = false;
    bool m_secondReady = false;
};
