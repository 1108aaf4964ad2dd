/*
 * Runs the sign-in screen. It keeps the mode flags, busy flags and error, and rebuild turns them
 * into the saved-session card, the form, the footer and the focus; every change ends with a call
 * to rebuild. Actions are coroutines: they set _loading, await the session or a helper, check
 * through a QPointer that the screen still exists, then store the outcome and rebuild. Browser
 * sign-in runs in a BrowserSignInFlow that reads and writes the same flags through callbacks.
 * layoutColumn places a column by hand inside a scroll area, and an entry animation fades in and
 * lifts that column on the first show.
 */
#include "screens/login_screen.h"

#include "core/config.h"
#include "core/ignored.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "screens/browser_sign_in_flow.h"
#include "screens/browser_wait_panel.h"
#include "screens/forgot_password_dialog.h"
#include "screens/language_switcher.h"
#include "screens/saved_session_card.h"
#include "services/api_service.h"
#include "services/app_commands.h"
#include "services/auth_service.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"
#include "webapp/web_session.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// There is one value per step; rebuild compares it with m_focusedStep so focus moves only when the
// step changes, not on every rebuild.
enum Step { ResumeStep, CodeStep, LogInStep, SignUpStep };

} // namespace

LoginScreen::LoginScreen(Navigator& app, QWidget* parent)
    : VarnoScreen(app, parent)
    , _animCtrl(new QVariantAnimation(this))
    , _fadeAnim(nullptr)
    , m_scroll(new QScrollArea(this))
    , m_canvas(new QWidget)
    , m_column(new QWidget(m_canvas)) {
    setObjectName(QStringLiteral("loginScreen"));
    setStyleSheet(VarnoTheme::loginStyleSheet());
    // Made before the column's contents: Tab reads the language row above the card first.
    m_switcher = new LanguageSwitcher(this);

    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The column's width comes from layoutColumn, so there is never anything to scroll sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus); // it scrolls to whichever control takes the keyboard
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor::fromRgba(VarnoTheme::colors::page));
    // Both the viewport and the canvas fill with the page color, so nothing else shows around the
    // column or below a short canvas.
    for (QWidget* w : {static_cast<QWidget*>(m_scroll->viewport()), m_canvas}) {
        w->setPalette(page);
        w->setAutoFillBackground(true);
    }
    m_scroll->setWidget(m_canvas);
    // The filter lets eventFilter lay the column out again when only the viewport changes size.
    m_scroll->viewport()->installEventFilter(this);
    m_column->setObjectName(QStringLiteral("loginColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header, card and footer join the column layout in this order; buildHeader and
    // buildFooter read that layout back from m_column.
    buildHeader();
    m_card = new QFrame(m_column);
    m_card->setObjectName(QStringLiteral("loginCard"));
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setSpacing(0);
    column->addWidget(m_card);
    // The card holds both the saved-session card and the form, and rebuild shows exactly one of
    // them.
    m_resume = new SavedSessionCard(m_card);
    m_form = new LoginForm(m_card);
    cardLayout->addWidget(m_resume);
    cardLayout->addWidget(m_form);
    buildFooter();
    // The flow gets no pointer to the screen, only these callbacks, each of which reads or writes
    // this screen's flags and rebuilds.
    BrowserSignInFlow::Screen screen;
    screen.session = &app.session();
    screen.shown = [this] {
        return mounted();
    };
    screen.loading = [this] {
        return _loading;
    };
    // Setting loading also marks a sign-in in progress. That hides the saved-session card (see
    // showResume) and keeps the restored handler from routing away meanwhile.
    screen.setLoading = [this](bool loading) {
        _loading = loading;
        _signingIn = loading;
        rebuild();
    };
    screen.setError = [this](std::optional<QString> message) {
        _error = std::move(message);
        rebuild();
    };
    screen.signedIn = [this] {
        signedIn();
    };
    screen.language = [] {
        return DesktopLocaleService::current();
    };
    screen.providerButton = [this](const QString& provider) -> QWidget* {
        return m_form->providerButton(provider);
    };
    m_browserSignIn = new BrowserSignInFlow(std::move(screen), this);
    connect(m_browserSignIn, &BrowserSignInFlow::changed, this, [this] { rebuild(); });

    connect(m_resume, &SavedSessionCard::continueClicked, this, [this] { _continueSavedSession(); });
    connect(m_resume, &SavedSessionCard::selectAnotherClicked, this, [this] { _selectAnotherAccount(); });
    connect(m_form, &LoginForm::modeChosen, this, &LoginScreen::setMode);
    connect(m_form, &LoginForm::submitRequested, this, [this] { _submit(); });
    connect(m_form, &LoginForm::googleRequested, this, &LoginScreen::_loginWithGoogle);
    connect(m_form, &LoginForm::microsoftRequested, this, &LoginScreen::_loginWithMicrosoft);
    connect(m_form, &LoginForm::forgotRequested, this, [this] { _showForgotPassword(); });
    connect(m_form, &LoginForm::termsToggled, this, [this](bool accepted) {
        _termsAccepted = accepted;
        rebuild();
    });
    connect(m_form, &LoginForm::passwordVisibilityToggled, this, [this] {
        _showPassword = !_showPassword;
        rebuild();
    });
    connect(m_switcher, &LanguageSwitcher::languageChosen, this,
            [this](const QString& code) { _setLanguage(code); });

    // Entry: the column fades in and rises from 8 % of its height below its place.
    _fadeAnim = new QGraphicsOpacityEffect(m_column);
    // The column starts fully transparent and stays so until showEvent starts the animation.
    _fadeAnim->setOpacity(0);
    m_column->setGraphicsEffect(_fadeAnim);
    _animCtrl->setStartValue(0.0);
    _animCtrl->setEndValue(1.0);
    _animCtrl->setDuration(entryDuration.ms());
    // The value runs from 0 to 1. Opacity follows an ease-out curve, and the offset follows
    // OutCubic, shrinking from 0.08 to 0. At t = 0.5 OutCubic gives 0.875, so the offset is 0.08 ×
    // 0.125 = 0.01, which is 6 px for a 600 px column.
    connect(_animCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The curve is static, so it is built once and shared by every instance.
        static const QEasingCurve easeOut = [] {
            QEasingCurve c(QEasingCurve::BezierSpline);
            c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
            return c;
        }();
        const qreal t = value.toReal();
        _fadeAnim->setOpacity(easeOut.valueForProgress(t));
        _slideAnim = 0.08 * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        // layoutColumn reads _slideAnim to place the column.
        layoutColumn();
    });
    connect(_animCtrl, &QVariantAnimation::finished, this, [this] {
        // Drawn directly from here on: crisper text, no offscreen pass.
        _fadeAnim->setEnabled(false);
    });

    connect(&app.session(), &AuthService::changed, this, [this] { rebuild(); });
    // A saved session that waited for the service: restored goes on as after a start,
    // rejected leaves the form.
    connect(&app.session(), &AuthService::restored, this, [this] {
        // Routes home only while the screen is shown, no sign-in of its own is running (those
        // route themselves) and no sign-out is in progress.
        if (mounted() && !_signingIn && !this->app().session().signingOut())
            this->app().replaceRoute(QStringLiteral("/home"));
    });
    connect(&app.session(), &AuthService::restoreEnded, this, [this] {
        _error = t("session_invalid");
        rebuild();
    });
    // Coming back to the foreground retries a restore that was waiting for the service.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LoginScreen::_onLifecycleChanged);
    // This first pass sets every text and visibility before the screen is ever shown.
    rebuild();
}

