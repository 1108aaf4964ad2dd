/*
 * Animates the hover level between 0 and 1 and repaints the button at each step. A new hover state
 * starts from the current level, so turning back mid-fade carries on smoothly from where it was.
 */
#include "widgets/hover_fade.h"

#include <QVariantAnimation>
#include <QWidget>

HoverFade::HoverFade(QWidget* button, std::chrono::milliseconds duration)
    : QObject(button)
    , m_button(button)
    , m_fade(new QVariantAnimation(this)) {
    m_fade->setDuration(int(duration.count()));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_level = value.toReal();
        m_button->update();
    });
}

void HoverFade::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_fade->stop();
    m_fade->setStartValue(m_level);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
    m_button->update();
}
