// Splash, brand loader and login screen states, in the shot languages.

#include "shot_registry.h"

#include "app/varno_app.h"
#include "core/json.h"
#include "screens/browser_wait_panel.h"
#include "screens/login_form.h"
#include "screens/login_screen.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A stand-in for the sign-in endpoints, so failed log-ins and the 2FA step look real.
QString serviceOrigin() {
    // The first call builds the server, parented to qApp, on a loopback port chosen by the system;
    // later calls reuse it. An application object must already exist.
    static QHttpServer* server = [] {
        auto* s = new QHttpServer(qApp);
        s->route("/api/auth/login", QHttpServerRequest::Method::Post, [](const QHttpServerRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            // Checked first, so any request carrying a "totpCode" is refused with 401, whatever
            // the email. The 2FA step can therefore only fail.
            if (body.contains(QStringLiteral("totpCode")))
                return QHttpServerResponse(QJsonObject{{"error", "Invalid 2FA code."}},
                                           QHttpServerResponder::StatusCode::Unauthorized);
            // This one address without a code gets the 2FA demand that the login_2fa shot relies
            // on.
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("ada@varno.app"))
                return QHttpServerResponse(QJsonObject{{"require2FA", true}});
            // Every other email gets 401 with the credentials error.
            return QHttpServerResponse(QJsonObject{{"error", "Invalid email or password."}},
                                       QHttpServerResponder::StatusCode::Unauthorized);
        });
        // Always answers success, whatever the body.
        s->route("/api/auth/forgot-password", QHttpServerRequest::Method::Post, [] {
            return QHttpServerResponse(QJsonObject{{"ok", true}});
        });
        s->listen(QHostAddress::LocalHost, 0);
        return s;
    }();
    // Takes the first listening port. If none is listening, value(0) yields 0 and the origin ends
    // in ":0".
    return QStringLiteral("http://127.0.0.1:%1").arg(server->serverPorts().value(0));
}

// The window owns the session and the application, which are created as its children. `screen` is
// the route's current screen.
struct LoginHost {
    QWidget* window;
    VarnoApp* app;
    LoginScreen* screen;
};

LoginHost makeLogin(const QString& lang, bool savedSession = false) {
    // Overrides the origin that prepareProcess set, so sign-in requests reach the local server
    // above.
    qputenv("VARNO_SERVICE_ORIGIN", serviceOrigin().toUtf8());
    DesktopLocaleService::setLanguage(lang);
    auto* window = new QWidget;
    auto* session = new AuthService(window);
    // The saved session's token goes to the in-memory credential store, which main clears before
    // each shot.
    if (savedSession)
        session->applyOAuthSession(Json{{"id", 7}, {"email", "ada@varno.app"}, {"username", "ada"}},
                                   QStringLiteral("token"), false);
    auto* app = new VarnoApp(*session, window, window);
    // Only two routes. A successful sign-in that moves to "/home" shows a blank widget.
    app->setRoutes({
        {QStringLiteral("/login"),
         [](VarnoApp& a) -> QWidget* {
             return new LoginScreen(a);
         }},
        {QStringLiteral("/home"),
         [](VarnoApp&) -> QWidget* {
             return new QWidget;
         }},
    });
    app->replaceRoute(QStringLiteral("/login"));
    // The cast relies on "/login" having just been built by the route above.
    return {window, app, static_cast<LoginScreen*>(app->currentScreen())};
}

// Looks a child up by object name and returns null when it is absent. The callers below use the
// result without checking.
template <typename T> T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Tall enough for the whole form with its footer.
const QSize tall(1100, 960);

