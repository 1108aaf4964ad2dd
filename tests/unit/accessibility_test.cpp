// What assistive technology finds on the native screens: every registered screen state
// of the screenshot tool walked through Qt's accessibility interfaces (names, no hint
// read out as a name or description, a Tab order that reads like the screen), and the
// keyboard-only paths through the login form and the window.

#include "shot_platform.h"
#include "shot_registry.h"

#include "app/varno_main_window.h"
#include "core/durations.h"
#include "i18n/interface_texts.h"
#include "platform/method_channel.h"
#include "screens/login_form.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "widgets/varno_desktop_frame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// --- the walk ---

QString describe(QAccessibleInterface* iface) {
    // The role is printed in hex, so QAccessible::PushButton reads "role 2b"; class and object
    // name are added only for interfaces backed by a QObject.
    QString what = QStringLiteral("role %1").arg(int(iface->role()), 0, 16);
    if (QObject* object = iface->object())
        what += QStringLiteral(" %1 \"%2\"")
                    .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
    return what;
}

// A hint such as "••••••••" read aloud is a row of bullets, not a name.
bool isBullets(const QString& text) {
    // Matches only text made entirely of whitespace, the listed bullet characters and asterisks;
    // an empty text has no match because at least one character is required.
    static const QRegularExpression bullets(QStringLiteral("^[\\s\\x{2022}\\x{25CF}\\x{2219}\\x{00B7}*]+$"));
    return bullets.match(text).hasMatch();
}

QLabel* buddyOf(const QWidget* field) {
    // Searches the whole window of the field and returns the first label whose buddy it is, or
    // nullptr when none is.
    for (QLabel* label : field->window()->findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

void walk(QAccessibleInterface* iface, QStringList& problems) {
    // Hidden interfaces and hidden widgets are skipped together with everything below them.
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    if (auto* widget = qobject_cast<QWidget*>(iface->object()); widget && !widget->isVisible())
        return;
    const QString name = iface->text(QAccessible::Name);
    const QString description = iface->text(QAccessible::Description);
    const QStringList actions =
        iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
    const bool pressable = actions.contains(QAccessibleActionInterface::pressAction()) ||
                           actions.contains(QAccessibleActionInterface::toggleAction());
    // A control that can take focus or be pressed must have a name that is not only whitespace.
    if ((iface->state().focusable || pressable) && name.trimmed().isEmpty())
        problems << describe(iface) + QStringLiteral(" has no name");
    // A screen reader takes the nearest frame above the focus for the window it is in.
    if (auto* widget = qobject_cast<QWidget*>(iface->object());
        widget && !widget->isWindow() &&
        (iface->role() == QAccessible::Border || iface->role() == QAccessible::Window))
        problems << describe(iface) + QStringLiteral(" is a frame inside the window");
    // Both texts are checked, since a screen reader reads the description as well as the name.
    if (isBullets(name) || isBullets(description))
        problems << describe(iface) + QStringLiteral(" reads out bullets: ") + name + QLatin1Char('|') +
                        description;
    if (auto* field = qobject_cast<QLineEdit*>(iface->object())) {
        // The field's accessible name must equal its buddy label's text exactly.
        if (QLabel* label = buddyOf(field); label && name != label->text())
            problems << describe(iface) + QStringLiteral(" is named \"%1\", not by its label \"%2\"")
                                              .arg(name, label->text());
        // Naming by placeholder is reported only when a buddy label exists that could have given
        // the name.
        if (!field->placeholderText().isEmpty() && name == field->placeholderText() && buddyOf(field))
            problems << describe(iface) + QStringLiteral(" is named by its placeholder");
    }
    // Depth first, so every visible descendant is checked by the same rules.
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), problems);
}

// The widgets Tab visits in `window`, in its order, from the first one on the screen.
QList<QWidget*> tabChain(QWidget* window) {
    QList<QWidget*> chain;
    // Follows the focus chain until it comes back to the window, keeping only widgets of this
    // window that take Tab focus, have no focus proxy, and are visible and enabled.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            w->isVisibleTo(window) && w->isEnabled())
            chain << w;
    }
    return chain;
}

