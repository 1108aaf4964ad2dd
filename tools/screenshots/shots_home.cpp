// The home screen's own layers: loading overlay, load-failed panel, offline banner over
// the application, and the offline task list before the application has loaded.

#include "shot_registry.h"

#include "app/varno_app.h"
#include "screens/home_screen.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"

#include <QLayout>

namespace {

// A screen outside the route table: it shows its layers but starts nothing.
QWidget* homeShot(const QString& lang, HomeScreen::Still state) {
    DesktopLocaleService::setLanguage(lang);
    auto* window = new QWidget;
    auto* session = new AuthService(window);
    auto* app = new VarnoApp(*session, window, window);
    window->layout()->addWidget(new HomeScreen(*app, state));
    return window;
}

void registerLanguage(const QString& lang) {
    const QString suffix = QLatin1Char('_') + lang;
    shots::registerShot(QStringLiteral("home_loading") + suffix, [lang] {
        return homeShot(lang, HomeScreen::Still::Loading);
    });
    shots::registerShot(QStringLiteral("home_load_failed") + suffix, [lang] {
        return homeShot(lang, HomeScreen::Still::LoadFailed);
    });
    shots::registerShot(QStringLiteral("home_offline_banner") + suffix, [lang] {
        return homeShot(lang, HomeScreen::Still::OfflineBanner);
    });
    shots::registerShot(QStringLiteral("home_offline_list") + suffix, [lang] {
        return homeShot(lang, HomeScreen::Still::OfflineList);
    });
}

const bool registered = [] {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fr")})
        registerLanguage(lang);
    return true;
}();

} // namespace
