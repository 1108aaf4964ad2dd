#pragma once

#include "core/async.h"
#include "core/errors.h"
#include "platform/tray_icon.h"

#include <QList>
#include <QString>

#include <utility>

// A tray that records what it is asked to show; the icon and the messages can be made
// to fail as where there is no notification area.
class FakeTray final : public TrayIcon {
public:
    QString icon, toolTip;
    QList<MenuEntry> menu;
    QList<std::pair<QString, QString>> messages;
    bool failIcon = false;
    bool hangIcon = false; // setIcon waits until release(), then fails
    bool failMessages = false;
    int menus = 0;

    QCoro::Task<> setIcon(QString path) override {
        if (hangIcon) {
            co_await async::afterSignal(this, &TrayIcon::menuItemClicked);
            throw VarnoError(VarnoError::Kind::Channel, "the tray never answered");
        }
        if (failIcon)
            throw VarnoError(VarnoError::Kind::Channel, "no tray");
        icon = path;
        co_return;
    }
    QCoro::Task<> setToolTip(QString text) override {
        toolTip = text;
        co_return;
    }
    QCoro::Task<> setContextMenu(QList<MenuEntry> items) override {
        ++menus;
        menu = items;
        co_return;
    }
    QCoro::Task<> showMessage(QString title, QString body) override {
        if (failMessages)
            throw VarnoError(VarnoError::Kind::Channel, "no tray messages");
        messages.append({title, body});
        co_return;
    }
    void click() { Q_EMIT clicked(); }
    void choose(const QString& key) { Q_EMIT menuItemClicked(key); }
    void clickMessage() { Q_EMIT messageClicked(); }
    void release() { Q_EMIT menuItemClicked(QStringLiteral("(none)")); }
};
