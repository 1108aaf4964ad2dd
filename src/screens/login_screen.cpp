#include "screens/login_screen.h"

#include "core/config.h"
#include "i18n/login_i18n.h"
#include "platform/platform.h"
#include "platform/url_launcher.h"
#include "screens/browser_sign_in_flow.h"
#include "screens/browser_wait_panel.h"
#include "screens/forgot_password_dialog.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "widgets/oauth_brand_icons.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QAction>
#include <QCheckBox>
#include <QCoroSignal>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

using VarnoTheme::colors::hint;
using VarnoTheme::colors::violet;

const char* screenStyle = R"(
QFrame#loginCard { background: #ffffff; border: 1px solid #E5E7EB; border-radius: 16px; }
QLabel#loginTitle { color: #111827; background: transparent; }
QLabel#loginSubtitle { color: #4B5563; font-size: 15px; background: transparent; }
QLabel#loginVersion { color: #9CA3AF; font-size: 12px; background: transparent; }
QLabel[varnoRole="fieldLabel"] { color: #374151; font-size: 12px; font-weight: 600; background: transparent; }
QLineEdit { font-size: 14px; padding: 0 12px; border-radius: 10px; }
QPushButton#providerButton {
  background: #ffffff; border: 1.5px solid #E5E7EB; border-radius: 10px;
}
QPushButton#providerButton:hover { background: #F9FAFB; border-color: #D1D5DB; }
QPushButton#providerButton:disabled { background: #FAFAFB; }
QPushButton#submitButton, QPushButton#resumeButton {
  background: #6C63FF; border: none; border-radius: 10px;
}
QPushButton#submitButton:hover, QPushButton#resumeButton:hover { background: #5B52F0; }
QPushButton#submitButton:pressed, QPushButton#resumeButton:pressed { background: #5148E0; }
QPushButton#submitButton:disabled, QPushButton#resumeButton:disabled { background: #8F88FF; }
QLabel#dividerText { color: #9CA3AF; font-size: 12px; background: transparent; }
QFrame#dividerLine { background: #E5E7EB; border: none; min-height: 1px; max-height: 1px; }
QPushButton#forgotLink { background: transparent; border: none; color: #6C63FF; font-size: 13px; font-weight: 600; padding: 4px 6px; }
QPushButton#forgotLink:hover { color: #5148E0; }
QPushButton#switchLine { background: transparent; border: none; padding: 6px; }
QPushButton#legalLink { background: transparent; border: none; color: #9CA3AF; font-size: 12px; text-decoration: underline; padding: 2px 6px; }
QPushButton#legalLink:hover { color: #6B7280; }
QLabel#termsText { color: #6B7280; font-size: 12px; background: transparent; }
QLabel#resumeSaved { color: #6B7280; font-size: 12px; font-weight: 600; background: transparent; }
QLabel#resumeQuestion { color: #111827; font-size: 16px; font-weight: 600; background: transparent; }
QPushButton#selectAnother { background: transparent; border: none; color: #6C63FF; font-size: 13px; font-weight: 600; padding: 6px; }
QPushButton#selectAnother:hover { color: #5148E0; }
QPushButton#langButton { background: transparent; border: none; border-radius: 6px; padding: 4px 6px; }
QPushButton#langButton:hover { background: rgba(108, 99, 255, 0.08); }
)";

// The terms checkbox: a 22 x 22 rounded box, violet with a white tick when checked.
class TermsCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(violet));
            p.drawRoundedRect(box, 6, 6);
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
            tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(hasFocus() ? QColor::fromRgba(violet) : QColor(0xFFD1D5DB), 1.5));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }
};

QLabel* label(const char* objectName, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setWordWrap(wrap);
    return l;
}

QFrame* hairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("dividerLine"));
    line->setFixedHeight(1);
    return line;
}

// Wraps `widget` with room below it, so hiding the wrapper also removes the gap.
QWidget* spaced(QWidget* widget, int below, QWidget* parent) {
    auto* wrapper = new QWidget(parent);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, below);
    layout->setSpacing(0);
    widget->setParent(wrapper);
    layout->addWidget(widget);
    return wrapper;
}

