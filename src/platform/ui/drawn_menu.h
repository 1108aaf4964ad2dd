#pragma once

#include "platform/menu_entry.h"

#include <QList>

class QMenu;

// Adds `entries` to `menu` as both of the client's menus draw them: each action carries
// its entry's id as its data, so whoever owns the menu answers `QMenu::triggered` with it.
void addMenuEntries(QMenu& menu, const QList<MenuEntry>& entries);
