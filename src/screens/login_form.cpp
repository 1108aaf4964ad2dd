/*
 * Builds the sign-in card's form once, then redraws it from a LoginFormState each time display
 * runs, so the widgets keep no mode of their own beyond what the user typed. The constructor
 * creates the controls for every step and chains their tab order. These are the tabs, the banner,
 * two provider buttons, the code, user name, e-mail and password blocks, the submit button, the
 * terms row and the forgot link. display hides the blocks a step does not use and sets every text
 * in the chosen language. User actions leave only as signals, so the owning screen changes its
 * state and calls display again. focusFirstField picks where typing starts.
 */
#include "screens/login_form.h"

#include "i18n/interface_texts.h"
#include "widgets/oauth_brand_icons.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using VarnoTheme::colors::hint;
using VarnoTheme::colors::ink;
using VarnoTheme::colors::violet;

// The terms checkbox: a 22 x 22 rounded box, violet with a white tick when checked.
class TermsCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    // The hint is fixed at 22 by 22, so the box keeps its size under any style, and
    // minimumSizeHint returns the same so a layout cannot squeeze it.
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget counts as the button, so a click anywhere in the 22 by 22 area toggles it,
    // not only where the style would place an indicator.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box is inset by one pixel on each side so strokes are not clipped at the widget
        // edge: the 22 by 22 widget gives a 20 by 20 box at (1, 1).
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(violet));
            p.drawRoundedRect(box, 6, 6);
            QPainterPath tick;
            // The tick points are fractions of the box, so the tick scales with it: in the 20 by
            // 20 box at (1, 1) the path runs from (6.2, 11.4) through (9.6, 14.8) to (16, 7.6).
            tick.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
            tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
            if (hasFocus()) { // a darker edge, so the keyboard's place shows when ticked too
                p.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::violetDeep), 1.5));
                p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
            }
        } else {
            // When unchecked, the box is white with a 1.5 wide border, violet while it holds the
            // keyboard focus and the theme border color otherwise. It is inset another 0.75 so the
            // stroke, which is centered on the path, stays inside.
            p.setPen(QPen(
                hasFocus() ? QColor::fromRgba(violet) : QColor::fromRgba(VarnoTheme::colors::border), 1.5));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }
};