const QList<QPair<QString, QString>>& languageLabels() {
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("en"), QStringLiteral("EN")}, {QStringLiteral("fr"), QStringLiteral("FR")},
        {QStringLiteral("es"), QStringLiteral("ES")}, {QStringLiteral("de"), QStringLiteral("DE")},
        {QStringLiteral("it"), QStringLiteral("IT")}, {QStringLiteral("pt"), QStringLiteral("PT")},
        {QStringLiteral("nl"), QStringLiteral("NL")}, {QStringLiteral("pl"), QStringLiteral("PL")},
        {QStringLiteral("da"), QStringLiteral("DA")},
    };
    return labels;
}

} // namespace

LoginScreen::LoginScreen(VarnoApp& app, QWidget* parent)
    : VarnoScreen(app, parent), _emailCtrl(new QLineEdit), _passwordCtrl(new QLineEdit),
      _usernameCtrl(new QLineEdit), _totpCtrl(new QLineEdit), _animCtrl(new QVariantAnimation(this)),
      _fadeAnim(nullptr), m_scroll(new QScrollArea(this)), m_canvas(new QWidget), m_column(new QWidget(m_canvas)) {
    setObjectName(QStringLiteral("loginScreen"));
    setStyleSheet(QString::fromLatin1(screenStyle));

    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor::fromRgba(VarnoTheme::colors::page));
    for (QWidget* w : {static_cast<QWidget*>(m_scroll->viewport()), m_canvas}) {
        w->setPalette(page);
        w->setAutoFillBackground(true);
    }
    m_scroll->setWidget(m_canvas);
    m_scroll->viewport()->installEventFilter(this);
    m_column->setObjectName(QStringLiteral("loginColumn"));

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_logo = new VarnoLogoTile(80, 20, 10, 30, QStringLiteral(":/assets/images/varno_logo_whitebg.png"), m_column);
    m_logo->setEntrance(1.0, 1.0);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    // The tile widget reaches below the tile for its shadow; the title sits 14 under the tile.
    column->addSpacing(14 - (m_logo->height() - m_logo->tileRect().bottom() - 1));

    m_title = label("loginTitle", m_column);
    m_title->setText(QStringLiteral("Varno"));
    m_title->setFont(VarnoTheme::font(32, QFont::ExtraBold, -0.6));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_subtitle = label("loginSubtitle", m_column, true);
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(6);
    m_version = label("loginVersion", m_column);
    m_version->setText(QStringLiteral("v") + QString::fromLatin1(Config::clientVersion));
    m_version->setAlignment(Qt::AlignCenter);
    column->addWidget(m_version);
    column->addSpacing(20);

    m_card = new QFrame(m_column);
    m_card->setObjectName(QStringLiteral("loginCard"));
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setSpacing(0);
    column->addWidget(m_card);
    buildResumeCard();
    buildForm();
    cardLayout->addWidget(m_resume);
    cardLayout->addWidget(m_form);
    buildFooter();

    m_browserSignIn =
        new BrowserSignInFlow({&app.session(), [this] { return mounted(); }, [this] { return _loading; },
                               [this](bool loading) {
                                   _loading = loading;
                                   rebuild();
                               },
                               [this](std::optional<QString> message) {
                                   _error = std::move(message);
                                   rebuild();
                               },
                               [this] { this->app().replaceRoute(QStringLiteral("/home")); },
                               [] {
                                   return DesktopLocaleService::current();
                               }},
                              this);
    connect(m_browserSignIn, &BrowserSignInFlow::changed, this, [this] { rebuild(); });
    _buildLangSwitcher();

    // Entry: the column fades in and rises from 8 % of its height below its place.
    _fadeAnim = new QGraphicsOpacityEffect(m_column);
    _fadeAnim->setOpacity(0);
    m_column->setGraphicsEffect(_fadeAnim);
    _animCtrl->setStartValue(0.0);
    _animCtrl->setEndValue(1.0);
    _animCtrl->setDuration(int(entryDuration.count()));
    connect(_animCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        static const QEasingCurve easeOut = [] {
            QEasingCurve c(QEasingCurve::BezierSpline);
            c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
            return c;
        }();
        const qreal t = value.toReal();
        _fadeAnim->setOpacity(easeOut.valueForProgress(t));
        _slideAnim = 0.08 * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        layoutColumn();
    });
    connect(_animCtrl, &QVariantAnimation::finished, this, [this] {
        // Drawn directly from here on: crisper text, no offscreen pass.
        _fadeAnim->setEnabled(false);
    });

    connect(&app.session(), &AuthService::changed, this, [this] { rebuild(); });
    rebuild();
}

