#include "screens/splash_screen.h"

#include "core/async.h"
#include "core/startup_trace.h"
#include "platform/ui/varno_webview.h"
#include "services/auth_service.h"
#include "services/hidden_start.h"
#include "services/offline_cache.h"
#include "webapp/web_profile.h"
#include "webapp/web_app_backstage.h"
#include "widgets/first_frame.h"
#include "widgets/varno_brand_loader.h"

#include <QTimer>
#include <QVBoxLayout>

SplashScreen::SplashScreen(Navigator& app, QWidget* parent)
    : VarnoScreen(app, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VarnoBrandBackdrop(new VarnoBrandLoader({QString(), true, false})));

    // On the next turn: only then is this the root's current screen, so that a restore
    // that fails before its first wait still finds the splash shown and moves on.
    QTimer::singleShot(0, this, [this] { _initAndNavigate(); });
}

QCoro::Task<> SplashScreen::_initAndNavigate() {
    if (_navigated)
        co_return;
    QPointer<SplashScreen> self(this);
    Navigator& root = app();
    try {
        co_await root.session().init();
        startuptrace::mark("restore answered");
        // The home screen comes next: the web engine starts and the web application is
        // handed the session out of sight during the pause; the home screen shows it
        // (once the window shows, after a start at log-in).
        if (alive(self) && root.session().isAuthenticated() && !HiddenStart::instance().active()) {
            warmUpVarnoWebView(WebProfile::current());
            WebAppBackstage::prepare(root.session(), this, [self] { return alive(self); });
        }
        co_await async::sleep(pause);
        startuptrace::mark("splash pause over");
        if (!alive(self) || self->_navigated)
            co_return;
        self->_navigated = true;
        // A saved session waiting for the service opens on the offline copy when there is
        // one; without one the login screen offers to try again.
        const AuthService& session = root.session();
        if (session.restorePending()) {
            co_await OfflineCache::whenReady();
            if (!alive(self))
                co_return;
        }
        const bool home =
            session.isAuthenticated() || (session.restorePending() && OfflineCache::hasOfflineCopy());
        root.replaceRoute(home ? QStringLiteral("/home") : QStringLiteral("/login"));
    } catch (...) {
        if (!alive(self) || self->_navigated)
            co_return;
        self->_navigated = true;
        root.replaceRoute(QStringLiteral("/login"));
    }
    // The login screen is not held up: the engine starts once it is painted, for the
    // sign-in to come (a no-op when the pause started it).
    if (root.currentRoute() == QStringLiteral("/login"))
        afterFirstFrame(root.currentScreen(), [] { warmUpVarnoWebView(WebProfile::current()); });
}