// The widget's rectangle in its window's coordinates, so widgets in different parents compare.
QRect onWindow(QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Top to bottom, left to right within a row; a row allows for items of different heights.
bool readsBefore(const QRect& a, const QRect& b) {
    // Two centres count as one row when their heights differ by at most half the smaller height,
    // never less than 6: heights 30 and 20 give 10, so centres at y 100 and 108 are compared by x.
    const int tolerance = std::max(6, std::min(a.height(), b.height()) / 2);
    if (std::abs(a.center().y() - b.center().y()) <= tolerance)
        return a.center().x() < b.center().x();
    return a.center().y() < b.center().y();
}

void checkTabOrder(QWidget* window, QStringList& problems) {
    QList<QWidget*> chain = tabChain(window);
    // With fewer than two stops there is no order to check.
    if (chain.size() < 2)
        return;
    // The chain is a ring: read it from the control nearest the top left.
    const auto first = std::min_element(chain.begin(), chain.end(), [](QWidget* a, QWidget* b) {
        // The widget that reads before all others is where the ring is cut open.
        return readsBefore(onWindow(a), onWindow(b));
    });
    // After rotating, the step from the last widget back to the first is not checked.
    std::rotate(chain.begin(), first, chain.end());
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a = onWindow(chain[i - 1]), b = onWindow(chain[i]);
        // Each backward step between neighbours is reported once, with both widgets and their
        // positions.
        if (!readsBefore(a, b))
            problems << QStringLiteral("Tab goes from %1 %2 at (%3,%4) back to %5 %6 at (%7,%8)")
                            .arg(QString::fromLatin1(chain[i - 1]->metaObject()->className()),
                                 chain[i - 1]->objectName())
                            .arg(a.x())
                            .arg(a.y())
                            .arg(QString::fromLatin1(chain[i]->metaObject()->className()),
                                 chain[i]->objectName())
                            .arg(b.x())
                            .arg(b.y());
    }
}

class ScreenStates : public ::testing::TestWithParam<std::string> {
protected:
    // Runs once for the suite; the data folder and the time scale live in statics so that every
    // state of the suite shares them.
    static void SetUpTestSuite() {
        dataRoot = new QTemporaryDir;
        shots::prepareProcess(dataRoot->path());
        QAccessible::setActive(true);
        // The states' animations and pauses are over in a tenth of their time; the home
        // screen's start watchdog (1.6 s then) still lets its loading state be walked.
        quick = new Duration::Scale(0.1);
    }
    // Undone in reverse order of SetUpTestSuite.
    static void TearDownTestSuite() {
        delete quick;
        quick = nullptr;
        delete dataRoot;
        dataRoot = nullptr;
    }
    static inline QTemporaryDir* dataRoot = nullptr;
    static inline Duration::Scale* quick = nullptr;
    // A fresh environment for each state.
    shots::Environment environment;
};

TEST_P(ScreenStates, EveryControlIsNamedAndTabReadsLikeTheScreen) {
    // The parameter is the shot's name, so each instance builds exactly one registered state.
    const auto shot = std::find_if(shots::all().begin(), shots::all().end(),
                                   [](const shots::Shot& s) { return s.name.toStdString() == GetParam(); });
    ASSERT_NE(shot, shots::all().end());
    // Clears stored credentials so no state starts with what an earlier one left.
    shots::credentials().values.clear();
    QPointer<QWidget> window = shot->make();
    window->resize(shot->size);
    window->show();
    // Lets animations and loading finish for the shot's own time before the walk.
    shots::settle(shot->settleMs);

    QStringList problems;
    // Walks every visible top-level widget, so popups a state opened are checked as well.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        walk(QAccessible::queryAccessibleInterface(top), problems);
        // Popups are walked but their Tab order is not checked.
        if (!(top->windowType() == Qt::Popup))
            checkTabOrder(top, problems);
    }
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
    delete window;
    // Gives deferred deletions of the closed window a turn before the next state starts.
    QTest::qWait(30);
}

std::vector<std::string> shotNames() {
    std::vector<std::string> names;
    for (const shots::Shot& shot : shots::all())
        names.push_back(shot.name.toStdString());
    return names;
}

// Each test is named by its shot, so shot names must be valid GoogleTest parameter names: letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registered, ScreenStates, ::testing::ValuesIn(shotNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// --- the keyboard paths ---