LoginScreen::~LoginScreen() = default;

bool LoginScreen::awaitingBrowser() const {
    return m_browserSignIn->awaitingBrowser();
}

QString LoginScreen::t(const char* key, const QString& name) const {
    return LoginI18n::t(DesktopLocaleService::current(), QString::fromLatin1(key), name);
}

bool LoginScreen::showResume() const {
    return app().session().isAuthenticated() && !_require2FA && !_savedSessionDismissed;
}

// --- building ---

QWidget* LoginScreen::fieldBlock(QLineEdit* field, QLabel*& fieldLabel) {
    auto* block = new QWidget(m_form);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->setSpacing(6);
    fieldLabel = new QLabel(block);
    VarnoTheme::setRole(fieldLabel, "fieldLabel");
    field->setParent(block);
    field->setFixedHeight(46);
    layout->addWidget(fieldLabel);
    layout->addWidget(field);
    connect(field, &QLineEdit::returnPressed, this, [this] { _submit(); });
    return block;
}

void LoginScreen::buildResumeCard() {
    m_resume = new QWidget(m_card);
    m_resume->setObjectName(QStringLiteral("resumeCard"));
    auto* layout = new QVBoxLayout(m_resume);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    m_resumeSaved = label("resumeSaved", m_resume);
    m_resumeSaved->setAlignment(Qt::AlignCenter);
    m_resumeQuestion = label("resumeQuestion", m_resume, true);
    m_resumeQuestion->setAlignment(Qt::AlignCenter);
    m_resumeButton = new VarnoContentButton(Qt::white, m_resume);
    m_resumeButton->setObjectName(QStringLiteral("resumeButton"));
    m_resumeButton->setFixedHeight(48);
    m_resumeButton->labelWidget()->setStyleSheet(
        QStringLiteral("color: #ffffff; font-size: 15px; font-weight: 600; background: transparent;"));
    m_selectAnother = new QPushButton(m_resume);
    m_selectAnother->setObjectName(QStringLiteral("selectAnother"));
    m_selectAnother->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_resumeSaved);
    layout->addSpacing(8);
    layout->addWidget(m_resumeQuestion);
    layout->addSpacing(22);
    layout->addWidget(m_resumeButton);
    layout->addSpacing(10);
    layout->addWidget(m_selectAnother, 0, Qt::AlignHCenter);
    connect(m_resumeButton, &QPushButton::clicked, this, [this] { _continueSavedSession(); });
    connect(m_selectAnother, &QPushButton::clicked, this, [this] { _selectAnotherAccount(); });
}

