// A start with a saved session while the service cannot be reached, from the splash on:
// the home screen on the offline copy, or the login screen's saved-session card when
// there is no copy. The session's restore really fails (a closed loopback port).

#include "shot_platform.h"
#include "shot_registry.h"

#include "app/varno_app.h"
#include "core/json.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"
#include "services/records.h"
#include "widgets/varno_desktop_frame.h"

namespace {

Json tasksOfToday() {
    const std::string today = toStd(records::today());
    return Json::array({
        {{"id", 1},
         {"title", "Prepare the quarterly review deck"},
         {"status", "progress"},
         {"scheduledDate", today},
         {"startTime", "09:30"},
         {"durationMin", 90},
         {"importance", 8},
         {"projectId", "launch"}},
        {{"id", 2},
         {"title", "Call the venue about Friday"},
         {"status", "todo"},
         {"scheduledDate", today},
         {"startTime", "11:00"},
         {"duration", 15},
         {"projectId", "travel"}},
        {{"id", 3}, {"title", "Book train tickets"}, {"status", "done"}, {"scheduledDate", today}},
        {{"id", 4}, {"title", "Review pull requests"}, {"status", "todo"}, {"importance", 4}},
    });
}

QWidget* offlineStart(const QString& lang, bool copy) {
    // Nothing answers here: the restore fails at once with a refused connection.
    qputenv("VARNO_SERVICE_ORIGIN", "http://127.0.0.1:9");
    DesktopLocaleService::setLanguage(lang);
    shots::credentials().values[QStringLiteral("jwt_token")] = QStringLiteral("saved-token");
    shots::credentials().values[QStringLiteral("last_email")] = QStringLiteral("ada@example.com");
    // With the in-memory stores these finish before the screens read the cache.
    OfflineCache::init();
    OfflineCache::clearAll();
    if (copy)
        OfflineCache::cacheTasks(tasksOfToday());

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
