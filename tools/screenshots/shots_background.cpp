// The menus' entries for running in the background: the tray menu as the tray draws it
// (English and German, the longest labels), with the start at log-in on. The title-bar
// menu's shots (shots_frame.cpp) show the same entries, since the log-in start here is
// an in-memory one that is on.

#include "shot_registry.h"

#include "platform/autostart.h"
#include "platform/platform.h"
#include "platform/ui/drawn_menu.h"
#include "services/client_commands.h"

#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

class MemoryAutostart final : public Autostart {
public:
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override { enabled = on; }
};

MemoryAutostart& memoryAutostart() {
    static MemoryAutostart autostart;
    return autostart;
}

// The tray's menu, open, on a plain backdrop.
class TrayMenuShot : public QWidget {
public:
    explicit TrayMenuShot(const QString& lang) {
        addMenuEntries(m_menu, ClientCommands::client().entries(CommandMenu::Tray, lang, {}));
        m_menu.popup(QPoint(24, 24));
        QTimer::singleShot(300, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xDD, 0xE1, 0xE8));
        painter.drawPixmap(24, 24, m_menu.grab());
    }

private:
    QMenu m_menu;
};

const bool registered = [] {
    Platform::instance().autostart = &memoryAutostart();
    for (const char* lang : {"en", "de"}) {
        const QString code = QString::fromLatin1(lang);
        shots::registerShot(
            QStringLiteral("tray_menu_") + code, [code] { return new TrayMenuShot(code); }, QSize(420, 240), 600);
    }
    return true;
}();

} // namespace
