#include "app/varno_main_window.h"

#include "app/window_placement.h"
#include "services/app_commands.h"
#include "services/desktop_tray_service.h"
#include "widgets/accessible_roles.h"
#include "widgets/frameless_resize_grips.h"
#include "widgets/varno_title_bar_menu.h"
#include "widgets/window_actions.h"

#include <QIcon>
#include <QKeySequence>
#include <QShortcut>

VarnoMainWindow::VarnoMainWindow(QWidget* parent)
    : QWidget(parent)
    , m_grips(new FramelessResizeGrips(this))
    , m_placement(new WindowPlacementKeeper(this)) {
    setWindowFlag(Qt::FramelessWindowHint);
    // A window, named before any title reaches the window system: assistive technology
    // asks early.
    accessibleRoles::markWindow(this);
    setAccessibleName(QStringLiteral("Varno"));
    setWindowIcon(QIcon(QString::fromLatin1(DesktopTrayService::iconPath)));

    QList<QKeySequence> fullScreenKeys{QKeySequence(Qt::Key_F11)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::FullScreen))
        if (!fullScreenKeys.contains(key))
            fullScreenKeys << key;
    for (const QKeySequence& key : fullScreenKeys)
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                [] { WindowActions::toggleFullScreen(); });
    // Quits, also while closing the window only hides it.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            [] { AppCommands::instance().quit(); });
    // The window menu's key: the title-bar menu stands in for the system's.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this), &QShortcut::activated, this,
            [this] { openTitleBarMenu(); });
}

void VarnoMainWindow::openTitleBarMenu() {
    for (VarnoTitleBarMenuButton* menu : findChildren<VarnoTitleBarMenuButton*>()) {
        if (menu->isVisible()) {
            menu->_open();
            return;
        }
    }
}
