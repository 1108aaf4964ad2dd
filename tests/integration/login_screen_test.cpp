// The login screen against a real HTTP server: what the user sees and what is sent.

#include "app/varno_app.h"
#include "screens/login_screen.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/browser_sign_in_attempt.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/web_profile.h"
#include "webapp/web_session.h"
#include "widgets/varno_controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

// Fixture: a fake platform, a local HTTP server that ApiService is pointed at, a temporary
// LOCALAPPDATA, and a shown host widget into which the app places the screen of each route.
class LoginScreenTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    QTemporaryDir dataRoot;
    // Read when the fixture is built, before SetUp changes the variable, so TearDown can put back
    // the value from before.
    QByteArray savedLocalAppData = qgetenv("LOCALAPPDATA");
    QWidget host;
    AuthService session;
    // Declared after `host` and `session`, so the app is destroyed before either of them.
    VarnoApp app{session, &host};

    void SetUp() override {
        qputenv("LOCALAPPDATA", dataRoot.path().toUtf8());
        // English is set, so the labels and messages the tests compare come in one known language.
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        // Only two routes exist: the real login screen, and a plain widget standing for home, so
        // reaching "/home" can be checked without a home screen.
        app.setRoutes({
            {QStringLiteral("/login"),
             [](VarnoApp& a) -> QWidget* {
                 return new LoginScreen(a);
             }},
            {QStringLiteral("/home"),
             [](VarnoApp&) -> QWidget* {
                 return new QWidget;
             }},
        });
        // The host is shown, so keyboard focus and window activation in the tests act on a real
        // window.
        host.resize(1000, 900);
        host.show();
    }
    void TearDown() override { qputenv("LOCALAPPDATA", savedLocalAppData); }

    LoginScreen* open() {
        // `replaceRoute` builds a new LoginScreen on every call, so each `open()` gives a fresh
        // screen.
        app.replaceRoute(QStringLiteral("/login"));
        return screen();
    }
    // Returns null once the current screen is not a LoginScreen, as after the switch to "/home".
    LoginScreen* screen() const { return qobject_cast<LoginScreen*>(app.currentScreen()); }
    // Looks up a child of the current screen by object name. When none exists, it records a
    // non-fatal failure naming the widget.
    template <typename T = QWidget> T* find(const char* name) const {
        T* widget = app.currentScreen()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Visibility relative to the screen, so a widget hidden by the screen counts as not shown even
    // if the window is up.
    bool shown(const char* name) const { return find(name)->isVisibleTo(app.currentScreen()); }
    // `setText` fills the field without key events, so no Return or Tab is sent by typing.
    void type(const char* field, const QString& text) { find<QLineEdit>(field)->setText(text); }
    void click(const char* name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    QString submitLabel() const { return find<VarnoContentButton>("submitButton")->label(); }
    QString banner() const {
        // A hidden banner gives an empty string, so an old message left in the hidden widget is
        // never read.
        return shown("errorBanner") ? find<VarnoErrorBanner>("errorBanner")->message() : QString();
    }
    // Signs the session object in as a restore would, before the screen exists.
    void savedSession(const Json& user) {
        // Puts the session into a signed-in state before `open()`, so the screen is built with a
        // saved session and shows its card.
        ASSERT_TRUE(await(session.applyOAuthSession(user, QStringLiteral("tok"), false)));
    }
};

TEST_F(LoginScreenTest, EnterTwiceSendsOneRequest) {
    // The 200 ms delay keeps the first request running while the second Enter and the click
    // happen.
    server.on("POST", "/api/auth/login", Response::json(401, {{"error", "Wrong password"}}).after(200));
    open();
    type("emailField", "a@b.c");
    type("passwordField", "pw");

    QTest::keyClick(find("emailField"), Qt::Key_Return);
    QTest::keyClick(find("passwordField"), Qt::Key_Return);
    EXPECT_TRUE(screen()->isLoading());
    // While loading, the submit button is disabled, so the later click must not send a second
    // request.
    EXPECT_FALSE(find<QPushButton>("submitButton")->isEnabled());
    click("submitButton");

    ASSERT_TRUE(waitUntil([&] { return !screen()->isLoading(); }));
    EXPECT_EQ(server.count("/api/auth/login"), 1);
    EXPECT_EQ(banner(), "Wrong password");
    // Once the answer comes, the error text shows and the button works again.
    EXPECT_TRUE(find<QPushButton>("submitButton")->isEnabled());
}

TEST_F(LoginScreenTest, SignUpNeedsTheTermsTicked) {
    server.on("POST", "/api/auth/register", Response::json(409, {{"error", "Email taken"}}));
    open();
    click("tabSignup");
    EXPECT_TRUE(shown("usernameField"));
    EXPECT_TRUE(shown("termsRow"));
    EXPECT_FALSE(shown("forgotLink"));
    EXPECT_EQ(submitLabel(), "Create account");
    // The spaces around the name and the address are trimmed before sending. The password is sent
    // as typed, spaces included.
    type("usernameField", "  ada ");
    type("emailField", " ada@example.com ");
    type("passwordField", " pw ");

    // With the terms box unticked, the banner shows and nothing is sent. The screen does not even
    // enter loading.
    click("submitButton");
    EXPECT_EQ(banner(), "Please accept the Terms and Privacy Policy.");
    EXPECT_FALSE(screen()->isLoading());
    // Gives a request that was wrongly sent time to arrive before the count of 0 is checked.
    spin();
    EXPECT_EQ(server.count("/api/auth/register"), 0);

    click("termsBox");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/auth/register") == 1; }));
    const Json body = server.requestsTo("/api/auth/register").first().json();
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_EQ(body["username"], "ada");
    EXPECT_EQ(body["password"], " pw ");
    ASSERT_TRUE(waitUntil([&] { return !screen()->isLoading(); }));
    EXPECT_EQ(banner(), "Email taken");

    // Unticking the box again blocks the next submission the same way, so the count stays at 1.
    click("termsBox");
    click("submitButton");
    EXPECT_EQ(banner(), "Please accept the Terms and Privacy Policy.");
    spin();
    EXPECT_EQ(server.count("/api/auth/register"), 1);
}

TEST_F(LoginScreenTest, SecondFactorStepSendsCodeWithEmailAndPassword) {
    // The handler answers by body: without "totpCode" it asks for the second factor, and with one
    // it rejects the code.
    server.on("POST", "/api/auth/login", [](const TestHttpServer::Request& request) {
        if (!request.json().contains("totpCode"))
            return Response::json(200, {{"require2FA", true}});
        return Response::json(401, {{"error", "Invalid code"}});
    });
    open();
    type("emailField", "  ada@example.com\t");
    type("passwordField", "  secret ");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return screen()->requires2FA(); }));

    EXPECT_EQ(find<QLabel>("loginSubtitle")->text(), "2FA verification required");
    EXPECT_TRUE(shown("totpField"));
    // In the code step, every form part that could change the e-mail, the password or the mode is
    // hidden.
    for (const char* gone : {"loginTabs", "emailField", "passwordField", "forgotLink", "switchLine"})
        EXPECT_FALSE(shown(gone)) << gone;
    EXPECT_FALSE(find<QPushButton>("providerButton")->isVisibleTo(screen()));
    EXPECT_EQ(submitLabel(), "2FA code");

    type("totpField", " 123456 ");
    // Return in the code field submits, as on the first step.
    QTest::keyClick(find("totpField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/auth/login") == 2 && !screen()->isLoading(); }));
    const Json second = server.requestsTo("/api/auth/login").last().json();
    EXPECT_EQ(second["email"], "ada@example.com");
    // The second request repeats the trimmed e-mail and the untrimmed password from the first
    // step, and trims the code.
    EXPECT_EQ(second["password"], "  secret ");
    EXPECT_EQ(second["totpCode"], "123456");
    // A wrong code keeps the step, with the service's message.
    EXPECT_TRUE(screen()->requires2FA());
    EXPECT_EQ(banner(), "Invalid code");
}

