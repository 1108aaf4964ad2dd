#pragma once

#include "core/durations.h"
#include "platform/title_bar_menu_request.h"
#include "widgets/hover_fade.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class DelayedToolTip;

// The menu glyph: three short strokes in one colour.
class _MenuStrokePainter {
public:
    explicit _MenuStrokePainter(QColor color)
        : m_color(color) {}
    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const _MenuStrokePainter& old) const { return old.m_color != m_color; }

private:
    QColor m_color;
};

// A 30 by 30 icon button whose background fades to a hover colour.
class _HoverIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Duration hoverFade = durations::menuHoverFade;

    _HoverIconButton(QColor hoverColor, std::function<void()> action, std::function<QString()> accessibilityLabel,
                     std::function<void(QPainter&, QSizeF)> content, QWidget* parent = nullptr);

    void setHoverColor(QColor color);
    void setContent(std::function<void(QPainter&, QSizeF)> content);

    bool hovered() const { return m_hover->hovered(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_hoverColor;
    std::function<void(QPainter&, QSizeF)> m_content;
    HoverFade* m_hover;
};

// The title bar's menu button: asks the native host for the title-bar menu, the title
// bar's rows of the client's commands (ClientCommands), under the button and carries out
// the chosen entry.
class VarnoTitleBarMenuButton : public QWidget {
    Q_OBJECT
public:
    VarnoTitleBarMenuButton(bool dark, QColor foreground, bool showLogout, QWidget* parent = nullptr);

    void setState(bool dark, QColor foreground, bool showLogout);
    bool showLogout() const { return m_showLogout; }

    // Shows the native menu and runs the chosen entry; does nothing before the button
    // is laid out or when the host fails.
    QCoro::Task<> _open();

    _HoverIconButton* button() const { return m_button; }
    DelayedToolTip* toolTip() const { return m_toolTip; }

private:
    // The text of `key` in the current language, "{name}" filled with `name`.
    static QString _t(const QString& key, const QString& name = QString());
    TitleBarMenuRequest request(QRectF anchor) const;

    bool m_dark;
    QColor m_foreground;
    bool m_showLogout;
    _HoverIconButton* m_button; // the anchor: its rectangle places the menu
    DelayedToolTip* m_toolTip;
};