void LoginScreen::buildForm() {
    m_form = new QWidget(m_card);
    m_form->setObjectName(QStringLiteral("loginForm"));
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabs = new VarnoSegmentedTabs(m_form);
    m_tabs->setObjectName(QStringLiteral("loginTabs"));
    m_tabs->tab(0)->setObjectName(QStringLiteral("tabLogin"));
    m_tabs->tab(1)->setObjectName(QStringLiteral("tabSignup"));
    connect(m_tabs, &VarnoSegmentedTabs::tabClicked, this, [this](int index) { setMode(index == 0); });
    layout->addWidget(spaced(m_tabs, 16, m_form));

    m_banner = new VarnoErrorBanner(m_form);
    layout->addWidget(spaced(m_banner, 14, m_form));

    const auto provider = [this](const char* name) {
        auto* button = new VarnoContentButton(QColor::fromRgba(violet), m_form);
        button->setObjectName(QStringLiteral("providerButton"));
        button->setProperty("provider", QString::fromLatin1(name));
        button->setFixedHeight(46);
        button->labelWidget()->setStyleSheet(
            QStringLiteral("color: #111827; font-size: 14px; font-weight: 600; background: transparent;"));
        return button;
    };
    m_google = provider("google");
    m_google->setLeading(new GoogleBrandIcon(18));
    m_microsoft = provider("microsoft");
    m_microsoft->setLeading(new MicrosoftBrandIcon(18));
    connect(m_google, &QPushButton::clicked, this, [this] { _loginWithGoogle(); });
    connect(m_microsoft, &QPushButton::clicked, this, [this] { _loginWithMicrosoft(); });
    layout->addWidget(spaced(m_google, 8, m_form));
    layout->addWidget(m_microsoft);

    m_divider = new QWidget(m_form);
    auto* dividerRow = new QHBoxLayout(m_divider);
    dividerRow->setContentsMargins(0, 14, 0, 14);
    dividerRow->setSpacing(12);
    m_dividerText = label("dividerText", m_divider);
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(m_dividerText);
    dividerRow->addWidget(hairline(m_divider), 1, Qt::AlignVCenter);
    layout->addWidget(m_divider);

    const QColor iconColor = QColor::fromRgba(hint);
    _totpCtrl->setObjectName(QStringLiteral("totpField"));
    _totpCtrl->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers);
    _totpCtrl->addAction(lineIcon(LineIcon::Shield, iconColor), QLineEdit::LeadingPosition);
    m_totpBlock = fieldBlock(_totpCtrl, m_totpLabel);
    layout->addWidget(m_totpBlock);

    _usernameCtrl->setObjectName(QStringLiteral("usernameField"));
    _usernameCtrl->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    _usernameCtrl->addAction(lineIcon(LineIcon::Person, iconColor), QLineEdit::LeadingPosition);
    m_usernameBlock = fieldBlock(_usernameCtrl, m_usernameLabel);
    layout->addWidget(m_usernameBlock);

    _emailCtrl->setObjectName(QStringLiteral("emailField"));
    _emailCtrl->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _emailCtrl->addAction(lineIcon(LineIcon::Mail, iconColor), QLineEdit::LeadingPosition);
    m_emailBlock = fieldBlock(_emailCtrl, m_emailLabel);
    layout->addWidget(m_emailBlock);

    _passwordCtrl->setObjectName(QStringLiteral("passwordField"));
    _passwordCtrl->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _passwordCtrl->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    _passwordCtrl->addAction(lineIcon(LineIcon::Lock, iconColor), QLineEdit::LeadingPosition);
    m_eye = _passwordCtrl->addAction(lineIcon(LineIcon::Eye, iconColor), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("togglePassword"));
    connect(m_eye, &QAction::triggered, this, [this] {
        _showPassword = !_showPassword;
        rebuild();
    });
    m_passwordBlock = fieldBlock(_passwordCtrl, m_passwordLabel);
    layout->addWidget(m_passwordBlock);
    layout->addSpacing(4);

    m_submit = new VarnoContentButton(Qt::white, m_form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFixedHeight(46);
    m_submit->labelWidget()->setStyleSheet(
        QStringLiteral("color: #ffffff; font-size: 15px; font-weight: 600; background: transparent;"));
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    layout->addWidget(m_submit);

    _buildTermsRow();
    layout->addWidget(m_termsRow);

    m_forgot = new QPushButton(m_form);
    m_forgot->setObjectName(QStringLiteral("forgotLink"));
    m_forgot->setCursor(Qt::PointingHandCursor);
    connect(m_forgot, &QPushButton::clicked, this, [this] { _showForgotPassword(); });
    auto* forgotRow = new QWidget(m_form);
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(0, 10, 0, 0);
    forgotLayout->addWidget(m_forgot, 0, Qt::AlignHCenter);
    layout->addWidget(forgotRow);
}

