/*
 * Implements the tray port lazily. The first operation, through requireTray, creates the
 * QSystemTrayIcon and connects its signals, and later operations reuse it. setIcon checks the icon
 * and shows the tray. setContextMenu rebuilds the menu from its entries on each call and relays
 * the chosen action's data as menuItemClicked. showMessage needs a visible tray, so it fails until
 * setIcon has shown one.
 */
#include "platform/ui/system_tray_icon.h"

#include "core/errors.h"
#include "platform/ui/drawn_menu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon(QObject* parent)
    : TrayIcon(parent) {}

SystemTrayIcon::~SystemTrayIcon() = default;

// Availability is checked on every call, not just when the tray is created, so a tray that
// disappears makes later operations fail.
QSystemTrayIcon& SystemTrayIcon::requireTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw VarnoError(VarnoError::Kind::Channel, "no system tray");
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        // A left click; the right click opens the context menu by itself.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    if (why == QSystemTrayIcon::Trigger)
                        Q_EMIT clicked();
                });
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }
    return *m_tray;
}

QCoro::Task<> SystemTrayIcon::setIcon(QString path) {
    QSystemTrayIcon& tray = requireTray();
    const QIcon icon(path);
    // Both checks reject a path that gives no usable image before the current icon is touched.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        throw VarnoError(VarnoError::Kind::Format, "tray icon cannot be read");
    tray.setIcon(icon);
    // The tray is shown only here, which is what lets showMessage pass its visibility check.
    tray.show();
    co_return;
}

QCoro::Task<> SystemTrayIcon::setToolTip(QString text) {
    requireTray().setToolTip(text);
    co_return;
}

QCoro::Task<> SystemTrayIcon::setContextMenu(QList<MenuEntry> items) {
    QSystemTrayIcon& tray = requireTray();
    auto menu = std::make_unique<QMenu>();
    addMenuEntries(*menu, items);
    connect(menu.get(), &QMenu::triggered, this,
            [this](QAction* action) { Q_EMIT menuItemClicked(action->data().toString()); });
    // The tray does not own the menu; m_menu keeps it alive for as long as it is set.
    tray.setContextMenu(menu.get());
    // The menu drawn before may be the one whose choice led here (a checkable entry's
    // new state): it goes once its signal has returned.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
    co_return;
}

QCoro::Task<> SystemTrayIcon::showMessage(QString title, QString body) {
    QSystemTrayIcon& tray = requireTray();
    if (!tray.isVisible() || !QSystemTrayIcon::supportsMessages())
        throw VarnoError(VarnoError::Kind::Channel, "the tray shows no messages");
    tray.showMessage(title, body, tray.icon());
    co_return;
}
