#include "app/start_up.h"

#include "app/startup_frames.h"
#include "app/varno_app.h"
#include "core/logging.h"
#include "core/startup_trace.h"
#include "platform/ui/varno_webview.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"

#include <exception>

RunningClient::RunningClient() = default;
RunningClient::~RunningClient() = default;

namespace startup {

namespace {

template <typename Step> QCoro::Task<> tolerate(const char* name, Step step) {
    try {
        co_await step();
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "start-up step" << name << "failed:" << e.what();
    }
}

QCoro::Task<> setUpWindow(RunningClient* client) {
    client->window.resize(1280, 820);
    client->window.setMinimumSize(400, 600);
    // The native caption starts in the chrome's initial state.
    client->chromeHost.install();
    co_await DesktopChromeTheme::instance().syncNativeCaption();
    client->window.show();
    client->window.activateWindow();
    startuptrace::mark("window shown");
}

} // namespace

QCoro::Task<> forgetEarlierInstallation() {
    if (!DesktopLocaleService::freshInstallFlagPresent())
        co_return;
    co_await ApiService::clearToken();
    co_await DesktopLocaleService::consumeFreshInstallFlag();
}

QCoro::Task<> run(RunningClient* client, QStringList args) {
    Q_UNUSED(args);
    co_await setUpWindow(client);

    // The interface language is fixed before anything shows text.
    co_await tolerate("language", [] { return DesktopLocaleService::init(); });

    co_await tolerate("fresh-install flag", [] { return forgetEarlierInstallation(); });

    // The web view profile of the last sign-out goes before any web view exists.
    consumeWebViewWipeFlag();

    // Without the offline cache the client still signs in and shows the web application.
    co_await tolerate("offline cache", [] { return OfflineCache::init(); });

    // The session object starts signed out; the splash restores it.
    client->session = std::make_unique<AuthService>();
    client->root = std::make_unique<VarnoApp>(*client->session, &client->window);
    client->root->start();
    traceScreenFrames(*client->root);
}

} // namespace startup