void LoginScreen::_buildTermsRow() {
    m_termsRow = new QWidget(m_form);
    m_termsRow->setObjectName(QStringLiteral("termsRow"));
    auto* row = new QHBoxLayout(m_termsRow);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(10);
    m_terms = new TermsCheckBox(m_termsRow);
    m_terms->setObjectName(QStringLiteral("termsBox"));
    m_terms->setCursor(Qt::PointingHandCursor);
    m_termsText = label("termsText", m_termsRow, true);
    row->addWidget(m_terms, 0, Qt::AlignTop);
    row->addWidget(m_termsText, 1);
    connect(m_terms, &QCheckBox::toggled, this, [this](bool checked) {
        _termsAccepted = checked == true;
        rebuild();
    });
}

void LoginScreen::buildFooter() {
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    m_switchLine = new QPushButton(m_column);
    m_switchLine->setObjectName(QStringLiteral("switchLine"));
    m_switchLine->setCursor(Qt::PointingHandCursor);
    m_switchText = label("switchText", m_switchLine);
    m_switchText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_switchText->setAlignment(Qt::AlignCenter);
    m_switchText->setTextFormat(Qt::RichText);
    auto* inner = new QHBoxLayout(m_switchLine);
    inner->setContentsMargins(6, 4, 6, 4);
    inner->addWidget(m_switchText);
    connect(m_switchLine, &QPushButton::clicked, this, [this] { setMode(!_isLogin); });
    column->addSpacing(18);
    column->addWidget(m_switchLine, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    _buildLegalLinks();
    column->addWidget(m_legal, 0, Qt::AlignHCenter);
}

void LoginScreen::_buildLegalLinks() {
    m_legal = new QWidget(m_column);
    m_legal->setObjectName(QStringLiteral("legalLinks"));
    auto* row = new QHBoxLayout(m_legal);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_privacy = new QPushButton(m_legal);
    m_termsLink = new QPushButton(m_legal);
    for (QPushButton* link : {m_privacy, m_termsLink}) {
        link->setObjectName(QStringLiteral("legalLink"));
        link->setCursor(Qt::PointingHandCursor);
        row->addWidget(link);
    }
    m_privacy->setProperty("page", QStringLiteral("privacy"));
    m_termsLink->setProperty("page", QStringLiteral("terms"));
    connect(m_privacy, &QPushButton::clicked, this,
            [this] { _openLegal(QUrl(Config::serviceOrigin() + QStringLiteral("/privacy"))); });
    connect(m_termsLink, &QPushButton::clicked, this,
            [this] { _openLegal(QUrl(Config::serviceOrigin() + QStringLiteral("/terms"))); });
}

void LoginScreen::_buildLangSwitcher() {
    m_switcher = new QWidget(this);
    m_switcher->setObjectName(QStringLiteral("langSwitcher"));
    for (const auto& [code, text] : languageLabels()) {
        auto* button = new QPushButton(text, m_switcher);
        button->setObjectName(QStringLiteral("langButton"));
        button->setProperty("code", code);
        button->setAccessibleName(QStringLiteral("Language ") + text);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, code = code] { _setLanguage(code); });
        m_langButtons << button;
    }
}

// --- state to view ---

