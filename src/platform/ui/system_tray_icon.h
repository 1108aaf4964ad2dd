#pragma once

#include "platform/tray_icon.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray port on QSystemTrayIcon. Where the desktop has no notification area (a bare
// X server, some Wayland shells) every operation fails and nothing is shown.
class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    QCoro::Task<> setIcon(QString path) override;
    QCoro::Task<> setToolTip(QString text) override;
    QCoro::Task<> setContextMenu(QList<MenuEntry> items) override;
    QCoro::Task<> showMessage(QString title, QString body) override;

private:
    QSystemTrayIcon& requireTray();

    std::unique_ptr<QMenu> m_menu; // a tray menu has no parent window
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