// Runs on every application state change; only becoming active while mounted triggers the retry.
void LoginScreen::_onLifecycleChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && mounted())
        app().session().retryRestore();
}

// When the token is not kept only in memory, the session lasts and the screen goes home. Otherwise
// the screen stays and shows the saved-session card with the keyring notice, undoing any earlier
// dismissal so the notice is seen.
void LoginScreen::signedIn() {
    if (!ApiService::tokenKeptInMemory()) {
        app().replaceRoute(QStringLiteral("/home"));
        return;
    }
    _keyringNotice = true;
    _savedSessionDismissed = false;
    _loading = false;
    rebuild();
}

LoginScreen::~LoginScreen() = default;

bool LoginScreen::awaitingBrowser() const {
    return m_browserSignIn->awaitingBrowser();
}

QString LoginScreen::t(const char* key, const QString& name) const {
    return InterfaceTexts::t(DesktopLocaleService::current(), QString::fromLatin1(key), name);
}

// The card shows for an existing session only outside the code step, before the user dismisses it,
// and while no sign-in runs, so a sign-in in progress swaps it for the form.
bool LoginScreen::showResume() const {
    return app().session().hasSession() && !_require2FA && !_savedSessionDismissed && !_signingIn;
}

// This is the snapshot handed to LoginForm::display; the two provider flags come from the browser
// flow, the rest from this screen.
LoginFormState LoginScreen::formState() const {
    LoginFormState state;
    state.isLogin = _isLogin;
    state.require2FA = _require2FA;
    state.loading = _loading;
    state.googleLoading = m_browserSignIn->googleLoading();
    state.microsoftLoading = m_browserSignIn->microsoftLoading();
    state.showPassword = _showPassword;
    state.termsAccepted = _termsAccepted;
    state.error = _error;
    return state;
}

