/*
 * Shows a tooltip once the pointer rests. Enter starts a single-shot timer, while leaving,
 * pressing or hiding stops it and hides any tip. The timeout shows the text centred below the
 * widget, 6 pixels under its bottom edge.
 */
#include "widgets/delayed_tooltip.h"

#include <QEvent>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

DelayedToolTip::DelayedToolTip(QWidget* widget, std::function<QString()> text)
    : QObject(widget)
    , m_widget(widget)
    , m_text(std::move(text))
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setInterval(delay);
    connect(m_timer, &QTimer::timeout, this, &DelayedToolTip::show);
    widget->installEventFilter(this);
}

bool DelayedToolTip::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        m_timer->start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_timer->stop();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        return true; // the style's delay would show it early
    default:
        break;
    }
    return false;
}

void DelayedToolTip::show() {
    // Checked again when the timer fires; the text function is called only now, so the tip shows
    // the current text.
    if (m_widget->underMouse())
        QToolTip::showText(m_widget->mapToGlobal(QPoint(m_widget->width() / 2, m_widget->height() + 6)),
                           text(), m_widget);
}
