#include "services/desktop_chrome_theme.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/method_channel.h"

#include <QStringList>
#include <QVariantMap>

#include <exception>

DesktopChromeTheme& DesktopChromeTheme::instance() {
    static DesktopChromeTheme theme;
    return theme;
}

void DesktopChromeTheme::apply(const std::optional<QString>& value) {
    static const QStringList known{QStringLiteral("dark"), QStringLiteral("classic"),
                                   QStringLiteral("light")};
    const QString next = value && known.contains(*value) ? *value : QStringLiteral("light");
    if (next == m_theme)
        return;
    m_theme = next;
    _syncNativeCaption(); // not awaited: the host may answer late or never
    Q_EMIT changed();
}

QCoro::Task<> DesktopChromeTheme::syncNativeCaption() {
    co_await _syncNativeCaption();
}

QCoro::Task<> DesktopChromeTheme::_syncNativeCaption() {
    // Read the state now, so two quick changes send their own values in order.
    const QVariantMap argument{{QStringLiteral("dark"), isDark()}};
    try {
        co_await MethodChannels::instance().invokeMethod(QStringLiteral("varno/window_chrome"),
                                                         QStringLiteral("setCaptionDark"), argument);
    } catch (...) {
        // Without the host the caption stays as it is; our own frame follows `changed()`.
        logIgnored(lcApp, "the native caption");
    }
}