void LoginScreen::rebuild() {
    const QString lang = DesktopLocaleService::current();
    const bool resume = showResume();
    const bool code = !resume && _require2FA;
    const bool signUp = !resume && !code && !_isLogin;
    const bool logIn = !resume && !code && _isLogin;

    // While browser sign-in waits, its panel stands in for the whole screen.
    const bool awaiting = m_browserSignIn->awaitingBrowser();
    m_scroll->setVisible(!awaiting);
    m_switcher->setVisible(!awaiting);
    const bool googleLoading = m_browserSignIn->googleLoading();
    const bool microsoftLoading = m_browserSignIn->microsoftLoading();

    m_subtitle->setText(_require2FA ? t("totp_title") : t("tagline"));

    // Saved-session card.
    m_resume->setVisible(resume);
    m_form->setVisible(!resume);
    if (resume) {
        AuthService& session = app().session();
        QString name = session.username();
        if (name.isEmpty())
            name = session.email();
        if (name.isEmpty())
            name = QString(QChar(0x2026));
        m_resumeSaved->setText(t("session_saved"));
        m_resumeQuestion->setText(t("continue_as", name));
        m_resumeButton->setContent(t("submit_login"));
        m_resumeButton->setLoading(_loading);
        m_resumeButton->setEnabled(!_loading);
        m_selectAnother->setText(t("select_another"));
    }

    // Form.
    m_tabs->parentWidget()->setVisible(!code);
    m_tabs->setLabels(t("tab_login"), t("tab_signup"));
    m_tabs->setCurrent(_isLogin ? 0 : 1);
    m_banner->parentWidget()->setVisible(_error.has_value());
    m_banner->setMessage(_error.value_or(QString()));

    const bool providersBusy = googleLoading || microsoftLoading;
    m_google->parentWidget()->setVisible(!code);
    m_microsoft->setVisible(!code);
    for (VarnoContentButton* button : {m_google, m_microsoft}) {
        button->setEnabled(!providersBusy);
        button->labelWidget()->setStyleSheet(providersBusy ? QStringLiteral("color: #9CA3AF; font-size: 14px; "
                                                                            "font-weight: 600; background: transparent;")
                                                           : QStringLiteral("color: #111827; font-size: 14px; "
                                                                            "font-weight: 600; background: transparent;"));
    }
    m_google->setContent(t("continue_google"));
    m_google->setLoading(googleLoading);
    m_microsoft->setContent(t("continue_outlook"));
    m_microsoft->setLoading(microsoftLoading);
    m_divider->setVisible(!code);
    m_dividerText->setText(t("or"));

    m_totpBlock->setVisible(code);
    m_totpLabel->setText(t("totp_label"));
    _totpCtrl->setPlaceholderText(t("totp_hint"));
    m_usernameBlock->setVisible(signUp);
    m_usernameLabel->setText(t("username"));
    _usernameCtrl->setPlaceholderText(t("username_hint"));
    m_emailBlock->setVisible(!code);
    m_emailLabel->setText(t("email"));
    _emailCtrl->setPlaceholderText(t("email_hint"));
    m_passwordBlock->setVisible(!code);
    m_passwordLabel->setText(t("password"));
    _passwordCtrl->setPlaceholderText(t("password_hint"));
    _passwordCtrl->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(lineIcon(_showPassword ? LineIcon::EyeOff : LineIcon::Eye, QColor::fromRgba(hint)));

    const QColor white(Qt::white);
    const qreal ratio = devicePixelRatioF();
    if (code)
        m_submit->setContent(t("totp_label"), lineIconPixmap(LineIcon::Shield, white, 18, ratio));
    else if (_isLogin)
        m_submit->setContent(t("submit_login"), lineIconPixmap(LineIcon::Login, white, 18, ratio));
    else
        m_submit->setContent(t("submit_signup"), lineIconPixmap(LineIcon::PersonAdd, white, 18, ratio));
    m_submit->setLoading(_loading);
    m_submit->setEnabled(!_loading);

    m_termsRow->setVisible(signUp);
    m_terms->blockSignals(true);
    m_terms->setChecked(_termsAccepted);
    m_terms->blockSignals(false);
    m_termsText->setText(LoginI18n::acceptTermsLabel(lang));
    m_forgot->parentWidget()->setVisible(logIn);
    m_forgot->setText(t("forgot"));

    // Below the card.
    m_switchLine->setVisible(!code && !resume);
    const QString lead = _isLogin ? t("no_account") : t("has_account");
    const QString link = _isLogin ? t("signup_link") : t("login_link");
    m_switchText->setText(QStringLiteral("<span style=\"color:#6B7280; font-size:13px;\">%1</span>"
                                         "<span style=\"color:#111827; font-size:13px; font-weight:700;\">%2</span>")
                              .arg(lead.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                                   link.toHtmlEscaped()));
    m_switchLine->setAccessibleName(lead + link);
    // A push button sizes itself by its own (empty) text; the line must fit its label.
    m_switchLine->setMinimumSize(m_switchLine->layout()->sizeHint());
    m_privacy->setText(t("privacy"));
    m_termsLink->setText(t("terms"));

    for (QPushButton* button : m_langButtons) {
        const bool current = button->property("code").toString() == lang;
        button->setFont(VarnoTheme::font(11, current ? QFont::Bold : QFont::Medium, 0.3));
        button->setStyleSheet(current ? QStringLiteral("color: #6C63FF;") : QStringLiteral("color: #9CA3AF;"));
        button->setProperty("current", current);
    }

    layoutSwitcher();
    layoutColumn();
}

