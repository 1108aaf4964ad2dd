#pragma once

#include "core/durations.h"
#include "widgets/caption_icon_painter.h"
#include "widgets/hover_fade.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class DelayedToolTip;
class QVariantAnimation;

// One Windows-style caption button: a 38 by 30 box with its glyph centred, a hover
// background that fades in and out, and its tooltip after a short rest.
class _WinCaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Duration hoverFade = durations::captionHoverFade;

    _WinCaptionButton(QString tooltipKey, std::function<void()> action, bool isClose, bool dark,
                      QColor foreground, _CaptionKind kind, QWidget* parent = nullptr);

    void setAppearance(bool dark, QColor foreground);
    void setKind(_CaptionKind kind, QString tooltipKey);

    bool hovered() const { return m_hover->hovered(); }
    _CaptionKind kind() const { return m_kind; }
    // The tooltip in the current language, looked up when asked.
    QString tooltipText() const;
    DelayedToolTip* toolTip() const { return m_toolTip; }
    QVariantAnimation* hoverAnimation() const { return m_hover->animation(); }
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_tooltipKey;
    bool m_isClose;
    bool m_dark;
    QColor m_foreground;
    _CaptionKind m_kind;
    HoverFade* m_hover;
    DelayedToolTip* m_toolTip;
};

// Minimise, maximise or restore, and close, in a row only as wide as its buttons.
class _WindowsWindowButtons : public QWidget {
    Q_OBJECT
public:
    _WindowsWindowButtons(bool maximized, bool fullScreen, bool dark, QColor foreground,
                          QWidget* parent = nullptr);

    void setState(bool maximized, bool fullScreen, bool dark, QColor foreground);

    _WinCaptionButton* minimizeButton() const { return m_minimize; }
    _WinCaptionButton* maximizeButton() const { return m_maximize; }
    _WinCaptionButton* closeButton() const { return m_close; }

private:
    void onMaximizeOrRestore();

    bool m_maximized;
    bool m_fullScreen;
    _WinCaptionButton* m_minimize;
    _WinCaptionButton* m_maximize;
    _WinCaptionButton* m_close;
};
