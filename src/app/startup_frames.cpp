#include "app/startup_frames.h"

#include "app/varno_app.h"
#include "core/logging.h"
#include "core/startup_trace.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Marks the first paint of a screen or of any widget in it (a screen covered by its
// children gets no paint of its own), then goes.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget* screen, const char* moment)
        : QObject(screen)
        , m_moment(moment) {
        screen->installEventFilter(this);
        for (QWidget* child : screen->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_marked) {
            m_marked = true;
            startuptrace::mark(m_moment);
            deleteLater(); // the filters go with it
        }
        return false;
    }

private:
    const char* m_moment;
    bool m_marked = false;
};

void watchFirstFrame(QWidget* screen, const char* moment) {
    if (screen)
        new FirstFrame(screen, moment);
}

} // namespace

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
