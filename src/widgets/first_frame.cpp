#include "widgets/first_frame.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// Waits for the first paint of a screen or of any widget in it (a screen covered by its
// children gets no paint of its own), then goes.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget* screen, std::function<void()> then)
        : QObject(screen)
        , m_then(std::move(then)) {
        screen->installEventFilter(this);
        for (QWidget* child : screen->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_then) {
            const std::function<void()> then = std::move(m_then);
            m_then = nullptr;
            deleteLater(); // the filters go with it
            then();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstFrame(QWidget* screen, std::function<void()> then) {
    if (screen && then)
        new FirstFrame(screen, std::move(then));
}
