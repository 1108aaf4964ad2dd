// What a blind user hears: the native screens driven by keyboard only (real key presses
// on a real X server), with Debian's Orca listening as it ships, on an accessibility bus
// switched on the way a desktop does it (tests/x11/with-screen-reader). What Orca would
// speak is read from its debug log.

#include "app/varno_app.h"
#include "app/varno_main_window.h"
#include "i18n/interface_texts.h"
#include "platform/ui/web_page_tools.h"
#include "screens/login_form.h"
#include "screens/login_screen.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "webapp/find_bar.h"
#include "webapp/web_comforts.h"
#include "widgets/varno_desktop_frame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

using namespace std::chrono_literals;

QString t(const char* key) {
    return InterfaceTexts::t(QStringLiteral("en"), QString::fromLatin1(key));
}

// What Orca has said, utterance by utterance, since the last mark.
class OrcaSpeech {
public:
    // True only when the log path taken from the environment is non-empty and the file exists, so
    // a run outside the screen reader wrapper fails at set-up instead of waiting out every
    // timeout.
    bool listening() const { return !m_path.isEmpty() && QFile::exists(m_path); }
    // Records the log's current size as a byte offset; said() skips everything before it, so each
    // check only sees speech that followed the last mark.
    void mark() { m_from = QFile(m_path).size(); }

    QStringList said() const {
        // The lazy capture stops at the first quote that is followed by optional spaces and then a
        // brace or the end of the line, so a quote inside the utterance does not cut it short:
        // "SPEECH OUTPUT: 'it's here' {x}" captures "it's here".
        static const QRegularExpression line(QStringLiteral("SPEECH OUTPUT: '(.*?)'(?=\\s*\\{|\\s*$)"));
        QFile log(m_path);
        // A log that cannot be opened yields no utterances, so hears() and lastSaid() keep polling
        // until their timeout rather than failing at once.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        log.seek(m_from);
        QStringList utterances;
        // Each line of the log is matched on its own, so the end-of-line lookahead applies per
        // line and lines without speech are dropped.
        for (const QByteArray& raw : log.readAll().split('\n'))
            if (const auto match = line.match(QString::fromUtf8(raw)); match.hasMatch())
                utterances << match.captured(1);
        return utterances;
    }
    // Utterances are joined with '|', so a substring test on the result can also match text that
    // spans two utterances.
    QString heard() const { return said().join(QLatin1Char('|')); }
    // Polls the log until the text appears anywhere in what was said since the mark; a control
    // name that is only part of a longer utterance still counts.
    bool hears(const QString& text, std::chrono::milliseconds within = 15s) const {
        return waitUntil([&] { return heard().contains(text); }, within);
    }
    // Waits until the last thing said is `text` (an echoed key, say).
    bool lastSaid(const QString& text, std::chrono::milliseconds within = 15s) const {
        return waitUntil(
            [&] {
                const QStringList utterances = said();
                // An empty list means nothing has been said yet, so the wait goes on; surrounding
                // spaces around a single echoed key are ignored.
                return !utterances.isEmpty() && utterances.last().trimmed() == text;
            },
            within);
    }
    // Counts every occurrence, including several inside one utterance, so an error spoken twice in
    // one line still counts as two.
    int times(const QString& text) const {
        int count = 0;
        for (const QString& utterance : said())
            count += utterance.count(text);
        return count;
    }

private:
    QString m_path = qEnvironmentVariable("VARNO_ORCA_LOG");
    // Zero until mark() is called, so before the first mark the whole log is read.
    qint64 m_from = 0;
};

// Key presses as the keyboard makes them, through the X server.
void press(const QStringList& keys) {
    // A failed ASSERT here only leaves press(); the calling test goes on, which is why the Tab
    // loop below also checks HasFailure().
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"),
                                                                         QStringLiteral("--delay"),
                                                                         QStringLiteral("120")} +
                                                                keys),
              0);
}
void typeText(const QString& text) {
    // Types one character every 150 ms, so the screen reader has time to echo each key.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text}),
              0);
}

