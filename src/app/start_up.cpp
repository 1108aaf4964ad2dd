#include "app/start_up.h"

#include "services/app_commands.h"
#include "app/startup_frames.h"
#include "app/varno_app.h"
#include "app/varno_desktop_window.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "core/startup_trace.h"
#include "host/single_instance.h"
#include "platform/autostart.h"
#include "platform/desktop_notifier.h"
#include "platform/platform.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_background_options.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_tray_service.h"
#include "services/hidden_start.h"
#include "services/notification_service.h"
#include "services/offline_cache.h"
#include "webapp/page_permissions.h"
#include "webapp/web_session.h"
#include "widgets/varno_desktop_frame.h"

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

// A notification click brings the window back.
void takeWindowCommands(QWidget* window) {
    if (DesktopNotifier* notifier = Platform::instance().desktopNotifier)
        QObject::connect(notifier, &DesktopNotifier::activated, window,
                         [] { AppCommands::instance().showWindow(); });
}

QCoro::Task<> setUpWindow(RunningClient* client, bool shown) {
    // The native caption starts in the chrome's initial state.
    client->chromeHost.install();
    client->titleBarMenuHost.install();
    co_await initVarnoDesktopWindow(shown);
    startuptrace::mark("window shown");
    takeWindowCommands(&client->window);
    AppCommands::installMenuChannel();
}

// Without the offline cache the client still signs in and shows the web application.
QCoro::Task<> openCacheThenReminders() {
    co_await tolerate("offline cache", [] { return OfflineCache::init(); });
    co_await tolerate("reminders", [] { return NotificationService::instance().init(); });
}

} // namespace

QCoro::Task<> forgetEarlierInstallation() {
    if (!DesktopLocaleService::freshInstallFlagPresent())
        co_return;
    co_await ApiService::clearToken();
    co_await DesktopLocaleService::consumeFreshInstallFlag();
}

std::unique_ptr<AuthService> beginSession() {
    auto session = std::make_unique<AuthService>();
    if (!DesktopLocaleService::freshInstallFlagPresent())
        session->beginRestore();
    return session;
}

QCoro::Task<> run(RunningClient* client, QStringList args) {
    if (!client->session)
        client->session = beginSession();

    // A start at log-in keeps the window hidden until the user opens Varno.
    const bool hidden = args.contains(QString::fromLatin1(Autostart::backgroundArgument));
    if (hidden)
        HiddenStart::instance().begin();

    // The saved session's read runs on the credential store's thread while the window is made.
    co_await setUpWindow(client, !hidden);

    // The interface language is fixed before anything shows text.
    co_await tolerate("language", [] { return DesktopLocaleService::init(); });
    // The user may have changed the start at log-in in the desktop's own settings.
    DesktopBackgroundOptions::instance().syncStartAtLogin();

    // A link on the command line waits for the first screen that takes links; from here
    // on, links from later starts of the client reach the current screen (held until
    // there is one). A later start never waits for the tray.
    DesktopDeepLink::captureArgs(args);
    DesktopDeepLink::listenNative();
    client->linkHost = std::make_unique<DeepLinkHost>(
        &client->window, client->instance ? client->instance->server() : nullptr);

    // The tray, labelled in the start-up language; without one the client runs on.
    co_await tolerate("tray", [] { return DesktopTrayService::instance().init(); });
    // The tray's checkable entries follow a change made in the title-bar menu.
    QObject::connect(&DesktopBackgroundOptions::instance(), &DesktopBackgroundOptions::changed,
                     &DesktopTrayService::instance(), [] {
                         if (DesktopTrayService::instance().ready())
                             ignoreFailure(DesktopTrayService::instance().refreshMenu(), lcApp,
                                           "showing the background options in the tray");
                     });

    co_await tolerate("fresh-install flag", [] { return forgetEarlierInstallation(); });

    // The web view profile of the last sign-out goes before any web view exists.
    consumeWebViewWipeFlag();

    // The cache opens, then the reminders start, while the splash shows: a large cache takes
    // a while to read and decrypt (off this thread), and whatever reads it waits for it.
    openCacheThenReminders();
    // The web application's own notifications take the reminders' way to the desktop.
    PageNotifications::setPresenter([](const QString& title, const QString& body) {
        if (DesktopNotifier* notifier = Platform::instance().desktopNotifier)
            ignoreFailure(notifier->show(title, body), lcWeb, "showing a notification of the page");
    });

    client->root = std::make_unique<VarnoApp>(*client->session, &client->window);
    client->root->setRouteWrapper([](VarnoApp& app, QWidget* content) -> QWidget* {
        return new VarnoDesktopFrame(content, &app.session());
    });
    // The window gaining focus hands a waiting link to the current screen; while no screen
    // takes links (the splash) the link stays where it waits.
    VarnoDesktopFrame::setFocusGainedHook([] {
        if (DesktopDeepLink::hasOnLink())
            DesktopDeepLink::poll();
    });
    client->root->start();
    traceScreenFrames(*client->root);
}

} // namespace startup