TEST_F(LoginScreenTest, FailedLogInFallsBackThroughItsMessages) {
    struct Case {
        const char* name;
        Response response;
        QString expected;
    };
    // Three fallbacks: the service's "error" text; "Login failed" when the JSON has none; the
    // connection message when the body is not JSON.
    const std::vector<Case> cases{
        {"service text", Response::json(403, {{"error", "Account locked"}}), "Account locked"},
        {"no text", Response::json(401, Json::object()), "Login failed"},
        {"not json", Response::raw(500, "text/html", "<html>oops</html>"),
         "Connection error. Check your internet."},
    };
    open();
    type("emailField", "a@b.c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new `on` for the same route replaces the previous answer, so each case gets its own
        // response.
        server.on("POST", "/api/auth/login", c.response);
        click("submitButton");
        ASSERT_TRUE(waitUntil([&] { return !screen()->isLoading(); }));
        EXPECT_EQ(banner(), c.expected);
        // A failed attempt keeps the typed e-mail and stays on the login route.
        EXPECT_EQ(find<QLineEdit>("emailField")->text(), "a@b.c");
        EXPECT_EQ(app.currentRoute(), "/login");
    }
}

TEST_F(LoginScreenTest, ModeChangesClearTheBannerAndKeepTheTexts) {
    server.on("POST", "/api/auth/login", Response::json(401, {{"error", "Nope"}}));
    open();
    type("emailField", "ada@example.com");
    type("passwordField", "pw");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return !banner().isEmpty(); }));

    // Switching mode clears an error that belonged to the other mode.
    click("tabSignup");
    EXPECT_EQ(banner(), "");
    EXPECT_FALSE(screen()->isLoginMode());
    type("usernameField", "ada");
    click("switchLine"); // "Already have an account? Log in"
    EXPECT_TRUE(screen()->isLoginMode());
    click("tabSignup");
    // All three fields keep their texts across both mode changes.
    EXPECT_EQ(find<QLineEdit>("usernameField")->text(), "ada");
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), "ada@example.com");
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), "pw");
}

