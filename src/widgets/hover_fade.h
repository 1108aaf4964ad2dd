#pragma once

#include <QObject>

#include <chrono>

class QVariantAnimation;
class QWidget;

// The hover background of a small button: follows the pointer in and out with a short
// fade, and repaints the button at every step. `level()` runs from 0 (no background) to
// 1 (the full hover colour).
class HoverFade : public QObject {
    Q_OBJECT
public:
    HoverFade(QWidget* button, std::chrono::milliseconds duration);

    void setHovered(bool hovered);
    bool hovered() const { return m_hovered; }
    qreal level() const { return m_level; }
    QVariantAnimation* animation() const { return m_fade; }

private:
    QWidget* m_button;
    QVariantAnimation* m_fade;
    bool m_hovered = false;
    qreal m_level = 0;
};
