#pragma once

#include "core/durations.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;
class QWidget;

// Shows a widget's tooltip after the pointer has rested on it for a fixed time, with a
// text looked up when it shows; the style's own tooltip delay does not apply.
class DelayedToolTip : public QObject {
    Q_OBJECT
public:
    static constexpr Duration delay = durations::tooltipDelay;

    DelayedToolTip(QWidget* widget, std::function<QString()> text);

    QString text() const { return m_text(); }
    QTimer* timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QWidget* m_widget;
    std::function<QString()> m_text;
    QTimer* m_timer;
};