TEST_F(LoginScreenTest, PasswordEyeShowsAndHidesTheText) {
    open();
    auto* password = find<QLineEdit>("passwordField");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Each click flips the echo mode between Password and Normal.
    find<QAbstractButton>("togglePassword")->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    find<QAbstractButton>("togglePassword")->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginScreenTest, SuccessfulLogInReplacesTheRouteByHome) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}));
    // After login the session fetches the profile, so this route must answer for the switch to
    // home.
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 7}, {"username", "ada"}}}}));
    open();
    type("emailField", "ada@example.com");
    type("passwordField", "pw");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == "/home"; }));
    EXPECT_EQ(qobject_cast<LoginScreen*>(app.currentScreen()), nullptr);
}

TEST_F(LoginScreenTest, AnswerForAScreenThatIsGoneChangesNothing) {
    server.on("POST", "/api/auth/login",
              Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}).after(300));
    open();
    type("emailField", "ada@example.com");
    click("submitButton");
    // The QPointer becomes null when the first screen is deleted by the route replacement.
    QPointer<LoginScreen> first = screen();
    LoginScreen* second = open(); // the route is replaced while the request runs

    // The answer still signs the session in, even though the screen that asked for it is gone.
    ASSERT_TRUE(waitUntil([&] { return session.isAuthenticated(); }));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(app.currentRoute(), "/login");
    EXPECT_EQ(screen(), second);
    EXPECT_EQ(banner(), "");
    // The new screen shows no banner and no loading state, so the old answer did not reach it.
    EXPECT_FALSE(second->isLoading());
}

TEST_F(LoginScreenTest, SavedSessionCardNamesTheAccount) {
    struct Case {
        Json user;
        QString question;
    };
    // The name asked about is the username, then the e-mail when the username is empty, and an
    // ellipsis when neither is given.
    const std::vector<Case> cases{
        {{{"id", 1}, {"username", "ada"}, {"email", "ada@example.com"}}, "Do you want to log in as ada?"},
        {{{"id", 1}, {"username", ""}, {"email", "ada@example.com"}},
         "Do you want to log in as ada@example.com?"},
        {{{"id", 1}}, QString::fromUtf8("Do you want to log in as …?")},
    };
    // Each case signs the same session in again and opens a new screen for it.
    for (const auto& c : cases) {
        savedSession(c.user);
        open();
        EXPECT_TRUE(shown("resumeCard"));
        EXPECT_FALSE(shown("loginForm"));
        EXPECT_FALSE(shown("switchLine"));
        EXPECT_EQ(find<QLabel>("resumeQuestion")->text(), c.question);
    }
}

