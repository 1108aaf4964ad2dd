#pragma once

#include <QList>
#include <QString>

// One line of a drawn menu (the tray's, the title bar's): a command the user can choose,
// or a separator, which has neither id nor label.
struct MenuEntry {
    QString id = {};
    QString label = {};
    bool separator = false;
    bool heading = false; // drawn as the menu's title, in bold
    bool checkable = false;
    bool checked = false;
    bool enabled = true;

    bool operator==(const MenuEntry&) const = default;
};
