#include "host/desktop_menu_host.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/method_channel.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <exception>

namespace {

QCoro::Task<> sendOpenSettings() {
    try {
        co_await MethodChannels::instance().invokeMethod(QStringLiteral("varno/desktop_menu"),
                                                         QStringLiteral("openSettings"));
    } catch (...) {
        // No one is listening: the shortcut does nothing.
        logIgnored(lcApp, "the settings shortcut");
    }
}

} // namespace

DesktopMenuHost::DesktopMenuHost(QWidget* window, QObject* parent)
    : QObject(parent) {
    // Ctrl+, is the preferences shortcut on Linux and Windows; add the platform's own
    // binding where it defines one.
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Preferences))
        if (!keys.contains(key))
            keys << key;
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &DesktopMenuHost::openSettings);
        m_shortcuts << shortcut;
    }
}

DesktopMenuHost::~DesktopMenuHost() {
    qDeleteAll(m_shortcuts);
}

void DesktopMenuHost::openSettings() {
    sendOpenSettings();
}