// --- building ---

void LoginScreen::buildHeader() {
    // The static_cast relies on the constructor having already set a QVBoxLayout on m_column.
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    m_logo =
        new VarnoLogoTile(80, 20, 10, 30, QStringLiteral(":/assets/images/varno_logo_whitebg.png"), m_column);
    m_logo->setEntrance(1.0, 1.0);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    // The tile widget reaches below the tile for its shadow; the title sits 14 under the tile.
    column->addSpacing(14 - (m_logo->height() - m_logo->tileRect().bottom() - 1));

    m_title = plainLabel("loginTitle", m_column);
    m_title->setText(QStringLiteral("Varno"));
    m_title->setFont(VarnoTheme::font(32, QFont::ExtraBold, -0.6));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_subtitle = plainLabel("loginSubtitle", m_column, true);
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(6);
    m_version = plainLabel("loginVersion", m_column);
    m_version->setText(QStringLiteral("v") + QString::fromLatin1(Config::clientVersion));
    m_version->setAlignment(Qt::AlignCenter);
    column->addWidget(m_version);
    column->addSpacing(14);
}

void LoginScreen::buildFooter() {
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    // The switch line is a push button holding a rich-text label. The label ignores the mouse so
    // clicks fall through to the button, which flips between log-in and sign-up.
    m_switchLine = new QPushButton(m_column);
    m_switchLine->setObjectName(QStringLiteral("switchLine"));
    m_switchLine->setCursor(Qt::PointingHandCursor);
    m_switchText = plainLabel("switchText", m_switchLine);
    m_switchText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_switchText->setAlignment(Qt::AlignCenter);
    m_switchText->setTextFormat(Qt::RichText); // our own texts, escaped below
    auto* inner = new QHBoxLayout(m_switchLine);
    inner->setContentsMargins(6, 4, 6, 4);
    inner->addWidget(m_switchText);
    connect(m_switchLine, &QPushButton::clicked, this, [this] { setMode(!_isLogin); });
    column->addSpacing(12);
    column->addWidget(m_switchLine, 0, Qt::AlignHCenter);
    column->addSpacing(6);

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
    // Each link opens a page under the service origin through _openLegal.
    connect(m_privacy, &QPushButton::clicked, this,
            [this] { _openLegal(QUrl(Config::serviceOrigin() + QStringLiteral("/privacy"))); });
    connect(m_termsLink, &QPushButton::clicked, this,
            [this] { _openLegal(QUrl(Config::serviceOrigin() + QStringLiteral("/terms"))); });
    column->addWidget(m_legal, 0, Qt::AlignHCenter);
}

// --- state to view ---