void LoginScreen::setMode(bool login) {
    _isLogin = login;
    _error.reset();
    rebuild();
}

// --- geometry ---

void LoginScreen::layoutColumn() {
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    const int viewportWidth = m_scroll->viewport()->width();
    const int viewportHeight = m_scroll->viewport()->height();
    m_narrow = width() < maxColumnWidth;
    const int side = m_narrow ? 16 : 24;
    const int inner = m_narrow ? 20 : 28;
    m_card->layout()->setContentsMargins(inner, inner, inner, inner);
    const int columnWidth = std::max(200, std::min(maxColumnWidth, viewportWidth) - 2 * side);
    const int columnHeight = m_column->layout()->totalHeightForWidth(columnWidth);
    const int top = 16 + m_switcher->height(), bottom = 24;
    m_canvas->setMinimumHeight(columnHeight + top + bottom);
    const int free = std::max(m_canvas->height(), viewportHeight);
    const int y = std::max(top, (free - columnHeight) / 2) + int(_slideAnim * columnHeight);
    m_column->setGeometry((viewportWidth - columnWidth) / 2, y, columnWidth, columnHeight);
    busy = false;
}

void LoginScreen::layoutSwitcher() {
    // Right-aligned entries that wrap onto further lines when the window is narrow.
    const int available = std::max(120, width() - 24);
    int x = 0, y = 0, lineHeight = 0, widest = 0;
    QList<QList<QPushButton*>> lines{{}};
    QList<int> widths{0};
    for (QPushButton* button : m_langButtons) {
        const QSize size = button->sizeHint();
        const int w = std::max(30, size.width());
        if (x > 0 && x + w > available) {
            lines.append(QList<QPushButton*>());
            widths.append(0);
            x = 0;
        }
        lines.last() << button;
        x += w + 2;
        widths.last() = x - 2;
        lineHeight = std::max(lineHeight, size.height());
    }
    for (int w : widths)
        widest = std::max(widest, w);
    for (int i = 0; i < lines.size(); ++i) {
        int bx = widest - widths[i];
        for (QPushButton* button : lines[i]) {
            const int w = std::max(30, button->sizeHint().width());
            button->setGeometry(bx, y, w, lineHeight);
            bx += w + 2;
        }
        y += lineHeight;
    }
    m_switcher->setGeometry(width() - 12 - widest, 10, widest, y);
    m_switcher->raise();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    VarnoScreen::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_browserSignIn->panel()->setGeometry(rect());
    layoutSwitcher();
    layoutColumn();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    // The scroll bar coming and going changes the room for the column.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutColumn();
    return VarnoScreen::eventFilter(watched, event);
}

void LoginScreen::showEvent(QShowEvent* event) {
    VarnoScreen::showEvent(event);
    if (_animCtrl->state() == QAbstractAnimation::Stopped && _animCtrl->currentTime() == 0)
        _animCtrl->start();
}

void LoginScreen::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(VarnoTheme::colors::page));
}

// --- actions ---