QString nameOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // An empty name when the widget has no accessible interface, which tabAndHear treats as a
    // failure.
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The client's window as start-up builds it (the frame with its title bar around each
// route), with the login screen against a small service.
class ScreenReaderTest : public ::testing::Test {
protected:
    FakePlatform platform;
    TestHttpServer server;
    // Declared after the server, since it takes the server's origin, and before session and app,
    // so those are built with the override already in place.
    ServiceOriginOverride origin{server.origin()};
    QTemporaryDir dataRoot;
    // Declared before session, window and app, so they are constructed with the data folder
    // already redirected to the temporary directory.
    EnvOverride localAppData{"LOCALAPPDATA", dataRoot.path()};
    OrcaSpeech orca;
    AuthService session;
    VarnoMainWindow window;
    // Built last, since it takes the session and the window, both of which are constructed before
    // it in declaration order.
    VarnoApp app{session, &window};

    void SetUp() override {
        ASSERT_TRUE(orca.listening()) << "run under tests/x11/with-screen-reader --orca";
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        // Every route's content is wrapped in the desktop frame with its title bar, as start-up
        // does, so Tab also reaches the title bar.
        app.setRouteWrapper([](VarnoApp& a, QWidget* content) -> QWidget* {
            return new VarnoDesktopFrame(content, &a.session());
        });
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
        // By default every login is refused with this error; tests replace the answer with
        // server.on before pressing Return again.
        server.on("POST", "/api/auth/login", Response::json(401, {{"error", "Invalid email or password."}}));
    }

    // Opens the login screen in the shown, focused window.
    void openLogin() {
        // Marked before the route is shown, so the window title and the first focused field spoken
        // at start-up are part of what is heard.
        orca.mark();
        app.replaceRoute(QStringLiteral("/login"));
        window.resize(1100, 900);
        window.show();
        window.activateWindow();
        // Waits for both an active window and a focused widget, since the first announcement is of
        // the field that has the keyboard.
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); }));
    }
    LoginForm* form() const { return window.findChild<LoginForm*>(); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Tab, and what Orca says of the control it reaches.
    void tabAndHear() {
        QWidget* before = focused();
        orca.mark();
        press({QStringLiteral("Tab")});
        // Waits for focus to move off the previous widget, so a Tab that has not yet arrived is
        // not taken for a stop.
        ASSERT_TRUE(waitUntil([&] { return focused() && focused() != before; }));
        const QString name = nameOf(focused());
        ASSERT_FALSE(name.isEmpty()) << focused()->objectName().toStdString();
        EXPECT_TRUE(orca.hears(name)) << focused()->objectName().toStdString() << " reached by Tab, heard: "
                                      << orca.heard().toStdString();
    }
};

TEST_F(ScreenReaderTest, TheWindowAndTheFieldWithTheKeyboardAreAnnouncedAtStartAndEveryTabStopIsSpoken) {
    openLogin();
    EXPECT_TRUE(orca.hears(QStringLiteral("Varno")));
    ASSERT_EQ(focused(), form()->emailField());
    EXPECT_TRUE(orca.hears(t("email"))) << orca.heard().toStdString();

    // Once round the whole screen: the form, the tabs, the providers, the footer, the
    // title bar.
    QWidget* first = focused();
    int stops = 0;
    do {
        tabAndHear();
        ++stops;
    } while (focused() != first && stops < 40 && !HasFailure());
    // Reaching 40 means the focus never came back round to the email field.
    EXPECT_LT(stops, 40);
}

TEST_F(ScreenReaderTest, ATypedPasswordIsNeverSpoken) {
    openLogin();
    ASSERT_TRUE(orca.hears(t("email"))) << orca.heard().toStdString();
    form()->passwordField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(orca.hears(t("password")));
    orca.mark();
    typeText(QStringLiteral("Kq7x"));
    ASSERT_TRUE(waitUntil([&] { return form()->passwordField()->text() == QStringLiteral("Kq7x"); }));
    // Something is said after the typing, so whatever the typing set off has been said.
    press({QStringLiteral("Tab")});
    ASSERT_TRUE(orca.hears(t("show_password")));
    // Checks both the whole password and each of its characters alone, since a key echo arrives as
    // an utterance of one character.
    for (const QString& utterance : orca.said()) {
        EXPECT_FALSE(utterance.contains(QStringLiteral("Kq7x"))) << utterance.toStdString();
        for (const QChar typed : QStringLiteral("Kq7x"))
            EXPECT_NE(utterance.trimmed(), QString(typed)) << "heard: " << orca.heard().toStdString();
    }
}