void LoginScreen::rebuild() {
    // Projects all state onto the widgets. It can run any number of times in a row, and every
    // handler calls it after changing state.
    const QString lang = DesktopLocaleService::current();
    const bool resume = showResume();
    const bool code = !resume && _require2FA;

    // While browser sign-in waits, its panel stands in for the whole screen.
    const bool awaiting = m_browserSignIn->awaitingBrowser();
    m_scroll->setVisible(!awaiting);
    m_switcher->setVisible(!awaiting);

    m_subtitle->setText(_require2FA ? t("totp_title") : t("tagline"));

    m_resume->setVisible(resume);
    m_form->setVisible(!resume);
    if (resume) {
        AuthService& session = app().session();
        // The name on the card falls back from user name to e-mail to saved e-mail, then to a
        // fixed placeholder character.
        QString name = session.username();
        if (name.isEmpty())
            name = session.email();
        if (name.isEmpty())
            name = session.savedEmail();
        if (name.isEmpty())
            name = QString(QChar(0x2026));
        // The keyring notice needs an authenticated session and the offline notice needs a pending
        // restore without one, so the two never hold together.
        const bool keyring = _keyringNotice && session.isAuthenticated();
        const bool offline = !session.isAuthenticated() && session.restorePending();
        const QString notice = keyring ? t("keyring_missing") : offline ? t("load_failed") : QString();
        m_resume->display(lang, name, _loading, notice, !keyring);
    }
    const LoginFormState state = formState();
    m_form->display(lang, state);

    // Below the card.
    m_switchLine->setVisible(!code && !resume);
    const QString lead = _isLogin ? t("no_account") : t("has_account");
    const QString link = _isLogin ? t("signup_link") : t("login_link");
    // Both parts are HTML-escaped before going into the rich text. Spaces in the lead become
    // non-breaking so it never wraps apart; the two spans differ only in color and weight.
    m_switchText->setText(
        QStringLiteral("<span style=\"color:%1; font-size:13px;\">%2</span>"
                       "<span style=\"color:%3; font-size:13px; font-weight:700;\">%4</span>")
            .arg(QColor::fromRgba(VarnoTheme::colors::muted).name(),
                 lead.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                 QColor::fromRgba(VarnoTheme::colors::ink).name(), link.toHtmlEscaped()));
    // Screen readers get the plain text without the markup.
    m_switchLine->setAccessibleName(lead + link);
    // A push button sizes itself by its own (empty) text; the line must fit its label.
    m_switchLine->setMinimumSize(m_switchLine->layout()->sizeHint());
    m_privacy->setText(t("privacy"));
    m_termsLink->setText(t("terms"));
    m_switcher->setCurrent(lang);

    // The keyboard goes to the first field of a step when that step appears.
    const int step = resume ? ResumeStep : code ? CodeStep : _isLogin ? LogInStep : SignUpStep;
    if (step != m_focusedStep && !awaiting && isVisible()) {
        m_focusedStep = step;
        if (resume)
            m_resume->setFocus(Qt::OtherFocusReason);
        else
            m_form->focusFirstField(state);
    }

    // The switcher gets the full width less 12 on each side, but at least 120, starting 10 from
    // the top.
    m_switcher->placeIn(QRect(12, 10, std::max(120, width() - 24), height()));
    layoutColumn();
}

void LoginScreen::setMode(bool login) {
    // Switching mode also drops any error left from the previous mode.
    _isLogin = login;
    _error.reset();
    rebuild();
}

// --- geometry ---