QCoro::Task<> LoginScreen::_submit() {
    if (_loading)
        co_return;
    QPointer<LoginScreen> self(this);
    VarnoApp& root = app();
    AuthService& session = root.session();
    _loading = true;
    _error.reset();

    const QString email = _emailCtrl->text().trimmed();
    const QString password = _passwordCtrl->text();
    Json result;
    try {
        if (_require2FA) {
            rebuild();
            result = co_await session.login(email, password, _totpCtrl->text().trimmed());
        } else if (_isLogin) {
            rebuild();
            result = co_await session.login(email, password);
        } else {
            if (!_termsAccepted) {
                _error = t("terms_required");
                _loading = false;
                rebuild();
                co_return;
            }
            rebuild();
            result = co_await session.registerAccount(email, _usernameCtrl->text().trimmed(), password);
        }
    } catch (const std::exception&) {
        // The session object reports its own failures in the result; anything that
        // still escapes ends as a message, never as a form stuck in its loading state.
        result = Json::object();
    }
    if (!alive(self))
        co_return;

    const auto require = result.find("require2FA");
    if (require != result.end() && require->is_boolean() && require->get<bool>()) {
        _require2FA = true;
        _loading = false;
        rebuild();
        co_return;
    }
    if (session.isAuthenticated()) {
        root.replaceRoute(QStringLiteral("/home"));
        co_return;
    }
    const auto message = result.find("error");
    if (message != result.end() && message->is_string())
        _error = fromStd(message->get<std::string>());
    else if (message != result.end() && !message->is_null())
        _error = fromStd(message->dump());
    else if (session.error())
        _error = *session.error();
    else
        _error = QString::fromUtf8(fallbackError);
    _loading = false;
    rebuild();
}

QCoro::Task<> LoginScreen::_continueSavedSession() {
    if (_loading)
        co_return;
    QPointer<LoginScreen> self(this);
    VarnoApp& root = app();
    _loading = true;
    rebuild();
    try {
        const auto token = co_await ApiService::getToken();
        if (!alive(self))
            co_return;
        if (!token || token->isEmpty()) {
            co_await root.session().logout();
            if (!alive(self))
                co_return;
            _savedSessionDismissed = true;
            _error = t("session_invalid");
        } else {
            root.replaceRoute(QStringLiteral("/home"));
        }
    } catch (const std::exception&) {
        // A failed resume ends quietly; the card stays.
    }
    if (alive(self)) {
        _loading = false;
        rebuild();
    }
}

QCoro::Task<> LoginScreen::_selectAnotherAccount() {
    QPointer<LoginScreen> self(this);
    AuthService& session = app().session();
    try {
        co_await session.logout();
    } catch (const std::exception&) {
        co_return;
    }
    if (!alive(self))
        co_return;
    _savedSessionDismissed = true;
    rebuild();
}

QCoro::Task<> LoginScreen::_showForgotPassword() {
    QPointer<LoginScreen> self(this);
    const QString lang = DesktopLocaleService::current();
    const QString email = _emailCtrl->text().trimmed();
    if (!alive(self))
        co_return;
    QPointer<ForgotPasswordDialog> dialog = new ForgotPasswordDialog(lang, email, this);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<> LoginScreen::_openLegal(QUrl url) {
    UrlLauncher* launcher = Platform::instance().urlLauncher;
    if (!launcher || !launcher->canOpen(url))
        co_return;
    try {
        co_await launcher->open(url);
    } catch (const std::exception&) {
        // Nothing to tell the user: the page simply did not open.
    }
}

QCoro::Task<> LoginScreen::_setLanguage(QString code) {
    QPointer<LoginScreen> self(this);
    try {
        co_await DesktopLocaleService::setLanguage(code);
    } catch (const std::exception&) {
        // Not saved for later starts; the screen still follows the choice made.
    }
    if (!alive(self))
        co_return;
    rebuild();
}

void LoginScreen::_loginWithGoogle() {
    m_browserSignIn->_loginWithGoogle();
}

void LoginScreen::_loginWithMicrosoft() {
    m_browserSignIn->_loginWithMicrosoft();
}
