#include "app/startup_frames.h"

#include "app/varno_app.h"
#include "core/logging.h"
#include "core/startup_trace.h"

#include <QEvent>
#include <QPointer>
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

void watchFirstFrame(QWidget* screen, const char* moment) {
    afterFirstFrame(screen, [moment] { startuptrace::mark(moment); });
}

} // namespace

void afterFirstFrame(QWidget* screen, std::function<void()> then) {
    if (screen && then)
        new FirstFrame(screen, std::move(then));
}

void traceScreenFrames(VarnoApp& root) {
    if (!lcStartup().isDebugEnabled())
        return;
    if (root.currentRoute() == QLatin1String(VarnoApp::initialRoute))
        watchFirstFrame(root.currentScreen(), "first splash frame painted");
    QObject::connect(&root, &VarnoApp::routeChanged, &root, [&root](const QString& name) {
        if (name == QStringLiteral("/login"))
            watchFirstFrame(root.currentScreen(), "login screen painted");
    });
}
