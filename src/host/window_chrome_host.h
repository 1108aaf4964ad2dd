#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// The host side of "varno/window_chrome": keeps the caption state the client asks for
// and applies it to the main window.
class WindowChromeHost : public QObject {
    Q_OBJECT
public:
    // The caption is painted through the platform's CaptionAppearance, when there is one.
    explicit WindowChromeHost(QWidget* window, QObject* parent = nullptr);
    ~WindowChromeHost() override;

    // Registers the channel handler; removed again when the host goes.
    void install();
    bool captionDark() const { return m_dark; }

Q_SIGNALS:
    void captionDarkChanged(bool dark);

private:
    static QCoro::Task<QVariant> answer(QPointer<WindowChromeHost> self, QString method, QVariant argument);
    void setCaptionDark(bool dark);

    QPointer<QWidget> m_window;
    bool m_dark = false;
    bool m_installed = false;
};