void LoginScreen::layoutColumn() {
    // Guards against reentry: resizing the canvas or the column can resize the viewport, whose
    // event filter calls back here. The flag is static, so all instances share it.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    const int viewportWidth = m_scroll->viewport()->width();
    const int viewportHeight = m_scroll->viewport()->height();
    const bool narrow = width() < maxColumnWidth;
    const int side = narrow ? 16 : 24;
    const int inner = narrow ? 20 : 28;
    m_card->layout()->setContentsMargins(inner, inner, inner, inner);
    // The column is the viewport width capped at maxColumnWidth, less the side margins, and never
    // below 200. A 300 wide viewport with side 16 gives 268 when maxColumnWidth is at least 300.
    const int columnWidth = std::max(200, std::min(maxColumnWidth, viewportWidth) - 2 * side);
    const int columnHeight = m_column->layout()->totalHeightForWidth(columnWidth);
    // Tight enough that the whole form fits the default window (1100 by 900).
    const int top = 16 + m_switcher->height(), bottom = 12;
    // The canvas is at least as tall as the column plus its margins, so the area scrolls when the
    // window is shorter.
    m_canvas->setMinimumHeight(columnHeight + top + bottom);
    const int free = std::max(m_canvas->height(), viewportHeight);
    // The column is centered in the free height but never above top, then lowered by the entry
    // offset. Example: with 900 free, a 700 column and top 56, (900 - 700) / 2 = 100, and at the
    // animation's start 0.08 × 700 = 56 more gives y = 156.
    const int y = std::max(top, (free - columnHeight) / 2) + int(_slideAnim * columnHeight);
    m_column->setGeometry((viewportWidth - columnWidth) / 2, y, columnWidth, columnHeight);
    busy = false;
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    VarnoScreen::resizeEvent(event);
    // The scroll area and the browser wait panel both cover the whole screen; rebuild hides the
    // scroll area while the panel is in use.
    m_scroll->setGeometry(rect());
    m_browserSignIn->panel()->setGeometry(rect());
    m_switcher->placeIn(QRect(12, 10, std::max(120, width() - 24), height()));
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
    rebuild(); // the first field gets the keyboard once the screen is in its window
    // Starts only on the first show: stopped at time 0 means the animation never ran, while a
    // finished run rests at its end time, so later shows do not replay it.
    if (_animCtrl->state() == QAbstractAnimation::Stopped && _animCtrl->currentTime() == 0)
        _animCtrl->start();
}

void LoginScreen::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Paints the page color over the area being repainted.
    painter.fillRect(event->rect(), QColor::fromRgba(VarnoTheme::colors::page));
}

// --- actions ---

