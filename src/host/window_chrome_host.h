#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

// Paints the native caption of a top-level window dark or light. Windows does it with
// DWM; where the system title bar is hidden and the client draws its own, there is
// nothing native to paint.
class CaptionAppearance {
public:
    virtual ~CaptionAppearance() = default;
    virtual void setCaptionDark(QWidget* window, bool dark) = 0;
};

// The caption appearance of this platform.
std::unique_ptr<CaptionAppearance> createCaptionAppearance();

// The host side of "varno/window_chrome": keeps the caption state the client asks for
// and applies it to the main window.
class WindowChromeHost : public QObject {
    Q_OBJECT
public:
    WindowChromeHost(QWidget* window, std::unique_ptr<CaptionAppearance> appearance,
                     QObject* parent = nullptr);
    ~WindowChromeHost() override;

    // Registers the channel handler; removed again when the host goes.
    void install();
    bool captionDark() const { return m_dark; }

Q_SIGNALS:
    void captionDarkChanged(bool dark);

private:
    void setCaptionDark(bool dark);

    QPointer<QWidget> m_window;
    std::unique_ptr<CaptionAppearance> m_appearance;
    bool m_dark = false;
    bool m_installed = false;
};
