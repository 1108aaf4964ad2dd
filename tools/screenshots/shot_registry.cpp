/*
 * Holds the list of shots and the helpers shots use while the screenshot program renders them.
 * Shot files call registerShot from namespace-scope initializers, and it returns true so it can
 * initialize a bool. settle installs an application-wide paint watcher and polls until painting
 * has stopped for a while or a time limit passes. prepareProcess must run before the application
 * object exists. Environment points the Platform registry at the in-memory facilities in its
 * constructor and restores the saved pointers in its destructor.
 */
#include "shot_registry.h"
#include "shot_platform.h"

#include "platform/platform.h"
#include "widgets/first_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace shots {

namespace {
// A function-local static is built on first use, so registrations made during other files' static
// initialization never find it unconstructed.
std::vector<Shot>& registry() {
    static std::vector<Shot> shots;
    return shots;
}
} // namespace

bool registerShot(const QString& name, std::function<QWidget*()> make, QSize size, int settleMs) {
    registry().push_back({name, std::move(make), size, settleMs});
    return true;
}

const std::vector<Shot>& all() {
    return registry();
}

namespace {
// The moment anything of the application was last painted.
class PaintWatch final : public QObject {
public:
    // An application-wide filter sees events for every object before they are delivered.
    PaintWatch() { qApp->installEventFilter(this); }
    bool painted() const { return m_last.isValid(); }
    qint64 quietFor() const { return m_last.elapsed(); }

protected:
    // Only paints of widgets reset the clock. Returning false lets every event through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_last.restart();
        return false;
    }

private:
    QElapsedTimer m_last;
};
} // namespace

// The step is queued on the window, so it runs after the first-frame callback has returned and
// outside that paint.
void afterFirstFrameThen(QWidget* window, std::function<void()> step) {
    afterFirstFrame(window, [window, step = std::move(step)] {
        QMetaObject::invokeMethod(window, [step] { step(); }, Qt::QueuedConnection);
    });
}

// Polls every 10 ms. Example with a limit of 1300: if the last paint is at 400 ms, the loop quits
// near 650 ms. A screen that never paints, or keeps painting, runs the full 1300 ms.
void settle(int limitMs) {
    // Longer than any step of a state that waits on a painted frame, shorter than a text
    // cursor's blink.
    constexpr qint64 quietMs = 250;
    PaintWatch watch;
    QElapsedTimer since;
    since.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((watch.painted() && watch.quietFor() >= quietMs) || since.elapsed() >= limitMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
}

const QStringList& languages() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")};
    return codes;
}

MemoryCredentialStore& credentials() {
    static MemoryCredentialStore store;
    return store;
}

// QStandardPaths test mode is switched on after the environment variables are set, before any path
// is asked for.
void prepareProcess(const QString& dataRoot) {
    // No real service is reached: requests fail at once on a closed loopback port.
    qputenv("VARNO_SERVICE_ORIGIN", "http://127.0.0.1:9");
    qputenv("LOCALAPPDATA", dataRoot.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

// The current pointers are saved before the swap. Three of the replacements are members of this
// object, so it must outlive any code that uses them.
Environment::Environment() {
    Platform& platform = Platform::instance();
    m_before = {platform.credentials, platform.preferences, platform.urlLauncher, platform.connectivity};
    platform.credentials = &credentials();
    platform.preferences = &m_preferences;
    platform.urlLauncher = &m_launcher;
    platform.connectivity = &m_connectivity;
}

Environment::~Environment() {
    Platform& platform = Platform::instance();
    platform.credentials = m_before.credentials;
    platform.preferences = m_before.preferences;
    platform.urlLauncher = m_before.urlLauncher;
    platform.connectivity = m_before.connectivity;
}

} // namespace shots