// Registers seven login states for one language. Example: "fr" gives names like "login_login_fr"
// and "login_2fa_fr".
void registerLanguage(const QString& lang) {
    const QString suffix = QLatin1Char('_') + lang;
    shots::registerShot(
        QStringLiteral("login_login") + suffix, [lang] { return makeLogin(lang).window; }, tall);
    shots::registerShot(
        QStringLiteral("login_signup") + suffix,
        [lang] {
            LoginHost host = makeLogin(lang);
            // The sign-up tab is filled and submitted with the terms box left unticked, so the
            // shot shows the banner that results.
            find<QPushButton>(host.screen, "tabSignup")->click();
            find<QLineEdit>(host.screen, "usernameField")->setText(QStringLiteral("ada"));
            find<QLineEdit>(host.screen, "emailField")->setText(QStringLiteral("ada@example.com"));
            find<QLineEdit>(host.screen, "passwordField")->setText(QStringLiteral("correct horse"));
            find<QPushButton>(host.screen, "submitButton")->click(); // terms unticked: banner
            return host.window;
        },
        tall);
    shots::registerShot(QStringLiteral("login_2fa") + suffix, [lang] {
        LoginHost host = makeLogin(lang);
        find<QLineEdit>(host.screen, "emailField")->setText(QStringLiteral("ada@varno.app"));
        find<QLineEdit>(host.screen, "passwordField")->setText(QStringLiteral("secret"));
        find<QPushButton>(host.screen, "submitButton")->click();
        return host.window;
    });
    shots::registerShot(QStringLiteral("login_error") + suffix, [lang] {
        LoginHost host = makeLogin(lang);
        // Any other email makes the server answer 401, which the screen shows as the error state.
        find<QLineEdit>(host.screen, "emailField")->setText(QStringLiteral("grace@example.com"));
        find<QLineEdit>(host.screen, "passwordField")->setText(QStringLiteral("wrong"));
        find<QPushButton>(host.screen, "submitButton")->click();
        return host.window;
    });
    shots::registerShot(QStringLiteral("login_saved_session") + suffix,
                        [lang] { return makeLogin(lang, true).window; });
    shots::registerShot(
        QStringLiteral("login_narrow") + suffix, [lang] { return makeLogin(lang).window; }, QSize(400, 760));
    shots::registerShot(QStringLiteral("login_forgot_dialog") + suffix, [lang] {
        LoginHost host = makeLogin(lang);
        // The spaces around the address are typed into the field as they are, before the forgot
        // link opens its dialog.
        find<QLineEdit>(host.screen, "emailField")->setText(QStringLiteral("  ada@example.com "));
        find<QPushButton>(host.screen, "forgotLink")->click();
        return host.window;
    });
}

// The keyboard on `target`, as Tab leaves it: the focus ring shows.
QWidget* focusShot(const char* target) {
    // Focus shots are rendered in English only.
    LoginHost host = makeLogin(QStringLiteral("en"));
    shots::afterFirstFrameThen(host.window, [window = host.window, target] {
        // The window is made active first so focus is given with the Tab reason. A target that is
        // not found is skipped and the shot shows no focus.
        QApplication::setActiveWindow(window);
        if (auto* widget = window->findChild<QWidget*>(QString::fromLatin1(target)))
            widget->setFocus(Qt::TabFocusReason);
    });
    return host.window;
}

// The wait panel is shown on its own, themed directly, with no application or session behind it.
// `expired` switches it to its too-late texts.
QWidget* waitingShot(const QString& lang, bool expired = false) {
    auto* window = new QWidget;
    VarnoTheme::apply(VarnoTheme::lightTheme(), window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new BrowserWaitPanel(window);
    panel->setTexts(lang, false, expired);
    layout->addWidget(panel);
    return window;
}

// The loader is wrapped in the brand backdrop and fills the window with no margins.
QWidget* loaderShot(VarnoBrandLoader::Options options) {
    auto* window = new QWidget;
    VarnoTheme::apply(VarnoTheme::lightTheme(), window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VarnoBrandBackdrop(new VarnoBrandLoader(std::move(options))));
    return window;
}

const bool registered = [] {
    // The splash and compact loader are registered once, not per language.
    shots::registerShot(QStringLiteral("splash"), [] { return loaderShot({QString(), true, false}); });
    shots::registerShot(QStringLiteral("loader_compact_message"), [] {
        return loaderShot({QStringLiteral("Opening Varno…"), false, true});
    });
    // Each language from shots::languages() gets the seven login states plus the two browser-wait
    // states.
    for (const QString& lang : shots::languages()) {
        registerLanguage(lang);
        shots::registerShot(QStringLiteral("login_browser_wait_") + lang,
                            [lang] { return waitingShot(lang); });
        shots::registerShot(QStringLiteral("login_browser_too_late_") + lang,
                            [lang] { return waitingShot(lang, true); });
    }
    // One focus shot per named control, each built at the tall size.
    for (const char* target :
         {"togglePassword", "submitButton", "providerButton", "forgotLink", "langButton"})
        shots::registerShot(
            QStringLiteral("login_focus_") + QString::fromLatin1(target),
            [target] { return focusShot(target); }, tall);
    return true;
}();

} // namespace
