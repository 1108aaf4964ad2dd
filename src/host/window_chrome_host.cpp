/*
 * Answers "setCaptionDark" on the window-chrome channel: the caption is repainted through the
 * platform's caption appearance and the darkness is recorded. The handler holds the host only
 * through a QPointer, so a call after the host is gone does nothing, and the destructor removes
 * the handler only after install() ran.
 */
#include "host/window_chrome_host.h"

#include "platform/method_channel.h"
#include "platform/platform.h"
#include "platform/ui/caption_appearance.h"
#include "widgets/varno_theme.h"

#include <QVariantMap>

namespace {

const QString chromeChannel = QStringLiteral("varno/window_chrome");

} // namespace

WindowChromeHost::WindowChromeHost(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window) {}

WindowChromeHost::~WindowChromeHost() {
    if (m_installed)
        MethodChannels::instance().removeHandler(chromeChannel);
}

void WindowChromeHost::install() {
    QPointer<WindowChromeHost> self(this);
    MethodChannels::instance().setHandler(chromeChannel, [self](QString method, QVariant argument) {
        return answer(self, std::move(method), std::move(argument));
    });
    m_installed = true;
}

QCoro::Task<QVariant> WindowChromeHost::answer(QPointer<WindowChromeHost> self, QString method,
                                               QVariant argument) {
    // Only a well-formed request changes anything; every other call has no result.
    if (self && method == QStringLiteral("setCaptionDark") && argument.canConvert<QVariantMap>()) {
        const QVariant dark = argument.toMap().value(QStringLiteral("dark"));
        // Only a real bool counts: "true" as a string or 1 as a number is ignored.
        if (dark.typeId() == QMetaType::Bool)
            self->setCaptionDark(dark.toBool());
    }
    co_return QVariant();
}

void WindowChromeHost::setCaptionDark(bool dark) {
    CaptionAppearance* appearance = Platform::instance().caption;
    if (appearance && m_window)
        appearance->setCaptionDark(m_window, dark, VarnoTheme::chromeColors(dark).background);
    // The caption is repainted on every request, but the signal fires only on a change; m_dark
    // starts false, so a first request for light emits nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT captionDarkChanged(dark);
}