QString nameOf(QObject* object) {
    // Assumes the object has an accessible interface.
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

class LoginFormKeyboard : public ::testing::Test {
protected:
    QWidget window;
    // Owned by the window, which deletes it.
    LoginForm* form = new LoginForm(&window);
    LoginFormState state;

    void SetUp() override {
        window.resize(420, 900);
        form->resize(420, 900);
        form->display(QStringLiteral("en"), state);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // An active window is needed for focus and key clicks to reach the form.
        QApplication::setActiveWindow(&window);
        // The form only reports; the screen keeps the state and draws it again.
        QObject::connect(form, &LoginForm::passwordVisibilityToggled, form, [this] {
            state.showPassword = !state.showPassword;
            form->display(language, state);
        });
    }
    // Read by the toggle handler at signal time, not when SetUp connects it.
    QString language = QStringLiteral("en");
};

TEST_F(LoginFormKeyboard, TheEyeIsReachedByTabPressedBySpaceAndSaysWhatItDoes) {
    form->passwordField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return form->passwordField()->hasFocus(); }));
    // Tab from the password field must land on the reveal button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QAbstractButton* eye = form->revealButton();
    ASSERT_TRUE(eye->hasFocus());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(eye);
    EXPECT_EQ(iface->text(QAccessible::Name), "Show password");
    EXPECT_FALSE(iface->state().checked);

    QTest::keyClick(eye, Qt::Key_Space);
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_EQ(iface->text(QAccessible::Name), "Hide password");

    // Set before the press so the redraw after it uses French.
    language = QStringLiteral("fr");
    QTest::keyClick(eye, Qt::Key_Space);
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(iface->state().checked);
    EXPECT_EQ(iface->text(QAccessible::Name), InterfaceTexts::t("fr", "show_password"));
    // Tab goes on to the button that logs in.
    QTest::keyClick(eye, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "submitButton");
}

TEST_F(LoginFormKeyboard, FieldsAreNamedByTheirLabelsAndThePasswordHintIsNotReadOut) {
    // Redrawn in German so the names are checked in a language other than the default.
    form->display(QStringLiteral("de"), state);
    EXPECT_EQ(nameOf(form->emailField()), InterfaceTexts::t("de", "email"));
    EXPECT_EQ(nameOf(form->passwordField()), InterfaceTexts::t("de", "password"));
    QAccessibleInterface* password = QAccessible::queryAccessibleInterface(form->passwordField());
    EXPECT_TRUE(password->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(password->text(QAccessible::Value).isEmpty());
    // What was typed is never offered: a password field, as a native one.
    form->passwordField()->setText(QStringLiteral("Kq7x"));
    EXPECT_TRUE(password->state().passwordEdit);
    EXPECT_FALSE(password->text(QAccessible::Value).contains(QStringLiteral("Kq7x")));
    ASSERT_NE(password->textInterface(), nullptr);
    // Neither the value nor the text interface may give back what was typed.
    EXPECT_FALSE(password->textInterface()->text(0, 4).contains(QStringLiteral("Kq7x")));
    form->passwordField()->clear();
    // The decorative icons are images with nothing to press.
    int images = 0;
    for (int i = 0; i < password->childCount(); ++i) {
        QAccessibleInterface* child = password->child(i);
        if (child->role() == QAccessible::Graphic) {
            ++images;
            EXPECT_FALSE(child->state().focusable);
            EXPECT_TRUE(!child->actionInterface() || child->actionInterface()->actionNames().isEmpty());
        }
    }
    // Exactly one decorative image in the field.
    EXPECT_EQ(images, 1);
}

TEST_F(LoginFormKeyboard, TheCodeStepSaysWhatItAsks) {
    // Asks the form for the code step so the code field is shown.
    state.require2FA = true;
    form->display(QStringLiteral("en"), state);
    QAccessibleInterface* code = QAccessible::queryAccessibleInterface(form->codeField());
    EXPECT_EQ(code->text(QAccessible::Name), InterfaceTexts::t("en", "totp_label"));
    EXPECT_EQ(code->text(QAccessible::Description), InterfaceTexts::t("en", "totp_title"));
}

TEST(MainWindowKeyboard, TheWindowIsNamedAndAltSpaceOpensTheTitleBarMenu) {
    shots::Environment environment;
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
    int asked = 0;
    // Counts how often the window asks for the title bar menu over the channel.
    MethodChannels::instance().setHandler(QStringLiteral("varno/title_bar_menu"),
                                          [&asked](QString, QVariant) -> QCoro::Task<QVariant> {
                                              ++asked;
                                              co_return QVariant();
                                          });
    VarnoMainWindow window;
    auto* frame = new VarnoDesktopFrame(new QLabel(QStringLiteral("route")), nullptr, &window);
    frame->resize(1000, 700);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // Needs the English language set above.
    EXPECT_EQ(nameOf(&window), "Varno");
    // The one frame of the window.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);

    // Alt+Space must reach the channel exactly once.
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return asked == 1; }));
    // Removed so the handler, which refers to the local counter, is never called after the test.
    MethodChannels::instance().removeHandler(QStringLiteral("varno/title_bar_menu"));
}

} // namespace
