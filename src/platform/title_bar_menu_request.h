#pragma once

#include "platform/menu_entry.h"

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QVariant>

// The "show" call on "varno/title_bar_menu", written and read in this one place by the
// client and the host. The argument map holds every entry's id mapped to its label, the
// about texts, "showLogout", "dark" and the anchor, as native hosts read it; "items" adds
// what the menu draws, in order, with each entry's state.
struct TitleBarMenuRequest {
    static constexpr const char* channel = "varno/title_bar_menu";
    static constexpr const char* method = "show";

    QList<QPair<QString, QString>> labels; // every entry of the menu, offered now or not
    QList<MenuEntry> items;                // what the menu draws
    QString aboutTitle;
    QString aboutBody;
    bool showLogout = false;
    bool dark = false;
    QRectF anchor; // the menu button, in the window's coordinates

    QVariant toArgument() const;
    // What the host draws from; `labels` stays empty, each item's label being its id's
    // entry. Missing or mistyped values read as empty.
    static TitleBarMenuRequest fromArgument(const QVariant& argument);
};
