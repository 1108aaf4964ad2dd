// A start with a saved session while the service cannot be reached, from the splash on:
// the home screen on the offline copy, or the login screen's saved-session card when
// there is no copy. The session's restore really fails (a closed loopback port).

#include "shot_platform.h"
#include "shot_registry.h"
#include "shot_tasks.h"

#include "app/varno_app.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"
#include "widgets/varno_desktop_frame.h"

namespace {

QWidget* offlineStart(const QString& lang, bool copy) {
    // Nothing answers here: the restore fails at once with a refused connection.
    qputenv("VARNO_SERVICE_ORIGIN", "http://127.0.0.1:9");
    DesktopLocaleService::setLanguage(lang);
    shots::credentials().values[QStringLiteral("jwt_token")] = QStringLiteral("saved-token");
    shots::credentials().values[QStringLiteral("last_email")] = QStringLiteral("ada@example.com");
    // The cache is open and filled before the screens read it.
    QCoro::waitFor(OfflineCache::init());
    QCoro::waitFor(OfflineCache::clearAll());
    if (copy)
        QCoro::waitFor(OfflineCache::cacheTasks(shots::dayOfTasks()));

    auto* window = new QWidget;
    auto* session = new AuthService(window);
    auto* app = new VarnoApp(*session, window, window);
    app->setRouteWrapper([](VarnoApp& root, QWidget* content) -> QWidget* {
        return new VarnoDesktopFrame(content, &root.session());
    });
    app->start();
    return window;
}

const bool registered = [] {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fr")}) {
        const QString suffix = QLatin1Char('_') + lang;
        shots::registerShot(
            QStringLiteral("offline_start_copy") + suffix, [lang] { return offlineStart(lang, true); },
            QSize(1100, 780), 2500);
        shots::registerShot(
            QStringLiteral("offline_start_no_copy") + suffix, [lang] { return offlineStart(lang, false); },
            QSize(1100, 900), 2500);
    }
    return true;
}();

} // namespace