TEST_F(LoginScreenTest, SavedSessionResumesToHome) {
    savedSession({{"id", 1}, {"username", "ada"}});
    open();
    click("resumeButton");
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == "/home"; }));
}

TEST_F(LoginScreenTest, SavedSessionWithoutTokenSignsOutAndShowsTheForm) {
    savedSession({{"id", 1}, {"username", "ada"}});
    open();
    // The token is removed after the card is shown, so resuming finds no token and signs out.
    platform.credentials.values.erase("jwt_token");
    click("resumeButton");
    // The form comes as the sign-out begins; the banner once it is done.
    ASSERT_TRUE(
        waitUntil([&] { return shown("loginForm") && !session.signingOut() && !banner().isEmpty(); }));
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(shown("resumeCard"));
    EXPECT_EQ(banner(), "Could not open your session. Sign in again.");
    EXPECT_EQ(app.currentRoute(), "/login");
}

// A start whose restore could not reach the service, without an offline copy: the card
// waits for one press, and the session comes back by itself too.
TEST_F(LoginScreenTest, ASessionWaitingForTheServiceStaysOnItsCard) {
    // A token and a last e-mail are stored, and the profile request fails with 500, so `init`
    // leaves the restore pending instead of signing out.
    platform.credentials.values = {{"jwt_token", "tok"}, {"last_email", "ada@example.com"}};
    server.on("GET", "/api/user/profile", Response::json(500, Json::object()));
    await(session.init());
    ASSERT_TRUE(session.restorePending());
    open();
    EXPECT_TRUE(shown("resumeCard"));
    EXPECT_FALSE(shown("loginForm"));
    EXPECT_EQ(find<QLabel>("resumeQuestion")->text(), "Do you want to log in as ada@example.com?");
    EXPECT_TRUE(shown("resumeNotice"));
    EXPECT_EQ(find<QLabel>("resumeNotice")->text(),
              "Varno could not open. Check your internet, then try again.");

    // Still unreachable: the press asks once and the card stays.
    const int asked = server.count("/api/user/profile");
    click("resumeButton");
    ASSERT_TRUE(waitUntil([&] { return !screen()->isLoading(); }));
    EXPECT_EQ(server.count("/api/user/profile"), asked + 1);
    EXPECT_TRUE(shown("resumeCard"));
    EXPECT_EQ(app.currentRoute(), "/login");

    // The connection comes back: home without a press.
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}, {"username", "ada"}}}}));
    platform.connectivity.change({QStringLiteral("wifi")});
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == "/home"; }));
    EXPECT_TRUE(session.isAuthenticated());
}

TEST_F(LoginScreenTest, ASessionTheServiceRejectsOnRetryLeavesTheForm) {
    // No last e-mail is stored, so the card falls back to the ellipsis.
    platform.credentials.values = {{"jwt_token", "tok"}};
    server.on("GET", "/api/user/profile", Response::json(500, Json::object()));
    await(session.init());
    open();
    EXPECT_EQ(find<QLabel>("resumeQuestion")->text(), QString::fromUtf8("Do you want to log in as …?"));
    // A 401 on the retry ends the restore: the token is deleted and the form comes back with the
    // banner.
    server.on("GET", "/api/user/profile", Response::json(401, Json::object()));
    click("resumeButton");
    ASSERT_TRUE(waitUntil([&] { return shown("loginForm"); }));
    EXPECT_EQ(banner(), "Could not open your session. Sign in again.");
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    EXPECT_EQ(app.currentRoute(), "/login");
}