TEST_F(ScreenReaderTest, ErrorsAndTheCodeStepAreSpokenOnceWhenTheyAppear) {
    openLogin();
    ASSERT_TRUE(orca.hears(t("email")));
    // At a pace Orca follows: each step once it has said the last.
    orca.mark();
    typeText(QStringLiteral("bob@varno.app"));
    // The typed address ends in "p", so its echo as the last utterance shows the typing has been
    // spoken through.
    ASSERT_TRUE(orca.lastSaid(QStringLiteral("p"))) << orca.heard().toStdString();
    orca.mark();
    form()->passwordField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(orca.hears(t("password")));
    orca.mark();
    typeText(QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return form()->passwordField()->text() == QStringLiteral("pw"); }));
    // Waits until the last utterance is this single character, so the masked typing has been
    // spoken through before Return is pressed.
    ASSERT_TRUE(orca.lastSaid(QString(QChar(0x2022)))) << orca.heard().toStdString();
    orca.mark();
    press({QStringLiteral("Return")});
    EXPECT_TRUE(orca.hears(QStringLiteral("Invalid email or password."))) << orca.heard().toStdString();
    // Said once: something else is said after it, and it was not said again.
    press({QStringLiteral("Tab")});
    ASSERT_TRUE(orca.hears(t("show_password")));
    // Tab made the screen reader speak something after the error, so an echo of the error would
    // already be in the log.
    EXPECT_EQ(orca.times(QStringLiteral("Invalid email or password.")), 1) << orca.heard().toStdString();

    // The code step: its question, then a wrong code's error in the same banner.
    server.on("POST", "/api/auth/login", Response::json(200, {{"require2FA", true}}));
    // Focus goes back to the password field, so the next Return submits the form again with the
    // code-step answer now configured.
    form()->passwordField()->setFocus(Qt::TabFocusReason);
    orca.mark();
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return form()->codeField()->isVisible(); }));
    EXPECT_TRUE(orca.hears(t("totp_label"))) << orca.heard().toStdString();
    // Set before the code is typed, so the next submission fails with the code error in the same
    // banner.
    server.on("POST", "/api/auth/login", Response::json(401, {{"error", "Invalid 2FA code."}}));
    orca.mark();
    typeText(QStringLiteral("123456"));
    // The code ends in "6"; its echo as the last utterance shows the digits have been spoken
    // before Return is pressed.
    ASSERT_TRUE(orca.lastSaid(QStringLiteral("6"))) << orca.heard().toStdString();
    orca.mark();
    press({QStringLiteral("Return")});
    EXPECT_TRUE(orca.hears(QStringLiteral("Invalid 2FA code."))) << orca.heard().toStdString();
}

TEST_F(ScreenReaderTest, SignUpAndTheSavedSessionCardSpeakWhenTheyAppear) {
    openLogin();
    ASSERT_TRUE(orca.hears(t("email")));
    QAbstractButton* signUp = window.findChild<QAbstractButton*>(QStringLiteral("tabSignup"));
    signUp->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(orca.hears(signUp->text()));
    orca.mark();
    press({QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return form()->usernameField()->isVisible(); }));
    EXPECT_TRUE(orca.hears(t("username"))) << orca.heard().toStdString();

    // A signed-in session is applied directly, without remembering it, so that reopening the login
    // route below shows the resume card instead of the form.
    ASSERT_TRUE(await(session.applyOAuthSession(Json{{"id", 7}, {"email", "ada@varno.app"}, {"username", "ada"}},
                                                QStringLiteral("token"), false)));
    orca.mark();
    app.replaceRoute(QStringLiteral("/login"));
    QWidget* resume = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        resume = window.findChild<QWidget*>(QStringLiteral("resumeButton"));
        // The card must be visible and have the keyboard, since the screen reader announces the
        // focused control.
        return resume && resume->isVisible() && resume->hasFocus();
    }));
    EXPECT_TRUE(orca.hears(nameOf(resume))) << orca.heard().toStdString();
}