// Draws a one-pixel-high rule for the divider row; the object name lets the style sheet color it,
// and the stretch it gets in its row sets its width.
QFrame* hairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("dividerLine"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The line edits are created without a parent; fieldBlock later moves each one into its own block.
// The order of the addWidget calls below is the top-to-bottom order of the card.
LoginForm::LoginForm(QWidget* parent)
    : QWidget(parent)
    , m_email(new QLineEdit)
    , m_password(new VarnoPasswordField)
    , m_username(new QLineEdit)
    , m_code(new QLineEdit) {
    setObjectName(QStringLiteral("loginForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabs = new VarnoSegmentedTabs(this);
    m_tabs->setObjectName(QStringLiteral("loginTabs"));
    m_tabs->tab(0)->setObjectName(QStringLiteral("tabLogin"));
    m_tabs->tab(1)->setObjectName(QStringLiteral("tabSignup"));
    connect(m_tabs, &VarnoSegmentedTabs::tabClicked, this,
            [this](int index) { Q_EMIT modeChosen(index == 0); });
    // display shows and hides the tabs, the banner, the Google button and the forgot link through
    // their parentWidget(), so each must stay inside the row widget that the column holds.
    layout->addWidget(spaced(m_tabs, 16, this));

    m_banner = new VarnoErrorBanner(this);
    layout->addWidget(spaced(m_banner, 14, this));

    // The two provider buttons differ only by name, which the "provider" property carries.
    // TabFocus means a mouse click does not pull the keyboard away from the field being typed in.
    const auto provider = [this](const char* name) {
        auto* button = new VarnoContentButton(QColor::fromRgba(violet), this);
        button->setObjectName(QStringLiteral("providerButton"));
        button->setProperty("provider", QString::fromLatin1(name));
        button->setFixedHeight(46);
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    };
    m_google = provider("google");
    m_google->setLeading(new GoogleBrandIcon(18));
    m_microsoft = provider("microsoft");
    m_microsoft->setLeading(new MicrosoftBrandIcon(18));
    // The form only forwards the request; the screen runs browser sign-in and reports its progress
    // back through googleLoading and microsoftLoading.
    connect(m_google, &QPushButton::clicked, this, &LoginForm::googleRequested);
    connect(m_microsoft, &QPushButton::clicked, this, &LoginForm::microsoftRequested);
    layout->addWidget(spaced(m_google, 8, this));
    layout->addWidget(m_microsoft);

    m_divider = new QWidget(this);
    auto* dividerRow = new QHBoxLayout(m_divider);
    dividerRow->setContentsMargins(0, 12, 0, 12);
    dividerRow->setSpacing(12);
    m_dividerText = plainLabel("dividerText", m_divider);
    // Each rule gets stretch 1 and the text none, so the label stays centered with equal lines on
    // both sides.
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(m_dividerText);
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    layout->addWidget(m_divider);

    const QColor iconColor = QColor::fromRgba(hint);
    m_code->setObjectName(QStringLiteral("totpField"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers);
    addFieldIcon(m_code, LineIcon::Shield, iconColor);
    // fieldBlock fills m_codeLabel through its reference parameter; all four labels start empty
    // and get their text in display.
    m_codeBlock = fieldBlock(m_code, m_codeLabel);
    // The blocks go in as code, user name, e-mail, password, and display shows only those the
    // current step needs.
    layout->addWidget(m_codeBlock);

    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    addFieldIcon(m_username, LineIcon::Person, iconColor);
    m_usernameBlock = fieldBlock(m_username, m_usernameLabel);
    layout->addWidget(m_usernameBlock);

    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    addFieldIcon(m_email, LineIcon::Mail, iconColor);
    m_emailBlock = fieldBlock(m_email, m_emailLabel);
    layout->addWidget(m_emailBlock);

    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The echo character is set through Qt's style sheet property, which takes a Unicode code
    // point.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    addFieldIcon(m_password, LineIcon::Lock, iconColor);
    m_eye = new VarnoRevealButton(iconColor);
    m_eye->setObjectName(QStringLiteral("togglePassword"));
    m_eye->attachTo(m_password);
    // The eye only reports the click. The form never switches the echo mode itself: display does
    // that from state.showPassword after the screen flips it, and keeps the eye's checked state in
    // step.
    connect(m_eye, &QAbstractButton::clicked, this, &LoginForm::passwordVisibilityToggled);
    m_passwordBlock = fieldBlock(m_password, m_passwordLabel);
    layout->addWidget(m_passwordBlock);
    layout->addSpacing(4);

    m_submit = new VarnoContentButton(Qt::white, this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFocusPolicy(Qt::TabFocus);
    m_submit->setFixedHeight(46);
    // The submit label's style is set once here; display changes only its text, icon, loading look
    // and enabled state.
    m_submit->labelWidget()->setStyleSheet(VarnoTheme::labelStyle(0xFFFFFFFF, 15, 600));
    connect(m_submit, &QPushButton::clicked, this, &LoginForm::submitRequested);
    layout->addWidget(m_submit);

    buildTermsRow();
    layout->addWidget(m_termsRow);

    m_forgot = new QPushButton(this);
    m_forgot->setObjectName(QStringLiteral("forgotLink"));
    m_forgot->setCursor(Qt::PointingHandCursor);
    m_forgot->setFocusPolicy(Qt::TabFocus);
    connect(m_forgot, &QPushButton::clicked, this, &LoginForm::forgotRequested);
    auto* forgotRow = new QWidget(this);
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(0, 10, 0, 0);
    forgotLayout->addWidget(m_forgot, 0, Qt::AlignHCenter);
    layout->addWidget(forgotRow);
    // This runs last, once every focusable control exists.
    chainTabOrder();
}

// Builds a label-over-field block and hands the new label back through fieldLabel, which callers
// bind to one of their member pointers. The field moves into the block, so hiding the block hides
// field and label together. Return in any field emits submitRequested, so Enter submits from
// whichever step is shown.
QWidget* LoginForm::fieldBlock(QLineEdit* field, QLabel*& fieldLabel) {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);
    fieldLabel = plainLabel("", block);
    VarnoTheme::setRole(fieldLabel, "fieldLabel");
    fieldLabel->setBuddy(field); // the label names the field, in the interface language
    field->setParent(block);
    field->setFixedHeight(46);
    layout->addWidget(fieldLabel);
    layout->addWidget(field);
    connect(field, &QLineEdit::returnPressed, this, &LoginForm::submitRequested);
    return block;
}

// Builds the row shown only on sign-up, with the label as buddy of the box. toggled goes out as
// termsToggled; display sets the box with signals blocked, so only user clicks reach the screen.
void LoginForm::buildTermsRow() {
    m_termsRow = new QWidget(this);
    m_termsRow->setObjectName(QStringLiteral("termsRow"));
    auto* row = new QHBoxLayout(m_termsRow);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(10);
    m_terms = new TermsCheckBox(m_termsRow);
    m_terms->setObjectName(QStringLiteral("termsBox"));
    m_terms->setCursor(Qt::PointingHandCursor);
    m_terms->setFocusPolicy(Qt::TabFocus);
    m_termsText = plainLabel("termsText", m_termsRow, true);
    m_termsText->setBuddy(m_terms);
    // AlignTop keeps the box beside the first line when the label takes several lines, and the
    // label's stretch of 1 gives it the rest of the width.
    row->addWidget(m_terms, 0, Qt::AlignTop);
    row->addWidget(m_termsText, 1);
    connect(m_terms, &QCheckBox::toggled, this, &LoginForm::termsToggled);
}

// Links the controls pair by pair, so 12 widgets give 11 links. Qt's focus chain passes over
// controls that display has hidden, so one order serves every step.
void LoginForm::chainTabOrder() {
    // Top to bottom, as the form reads.
    const QList<QWidget*> order{m_tabs->tab(0), m_tabs->tab(1), m_google, m_microsoft, m_code,  m_username,
                                m_email,        m_password,     m_eye,    m_submit,    m_terms, m_forgot};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The step comes from two flags, and the code step wins. require2FA true gives code whatever
// isLogin says; otherwise isLogin true gives logIn and false gives signUp, so exactly one of the
// three holds.
void LoginForm::display(const QString& lang, const LoginFormState& state) {
    const auto t = [&lang](const char* key) {
        return InterfaceTexts::t(lang, QString::fromLatin1(key));
    };
    const bool code = state.require2FA;
    const bool signUp = !code && !state.isLogin;
    const bool logIn = !code && state.isLogin;

    // The tabs still get their labels and current index while hidden, so they are right once the
    // code step ends.
    m_tabs->parentWidget()->setVisible(!code);
    m_tabs->setLabels(t("tab_login"), t("tab_signup"));
    m_tabs->setCurrent(state.isLogin ? 0 : 1);
    // The message first: showing the banner announces what it says.
    m_banner->setMessage(state.error.value_or(QString()));
    m_banner->parentWidget()->setVisible(state.error.has_value());

    // While either provider is loading, both buttons are disabled and both labels are dimmed to
    // the hint color, so no second browser sign-in can start.
    const bool providersBusy = state.googleLoading || state.microsoftLoading;
    m_google->parentWidget()->setVisible(!code);
    m_microsoft->setVisible(!code);
    for (VarnoContentButton* button : {m_google, m_microsoft}) {
        button->setEnabled(!providersBusy);
        button->labelWidget()->setStyleSheet(VarnoTheme::labelStyle(providersBusy ? hint : ink, 14, 600));
    }
    m_google->setContent(t("continue_google"));
    m_google->setLoading(state.googleLoading);
    m_microsoft->setContent(t("continue_outlook"));
    m_microsoft->setLoading(state.microsoftLoading);
    m_divider->setVisible(!code);
    m_dividerText->setText(t("or"));

    m_codeBlock->setVisible(code);
    m_codeLabel->setText(t("totp_label"));
    m_code->setPlaceholderText(t("totp_hint"));
    // Read out when the step gives the code field the keyboard.
    m_code->setAccessibleDescription(t("totp_title"));
    m_usernameBlock->setVisible(signUp);
    m_usernameLabel->setText(t("username"));
    m_username->setPlaceholderText(t("username_hint"));
    m_emailBlock->setVisible(!code);
    m_emailLabel->setText(t("email"));
    m_email->setPlaceholderText(t("email_hint"));
    m_passwordBlock->setVisible(!code);
    m_passwordLabel->setText(t("password"));
    m_password->setHint(t("password_hint"));
    // The echo mode, the eye's checked state and its spoken name all follow state.showPassword, so
    // they cannot drift apart.
    m_password->setEchoMode(state.showPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setChecked(state.showPassword);
    m_eye->setAccessibleName(t(state.showPassword ? "hide_password" : "show_password"));

    const QColor white(Qt::white);
    const qreal ratio = devicePixelRatioF();
    // The submit content follows the step, each step with its own icon, rendered at the widget's
    // device pixel ratio so it stays sharp on high-density screens.
    if (code)
        m_submit->setContent(t("totp_label"), lineIconPixmap(LineIcon::Shield, white, 18, ratio));
    else if (state.isLogin)
        m_submit->setContent(t("submit_login"), lineIconPixmap(LineIcon::Login, white, 18, ratio));
    else
        m_submit->setContent(t("submit_signup"), lineIconPixmap(LineIcon::PersonAdd, white, 18, ratio));
    // While loading, the button shows its busy look and ignores clicks. Enter in a field still
    // emits submitRequested, and the screen's own loading check stops that.
    m_submit->setLoading(state.loading);
    m_submit->setEnabled(!state.loading);

    m_termsRow->setVisible(signUp);
    // Signals are blocked so that setting the box from state emits no termsToggled back to the
    // screen, which would trigger another rebuild.
    m_terms->blockSignals(true);
    m_terms->setChecked(state.termsAccepted);
    m_terms->blockSignals(false);
    m_termsText->setText(InterfaceTexts::acceptTermsLabel(lang));
    // The forgot link shows only on the log-in step.
    m_forgot->parentWidget()->setVisible(logIn);
    m_forgot->setText(t("forgot"));
}

// Any name other than "microsoft", the empty string included, returns the Google button.
QAbstractButton* LoginForm::providerButton(const QString& provider) const {
    return provider == QStringLiteral("microsoft") ? m_microsoft : m_google;
}

void LoginForm::focusFirstField(const LoginFormState& state) {
    QLineEdit* first = m_email;
    if (state.require2FA)
        first = m_code;
    else if (!state.isLogin)
        first = m_username->text().isEmpty() ? m_username : m_email;
    else if (!m_email->text().trimmed().isEmpty())
        first = m_password;
    first->setFocus(Qt::OtherFocusReason);
}