// No keyring: the sign-in holds for this run, and the card says why before going on.
TEST_F(LoginScreenTest, WithoutAKeyringTheCardSaysSoAndTheUserGoesOn) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}));
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 7}, {"username", "ada"}}}}));
    server.on("POST", "/api/auth/logout", Response::json(200, {{"ok", true}}));
    // Every credential read, write and removal fails, as when there is no keyring.
    platform.credentials.failReads = platform.credentials.failWrites = platform.credentials.failRemoves =
        true;
    struct Case {
        const char* lang;
        const char* notice;
    };
    // The same flow runs in English and in German, to check that the card notice is translated.
    for (const Case& c :
         {Case{"en", "Varno could not save your sign-in: no keyring is available."},
          Case{"de", "Varno konnte deine Anmeldung nicht speichern: Es ist kein Schlüsselbund "
                     "verfügbar."}}) {
        SCOPED_TRACE(c.lang);
        await(DesktopLocaleService::setLanguage(QString::fromLatin1(c.lang)));
        open();
        type("emailField", "ada@example.com");
        type("passwordField", "pw");
        click("submitButton");
        // The login itself succeeds but stops on the card instead of going straight to home.
        ASSERT_TRUE(waitUntil([&] { return shown("resumeCard"); }));
        EXPECT_EQ(app.currentRoute(), "/login");
        EXPECT_EQ(find<QLabel>("resumeNotice")->text(), QString::fromUtf8(c.notice));
        EXPECT_FALSE(shown("resumeSaved"));
        EXPECT_TRUE(platform.credentials.values.empty());
        click("resumeButton");
        ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == "/home"; }));
        // Signs out before the next language, so the next round starts from the form.
        await(session.logout());
    }
}

TEST_F(LoginScreenTest, WithoutAKeyringABrowserSignInAlsoStopsOnTheCard) {
    // The browser code exchange returns a token, which cannot be stored either.
    server.on("POST", "/api/auth/shell/exchange",
              Response::json(200, {{"token", "tok-9"}, {"user", {{"id", "9"}, {"username", "ada"}}}}));
    platform.credentials.failReads = platform.credentials.failWrites = platform.credentials.failRemoves =
        true;
    // The attempt is begun before the link is saved, as when the browser sign-in was started in
    // this run.
    BrowserSignInAttempt::begin();
    DesktopDeepLink::persist(QStringLiteral("varno://oauth?code=from-the-browser"));
    open();
    ASSERT_TRUE(waitUntil([&] { return shown("resumeNotice"); }));
    EXPECT_EQ(find<QLabel>("resumeNotice")->text(),
              "Varno could not save your sign-in: no keyring is available.");
    EXPECT_EQ(app.currentRoute(), "/login");
    EXPECT_TRUE(platform.credentials.values.empty());
    click("resumeButton");
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == "/home"; }));
    await(ApiService::clearToken()); // the memory of this run, for the tests after this one
}

TEST_F(LoginScreenTest, SelectAnotherAccountSignsOutToTheForm) {
    savedSession({{"id", 1}, {"username", "ada"}});
    open();
    click("selectAnother");
    EXPECT_TRUE(shown("loginForm")); // at once: the card would only resume the session that ends
    ASSERT_TRUE(waitUntil([&] { return !session.signingOut(); }));
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_EQ(banner(), "");
}

// "Select another account" on a session that waits for the service, with the service
// back and slow to answer the sign-out: from the press on, the card is gone, neither the
// connection coming back nor a press resumes it, and the next account finds the web
// profile retired and due for its wipe.
TEST_F(LoginScreenTest, SelectAnotherAccountHoldsWhileTheServiceIsSlow) {
    platform.credentials.values = {{"jwt_token", "tok"}, {"last_email", "ada@example.com"}};
    server.on("GET", "/api/user/profile", Response::json(500, Json::object()));
    await(session.init());
    ASSERT_TRUE(session.restorePending());
    open();
    ASSERT_TRUE(shown("resumeCard"));
    // The current web profile is kept, to show at the end that the sign-out moved to another.
    const QString profileBefore = WebProfile::current();

    // The profile now answers 200, so any resume after the press would succeed. The logout answers
    // 500 ms late, keeping the sign-out running.
    server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}, {"username", "ada"}}}}));
    server.on("POST", "/api/auth/logout", Response::json(200, {{"ok", true}}).after(500));
    click("selectAnother");
    EXPECT_TRUE(session.signingOut());
    EXPECT_FALSE(shown("resumeCard"));
    EXPECT_TRUE(shown("loginForm"));
    platform.connectivity.change({QStringLiteral("wifi")});
    // Both resume paths are called directly while the sign-out runs. Neither may bring the card
    // back or sign in.
    screen()->_continueSavedSession();
    screen()->_onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return !session.signingOut() && webViewWipePending(); }));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(app.currentRoute(), "/login");
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    EXPECT_TRUE(shown("loginForm"));
    // Only the request made by `init` reached the profile route, so no resume path asked again.
    EXPECT_EQ(server.count("/api/user/profile"), 1);
    EXPECT_NE(WebProfile::current(), profileBefore);
}

