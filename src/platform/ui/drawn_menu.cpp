/*
 * Fills a QMenu from menu entries in order, storing each action's id as its data; headings get a
 * bold copy of the menu's font.
 */
#include "platform/ui/drawn_menu.h"

#include <QAction>
#include <QFont>
#include <QMenu>

void addMenuEntries(QMenu& menu, const QList<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.label);
        action->setData(entry.id);
        if (entry.heading) {
            QFont bold = menu.font();
            bold.setBold(true);
            action->setFont(bold);
        }
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        action->setEnabled(entry.enabled);
    }
}
