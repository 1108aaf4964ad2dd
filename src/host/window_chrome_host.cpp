#include "host/window_chrome_host.h"

#include "platform/method_channel.h"

#include <QVariantMap>

namespace {

const QString channelName = QStringLiteral("varno/window_chrome");

// The system title bar is hidden here and the frame draws its own caption, which
// follows the chrome theme directly; the state is kept for whoever asks.
class DrawnCaptionAppearance final : public CaptionAppearance {
public:
    void setCaptionDark(QWidget*, bool) override {}
};

} // namespace

std::unique_ptr<CaptionAppearance> createCaptionAppearance() {
    return std::make_unique<DrawnCaptionAppearance>();
}

WindowChromeHost::WindowChromeHost(QWidget* window, std::unique_ptr<CaptionAppearance> appearance,
                                   QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_appearance(std::move(appearance)) {}

WindowChromeHost::~WindowChromeHost() {
    if (m_installed)
        MethodChannels::instance().removeHandler(channelName);
}

void WindowChromeHost::install() {
    QPointer<WindowChromeHost> self(this);
    MethodChannels::instance().setHandler(
        channelName, [self](QString method, QVariant argument) -> QCoro::Task<QVariant> {
            // Only a well-formed request changes anything; every other call has no result.
            if (self && method == QStringLiteral("setCaptionDark") && argument.canConvert<QVariantMap>()) {
                const QVariant dark = argument.toMap().value(QStringLiteral("dark"));
                if (dark.typeId() == QMetaType::Bool)
                    self->setCaptionDark(dark.toBool());
            }
            co_return QVariant();
        });
    m_installed = true;
}

void WindowChromeHost::setCaptionDark(bool dark) {
    if (m_appearance && m_window)
        m_appearance->setCaptionDark(m_window, dark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT captionDarkChanged(dark);
}
