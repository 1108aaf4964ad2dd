#pragma once

#include "platform/menu_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The icon in the system's notification area. The facility opens the context menu on
// a right click by itself. Operations fail (VarnoError) where there is no tray.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    // `path` names an image file or a Qt resource.
    virtual QCoro::Task<> setIcon(QString path) = 0;
    virtual QCoro::Task<> setToolTip(QString text) = 0;
    virtual QCoro::Task<> setContextMenu(QList<MenuEntry> items) = 0;
    // A message balloon (or the desktop's notification) from the icon; fails where the
    // tray shows none or the icon is not shown.
    virtual QCoro::Task<> showMessage(QString title, QString body) = 0;

Q_SIGNALS:
    // The primary (left) button was pressed on the icon.
    void clicked();
    void menuItemClicked(const QString& id);
    // The user clicked the last message shown.
    void messageClicked();
};