TEST_F(ScreenReaderTest, BrowserSignInSaysWhatToDoAndCancellingGoesBackToItsButton) {
    openLogin();
    ASSERT_TRUE(orca.hears(t("email")));
    QAbstractButton* google = form()->providerButton(QStringLiteral("google"));
    google->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(orca.hears(t("continue_google")));
    orca.mark();
    press({QStringLiteral("space")});
    EXPECT_TRUE(orca.hears(t("browser_oauth_title"))) << orca.heard().toStdString();
    QWidget* reopen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        reopen = focused();
        return reopen && reopen->objectName() == QStringLiteral("waitingReopen");
    }));
    // Two Tabs from the reopen button are expected to reach the cancel button; the next wait
    // checks that they did.
    press({QStringLiteral("Tab"), QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return focused() && focused()->objectName() == QStringLiteral("waitingCancel"); }));
    orca.mark();
    press({QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return !reopen->isVisible(); }));
    // Cancelling hides the waiting view and returns focus to the provider button that started it,
    // which the screen reader then speaks again.
    EXPECT_EQ(focused(), google);
    EXPECT_TRUE(orca.hears(t("continue_google"))) << orca.heard().toStdString();
}

// The find bar over the page, opened and used by keyboard.
class FindByEar : public ::testing::Test {
protected:
    FakePlatform platform;
    OrcaSpeech orca;
    VarnoMainWindow window;
    FakeWebViewController view;
    QTemporaryDir downloads;

    void SetUp() override {
        ASSERT_TRUE(orca.listening()) << "run under tests/x11/with-screen-reader --orca";
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        // Every search reports this fixed result, so typing any text makes the bar's count include
        // 3.
        view.log().findResult = [](const QString&, bool) { return WebPageTools::FindResult{3, 1}; };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The page widget must be able to take focus, so that setFocus below makes the screen
        // reader announce its name.
        view.widget()->setFocusPolicy(Qt::StrongFocus);
        view.widget()->setAccessibleName(QStringLiteral("page"));
        layout->addWidget(view.widget());
    }
    // Detaches the view's widget from the window, so the window's destruction does not also delete
    // it as one of its children.
    void TearDown() override { view.widget()->setParent(nullptr); }
};

TEST_F(FindByEar, TheFindBarIsReachedAndItsCountIsSpoken) {
    // Built inside the test, after SetUp has put the view in the window, so the bars are laid over
    // a view that is already in place.
    WebComforts comforts(view, downloads.path());
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    view.widget()->setFocus();
    // The page's announcement is a point to mark from, so the find bar's speech is not confused
    // with what was said at start-up.
    ASSERT_TRUE(orca.hears(QStringLiteral("page")));
    orca.mark();
    press({QStringLiteral("ctrl+f")});
    ASSERT_TRUE(waitUntil([&] { return comforts.findBar().isVisible(); }));
    EXPECT_TRUE(orca.hears(t("find_placeholder"))) << orca.heard().toStdString();
    orca.mark();
    typeText(QStringLiteral("tea"));
    // Waits for the bar to show the fake count before asking whether that exact text was spoken.
    ASSERT_TRUE(waitUntil([&] { return comforts.findBar().countText().contains(QLatin1Char('3')); }));
    EXPECT_TRUE(orca.hears(comforts.findBar().countText())) << orca.heard().toStdString();
    // The bar is in the window's tree: a screen reader's review reaches it from the top.
    QStringList names;
    // Walks every child at every depth, gathering accessible names the way a screen reader's
    // review walks from the top of the window.
    std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* iface) {
        names << iface->text(QAccessible::Name);
        for (int i = 0; i < iface->childCount(); ++i)
            collect(iface->child(i));
    };
    collect(QAccessible::queryAccessibleInterface(&window));
    EXPECT_TRUE(names.contains(t("find_placeholder"))) << names.join(QLatin1Char('|')).toStdString();
}

} // namespace
