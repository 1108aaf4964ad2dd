/*
 * Marks start-up trace points when the splash, login and home screens first paint. The splash is
 * watched at once if it is already current, and later screens are caught through the root's
 * routeChanged signal. Nothing is watched unless startup debug logging is on.
 */
#include "app/startup_frames.h"

#include "app/varno_app.h"
#include "core/logging.h"
#include "core/startup_trace.h"
#include "widgets/first_frame.h"

#include <QWidget>

namespace {

void watchFirstFrame(QWidget* screen, const char* moment) {
    afterFirstFrame(screen, [moment] { startuptrace::mark(moment); });
}

} // namespace

void traceScreenFrames(VarnoApp& root) {
    if (!lcStartup().isDebugEnabled())
        return;
    if (root.currentRoute() == QLatin1String(VarnoApp::initialRoute))
        watchFirstFrame(root.currentScreen(), "first splash frame painted");
    // Because root is the connection's context, the connection ends when root is destroyed, so the
    // by-reference capture is never used after that.
    QObject::connect(&root, &VarnoApp::routeChanged, &root, [&root](const QString& name) {
        if (name == QStringLiteral("/login"))
            watchFirstFrame(root.currentScreen(), "login screen painted");
        else if (name == QStringLiteral("/home"))
            watchFirstFrame(root.currentScreen(), "home screen painted");
    });
}