TEST_F(LoginScreenTest, LanguageSwitcherRedrawsInTheChosenLanguage) {
    open();
    QPushButton* german = nullptr;
    // The language buttons share one object name and are told apart by their accessible names.
    for (auto* button : screen()->findChildren<QPushButton*>("langButton"))
        if (button->accessibleName() == "Language DE")
            german = button;
    ASSERT_NE(german, nullptr);
    QTest::mouseClick(german, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return DesktopLocaleService::current() == "de"; }));

    // The chosen language is saved in the preferences under "desktop_ui_lang".
    EXPECT_EQ(platform.preferences.values.value("desktop_ui_lang"), QVariant("de"));
    EXPECT_EQ(submitLabel(), "Anmelden");
    EXPECT_EQ(find<QLineEdit>("emailField")->placeholderText(), "du@beispiel.de");
    // German has no legal texts of its own.
    QStringList legal;
    for (auto* link : screen()->findChildren<QPushButton*>("legalLink"))
        legal << link->text();
    // The legal links keep their English texts in German.
    EXPECT_EQ(legal, QStringList({"Privacy Policy", "Terms of Use"}));
    int highlighted = 0;
    for (auto* button : screen()->findChildren<QPushButton*>("langButton"))
        highlighted += button->property("current").toBool() ? 1 : 0;
    // Exactly one language button carries the "current" property.
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(german->property("current").toBool());
}

TEST_F(LoginScreenTest, LegalLinksOpenTheServicePages) {
    open();
    for (auto* link : screen()->findChildren<QPushButton*>("legalLink"))
        QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 2; }));
    // Clicks follow the order of the buttons, so the privacy page opens first and the terms
    // second, both under the service origin.
    EXPECT_EQ(platform.urlLauncher.opened[0], QUrl(server.origin() + "/privacy"));
    EXPECT_EQ(platform.urlLauncher.opened[1], QUrl(server.origin() + "/terms"));

    // With `openable` false, nothing more is opened, so the count stays at 2.
    platform.urlLauncher.openable = false;
    click("legalLink");
    spin();
    EXPECT_EQ(platform.urlLauncher.opened.size(), 2);
}

TEST_F(LoginScreenTest, ForgotPasswordDialogSendsTheTrimmedAddress) {
    // The delay keeps the submit button disabled long enough to see it.
    server.on("POST", "/api/auth/forgot-password", Response::json(200, {{"ok", true}}).after(200));
    open();
    type("emailField", "  ada@example.com  ");
    click("forgotLink");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = screen()->findChild<QDialog*>("forgotDialog")) && dialog->isVisible(); }));
    auto* email = dialog->findChild<QLineEdit*>("forgotEmail");
    auto* submit = dialog->findChild<QPushButton*>("forgotSubmit");
    // The dialog's field comes filled with the login field's text, trimmed.
    EXPECT_EQ(email->text(), "ada@example.com");
    EXPECT_FALSE(dialog->findChild<QLabel*>("forgotSent")->isVisibleTo(dialog));

    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_FALSE(submit->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return submit->isEnabled(); }));
    EXPECT_EQ(server.requestsTo("/api/auth/forgot-password").first().json()["email"], "ada@example.com");
    EXPECT_TRUE(dialog->findChild<QLabel*>("forgotSent")->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->findChild<QLabel*>("forgotError")->isVisibleTo(dialog));

    // Without a connection the same sentence comes back as an error, and a retry is possible.
    ServiceOriginOverride closed("http://127.0.0.1:9");
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QLabel*>("forgotError")->isVisibleTo(dialog); }));
    EXPECT_EQ(dialog->findChild<QLabel*>("forgotError")->text(), "If an account exists, we sent an email.");
    // After the failure the submit button is enabled again, so the user can retry.
    EXPECT_TRUE(submit->isEnabled());

    QTest::mouseClick(dialog->findChild<QPushButton*>("forgotClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen()->findChild<QDialog*>("forgotDialog") == nullptr; }));
    // Closing the dialog leaves the login field as it was, spaces included.
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), "  ada@example.com  ");
}

