#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class VarnoTitleBarMenuButton;
class _WindowsWindowButtons;

// The 48-pixel title bar: the logo, the menu button, an empty area that moves the
// window, and the caption buttons. Dragging the logo or the empty area moves the
// window; a double click there toggles maximisation.
class VarnoTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 48;
    static constexpr int logoSize = 22;
    static constexpr const char* logoAsset = ":/assets/images/varno_logo_256.png";

    VarnoTitleBar(bool maximized, bool fullScreen, bool compact, bool dark, bool showLogout,
                  QWidget* parent = nullptr);

    void setState(bool maximized, bool fullScreen, bool compact, bool dark, bool showLogout);

    bool dark() const { return m_dark; }
    QMargins sideMargins() const;
    QWidget* logo() const { return m_logo; }
    QWidget* dragArea() const { return m_dragArea; }
    VarnoTitleBarMenuButton* menuButton() const { return m_menu; }
    _WindowsWindowButtons* captionButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_dark;
    QWidget* m_logo;
    QWidget* m_dragArea;
    VarnoTitleBarMenuButton* m_menu;
    _WindowsWindowButtons* m_buttons;
    bool m_pressed = false; // a press on a drag handle that has not moved far yet
    QPoint m_pressedAt;
};