QCoro::Task<> LoginScreen::_submit() {
    // Ignores a second submit while one runs, whether from a click or from Enter.
    if (_loading)
        co_return;
    // self becomes null if the screen is destroyed during an await, and alive(self) is checked
    // after the await before any member is touched.
    QPointer<LoginScreen> self(this);
    Navigator& root = app();
    AuthService& session = root.session();
    _loading = true;
    // _signingIn hides the saved-session card and holds off the restored handler until the request
    // ends.
    _signingIn = true;
    _error.reset();

    // The e-mail and code are trimmed; the password is sent exactly as typed.
    const QString email = m_form->emailField()->text().trimmed();
    const QString password = m_form->passwordField()->text();
    Json result;
    try {
        if (_require2FA) {
            rebuild();
            result = co_await session.login(email, password, m_form->codeField()->text().trimmed());
        } else if (_isLogin) {
            rebuild();
            result = co_await session.login(email, password);
        } else {
            // The terms are checked before any request is sent: the error shows and the flags are
            // reset without a call.
            if (!_termsAccepted) {
                _error = t("terms_required");
                _loading = false;
                _signingIn = false;
                rebuild();
                co_return;
            }
            rebuild();
            result =
                co_await session.registerAccount(email, m_form->usernameField()->text().trimmed(), password);
        }
    } catch (const std::exception&) {
        // The session object reports its own failures in the result; anything that
        // still escapes ends as a message, never as a form stuck in its loading state.
        result = Json::object();
    }
    if (!alive(self))
        co_return;

    _signingIn = false;
    // Only a boolean true in require2FA moves to the code step; the code field then appears with
    // no error.
    const auto require = result.find("require2FA");
    if (require != result.end() && require->is_boolean() && require->get<bool>()) {
        _require2FA = true;
        _loading = false;
        rebuild();
        co_return;
    }
    // Success is read from the session, not from the result.
    if (session.isAuthenticated()) {
        signedIn();
        co_return;
    }
    // The error text is chosen in order: a string error as it is, any other non-null value as JSON
    // text, then the session's own error, then the fixed fallback. The empty object left by the
    // catch falls through to the last two.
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

// Resumes the saved session from the card. It does nothing while signing out and retries the
// restore if the start was offline; otherwise the stored token decides between going home and
// dropping the session.
QCoro::Task<> LoginScreen::_continueSavedSession() {
    if (_loading)
        co_return;
    QPointer<LoginScreen> self(this);
    Navigator& root = app();
    _loading = true;
    rebuild();
    try {
        AuthService& session = root.session();
        if (session.signingOut()) {
            // The card is on its way out: nothing resumes the session that ends.
            if (alive(self)) {
                _loading = false;
                rebuild();
            }
            co_return;
        }
        if (!session.isAuthenticated() && session.restorePending()) {
            // Offline at start: one press tries the service again; what it answers
            // comes back as restored or restoreEnded.
            co_await session.retryRestore();
            if (alive(self)) {
                _loading = false;
                rebuild();
            }
            co_return;
        }
        const auto token = co_await ApiService::getToken();
        if (!alive(self))
            co_return;
        // A missing or empty token cannot resume anything: the screen signs out, hides the card
        // and says why.
        if (!token || token->isEmpty()) {
            co_await signOut();
            if (!alive(self))
                co_return;
            _savedSessionDismissed = true;
            _error = t("session_invalid");
        } else {
            root.replaceRoute(QStringLiteral("/home"));
        }
    } catch (...) {
        logIgnored(lcAuth, "resuming the saved session"); // the card stays
    }
    if (alive(self)) {
        _loading = false;
        rebuild();
    }
}

// Starts the logout, then rebuilds before awaiting it. The offline cache is cleared only after the
// logout ends, and a failure there is logged and ignored; the web view session is cleared last,
// and a failure there reaches the caller.
QCoro::Task<> LoginScreen::signOut() {
    AuthService& session = app().session();
    auto signingOut = session.logout();
    // The card goes at once: from here on it could only resume a session that ends.
    rebuild();
    co_await std::move(signingOut);
    // Whatever the screen does meanwhile, the next account finds nothing of this one.
    co_await ignoreFailure(OfflineCache::clearAll(), lcAuth, "emptying the offline copy");
    co_await clearVarnoWebViewSession(nullptr);
}

QCoro::Task<> LoginScreen::_selectAnotherAccount() {
    QPointer<LoginScreen> self(this);
    try {
        co_await signOut();
    } catch (...) {
        logIgnored(lcAuth, "signing out to pick another account");
        co_return;
    }
    // If signing out throws, the failure is logged and the card stays, because
    // _savedSessionDismissed is never set.
    if (!alive(self))
        co_return;
    _savedSessionDismissed = true;
    rebuild();
}

QCoro::Task<> LoginScreen::_showForgotPassword() {
    QPointer<LoginScreen> self(this);
    const QString lang = DesktopLocaleService::current();
    const QString email = m_form->emailField()->text().trimmed();
    if (!alive(self))
        co_return;
    // Window-modal without a nested loop; it goes once it is closed (or with the screen).
    auto* dialog = new ForgotPasswordDialog(lang, email, this);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

// The URL is taken by value so the coroutine frame holds its own copy across the suspension.
QCoro::Task<> LoginScreen::_openLegal(QUrl url) {
    // Nothing to tell the user when it fails: the page simply did not open.
    co_await AppCommands::instance().openInBrowser(std::move(url));
}

// The code is taken by value for the same reason; afterwards rebuild reads
// DesktopLocaleService::current again for every text.
QCoro::Task<> LoginScreen::_setLanguage(QString code) {
    QPointer<LoginScreen> self(this);
    // Not saved for later starts when it fails; the screen still follows the choice made.
    co_await ignoreFailure(DesktopLocaleService::setLanguage(code), lcApp, "saving the language");
    if (!alive(self))
        co_return;
    rebuild();
}

// Both provider actions go to the browser flow, which reports back through the callbacks set in
// the constructor.
void LoginScreen::_loginWithGoogle() {
    m_browserSignIn->_loginWithGoogle();
}

void LoginScreen::_loginWithMicrosoft() {
    m_browserSignIn->_loginWithMicrosoft();
}