TEST_F(LoginScreenTest, TheKeyboardGoesToTheFieldOfEachStep) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"require2FA", true}}));
    open();
    QWidget* focused = host.focusWidget();
    // On a mismatch the message gives the object name and class of the focused widget, or "none".
    EXPECT_EQ(focused, find("emailField")) << (focused ? focused->objectName().toStdString() + " " + focused->metaObject()->className() : "none");

    // Typing goes into the field the focus is on, and Tab follows the form downwards.
    QTest::keyClicks(host.focusWidget(), "ada@example.com");
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), "ada@example.com");
    QTest::keyClick(host.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(host.focusWidget(), find("passwordField"));

    click("tabSignup");
    // Switching to sign-up puts the focus on the username, the first field of that form.
    EXPECT_EQ(host.focusWidget(), find("usernameField"));
    click("tabLogin");
    EXPECT_EQ(host.focusWidget(), find("passwordField")); // the e-mail is already there

    type("passwordField", "pw");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return screen()->requires2FA(); }));
    // The code step puts the focus on the code field, so typing goes straight into it.
    EXPECT_EQ(host.focusWidget(), find("totpField"));
    QTest::keyClicks(host.focusWidget(), "123456");
    EXPECT_EQ(find<QLineEdit>("totpField")->text(), "123456");
}

TEST_F(LoginScreenTest, TheSavedSessionCardStaysAwayWhileASignInRuns) {
    server.on("POST", "/api/auth/login", Response::json(200, {{"token", "T"}, {"user", {{"id", 7}}}}));
    // The profile answers after 300 ms, which keeps the session between the login answer and home
    // for a while.
    server.on("GET", "/api/user/profile",
              Response::json(200, {{"user", {{"id", 7}, {"username", "Ann"}}}}).after(300));
    server.on("GET", "/api/tasks", Response::json(200, {{"tasks", Json::array()}}));
    open();
    type("emailField", "ann@example.com");
    type("passwordField", "pw");
    // Looked at on every change of the session, where a flash would start, not only
    // between polls.
    bool cardSeen = false;
    // Records whether the card was ever visible. It is called from `changed` and on every poll.
    const auto look = [&] {
        if (LoginScreen* login = screen())
            if (auto* card = login->findChild<QWidget*>(QStringLiteral("resumeCard")))
                cardSeen = cardSeen || card->isVisibleTo(login);
    };
    // Tied to `host`, so the connection ends when the host is destroyed.
    QObject::connect(&session, &AuthService::changed, &host, look);
    click("submitButton");
    // The wait itself is not asserted. The route is checked just after.
    waitUntil([&] {
        look();
        return app.currentRoute() == QStringLiteral("/home");
    });
    EXPECT_EQ(app.currentRoute(), QStringLiteral("/home"));
    EXPECT_FALSE(cardSeen);
}

TEST_F(LoginScreenTest, NamesAndServiceMessagesAreShownAsTyped) {
    // The username holds markup, to show it is displayed as text.
    savedSession({{"id", 1}, {"username", "<b>Ann</b><img src=x>"}});
    open();
    auto* question = find<QLabel>("resumeQuestion");
    EXPECT_TRUE(question->text().contains("<b>Ann</b><img src=x>"));
    // PlainText makes the label show the tags as characters instead of reading them.
    EXPECT_EQ(question->textFormat(), Qt::PlainText);

    click("selectAnother");
    // The sign-out ends first: until then no sign-in is tried.
    ASSERT_TRUE(waitUntil([&] { return shown("emailField") && !session.signingOut(); }));
    server.on("POST", "/api/auth/login", Response::json(401, {{"error", "<a href='x'>Try</a> again"}}));
    type("emailField", "a@b.c");
    type("passwordField", "pw");
    click("submitButton");
    ASSERT_TRUE(waitUntil([&] { return !banner().isEmpty(); }));
    EXPECT_EQ(banner(), "<a href='x'>Try</a> again");
    // The service message goes into a PlainText label too, so its link is not rendered.
    EXPECT_EQ(find<QLabel>("errorText")->textFormat(), Qt::PlainText);
}

TEST_F(LoginScreenTest, NarrowWindowKeepsTheColumnInside) {
    open();
    host.resize(400, 800);
    spin();
    QWidget* column = find("loginColumn");
    // At 400 px wide the column must leave at least 16 px on each side.
    EXPECT_LE(column->width(), 400 - 2 * 16);
    host.resize(1200, 800);
    spin();
    // In a wide window the column stops at its maximum width.
    EXPECT_LE(column->width(), LoginScreen::maxColumnWidth);
}

} // namespace

namespace {

// Provider buttons share one object name and are told apart by their "provider" property. Returns
// null when no button matches.
VarnoContentButton* providerButton(QWidget* screen, const char* provider) {
    for (auto* button : screen->findChildren<VarnoContentButton*>(QStringLiteral("providerButton")))
        if (button->property("provider").toString() == QLatin1String(provider))
            return button;
    return nullptr;
}

TEST_F(LoginScreenTest, ProviderButtonOpensTheBrowserBehindTheWaitingPanel) {
    open();
    spin(std::chrono::milliseconds(10));
    QTest::mouseClick(providerButton(screen(), "microsoft"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 1; }));
    // The launcher is asked to open the path for the chosen provider.
    EXPECT_EQ(platform.urlLauncher.opened[0].path(), "/api/auth/microsoft");
    EXPECT_TRUE(screen()->awaitingBrowser());
    EXPECT_TRUE(shown("waitingPanel"));
    // The waiting panel replaces the scrolling form and the language switcher.
    EXPECT_FALSE(shown("loginScroll"));
    EXPECT_FALSE(shown("langSwitcher"));

    // The browser did not open: the reason shows once the panel is cancelled.
    platform.urlLauncher.opens = false;
    click("waitingReopen");
    // The error is set while the panel is still shown. It appears as a banner only after
    // cancelling.
    ASSERT_TRUE(waitUntil([&] { return screen()->error().has_value(); }));
    EXPECT_TRUE(shown("waitingPanel"));
    click("waitingCancel");
    EXPECT_FALSE(shown("waitingPanel"));
    EXPECT_TRUE(shown("loginScroll"));
    EXPECT_EQ(banner(), "Could not open the browser. Open 127.0.0.1 yourself and try again.");
    // After cancelling, the provider buttons work again.
    EXPECT_TRUE(providerButton(screen(), "google")->isEnabled());
}

TEST_F(LoginScreenTest, SignInCodeFromALinkReachesHome) {
    server.on("POST", "/api/auth/shell/exchange",
              Response::json(200, {{"token", "tok-9"}, {"user", {{"id", "9"}}}, {"is_new_account", true}}));
    BrowserSignInAttempt::begin(); // started in this run, before the screen took links
    DesktopDeepLink::persist(QStringLiteral("varno://oauth?code=from-the-command-line"));
    open();
    ASSERT_TRUE(waitUntil([&] { return app.currentRoute() == QStringLiteral("/home"); }));
    // The exchange body holds only the code taken from the link.
    EXPECT_EQ(server.requestsTo("/api/auth/shell/exchange")[0].json(),
              Json({{"code", "from-the-command-line"}}));
    EXPECT_TRUE(session.pendingFirstRunOnboarding());
}

} // namespace
