#include "screens/home_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/config.h"
#include "i18n/login_i18n.h"
#include "platform/connectivity_monitor.h"
#include "platform/method_channel.h"
#include "platform/platform.h"
#include "platform/ui/varno_webview.h"
#include "platform/ui/webview_controller.h"
#include "platform/webview_navigation.h"
#include "screens/offline_tasks_screen.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "services/offline_cache.h"
#include "widgets/varno_brand_loader.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor background(0xFFF4F5F7);
const QColor amber(0xFFF59E0B);

// The screen that answers the native menu; a newer screen takes the channel over.
QPointer<HomeScreen>& menuOwner() {
    static QPointer<HomeScreen> owner;
    return owner;
}

QString text(const char* key) {
    return LoginI18n::t(DesktopLocaleService::current(), QString::fromLatin1(key));
}

// A JSON string literal, which is also a valid script string.
QString jsonString(const QString& value) {
    return QString::fromStdString(
        Json(value.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Escaped for a single-quoted script string.
QString singleQuoted(QString value) {
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Script texts and URLs are named before each wait: GCC 12 mishandles temporaries
// (conditionals above all) inside a co_await expression.

QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<QVariant> answerMenu(QPointer<HomeScreen> screen, QString method) {
    // The host may send arguments with "openSettings"; the page is always "general".
    const QString general = QStringLiteral("general");
    if (method == QStringLiteral("openSettings") && screen)
        co_await screen->_openWebSettings(general);
    co_return QVariant();
}

bool isServicePage(const QString& url) {
    return isVarnoOriginUrl(url);
}

class WifiOffIcon : public QWidget {
public:
    explicit WifiOffIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF centre(7, 12);
        for (const qreal r : {10.0, 6.5, 3.2}) {
            QRectF arc(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            p.drawArc(arc, 45 * 16, 90 * 16);
        }
        p.drawPoint(centre);
        p.drawLine(QPointF(2, 1.5), QPointF(12.5, 12.5));
    }
};

class OfflineBanner : public QWidget {
public:
    explicit OfflineBanner(QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 3, 12, 3);
        row->setSpacing(6);
        row->addStretch();
        row->addWidget(new WifiOffIcon(this));
        m_text = new QLabel(this);
        m_text->setStyleSheet(QStringLiteral("color: white; font-size: 11px; background: transparent;"));
        row->addWidget(m_text);
        row->addStretch();
    }
    void setText(const QString& text) { m_text->setText(text); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fill = amber;
        fill.setAlphaF(0.9f);
        p.fillRect(rect(), fill);
    }

private:
    QLabel* m_text;
};

} // namespace

HomeScreen::HomeScreen(VarnoApp& app, QWidget* parent)
    : VarnoScreen(app, parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);

    m_webLayer = new QWidget(this);
    auto* webLayout = new QVBoxLayout(m_webLayer);
    webLayout->setContentsMargins(0, 0, 0, 0);

    m_loader = new VarnoBrandLoader({_loadingMessage(), false, true});
    m_overlay = new VarnoBrandBackdrop(m_loader, this);

    auto* column = new QWidget;
    column->setMaximumWidth(320);
    auto* columnLayout = new QVBoxLayout(column);
    auto* failedText = new QLabel(text("load_failed"), column);
    failedText->setObjectName(QStringLiteral("loadFailedText"));
    failedText->setAlignment(Qt::AlignCenter);
    failedText->setWordWrap(true);
    failedText->setStyleSheet(QStringLiteral("color: #1F2937; font-weight: 600; font-size: 14px;"));
    m_retryButton = new QPushButton(text("load_retry"), column);
    m_retryButton->setFlat(true);
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->setStyleSheet(
        QStringLiteral("QPushButton { color: #6C63FF; border: none; padding: 6px 12px; font-size: 13px; font-weight: 500; }"
                       "QPushButton:hover { text-decoration: underline; }"));
    columnLayout->addWidget(failedText);
    columnLayout->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_failedPanel = new VarnoBrandBackdrop(column, this);
    connect(m_retryButton, &QPushButton::clicked, this, &HomeScreen::_retry);

    auto* banner = new OfflineBanner(this);
    banner->setText(text("offline"));
    m_banner = banner;

    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("startWatchdog"));
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(startWatchdogDelay);
    connect(m_watchdog, &QTimer::timeout, this, &HomeScreen::_onStartWatchdog);

    m_bootFallback = new QTimer(this);
    m_bootFallback->setObjectName(QStringLiteral("bootFallback"));
    m_bootFallback->setSingleShot(true);
    m_bootFallback->setInterval(bootFallbackDelay);
    connect(m_bootFallback, &QTimer::timeout, this, &HomeScreen::_onBootFallback);

    // The loading text follows the onboarding flag.
    connect(&app.session(), &AuthService::changed, this, &HomeScreen::_repaint);

    _repaint();
    // The screen is the root's current one only once the route change has finished.
    QMetaObject::invokeMethod(this, &HomeScreen::_start, Qt::QueuedConnection);
}

HomeScreen::~HomeScreen() {
    _teardown();
}

void HomeScreen::_start() {
    if (m_started || !mounted())
        return;
    m_started = true;
    m_lifecycle =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeScreen::_onLifecycleChanged);
    DesktopDeepLink::setOnLink(this, [this](const QUrl& uri) { _handleDeepLink(uri); });
    menuOwner() = this;
    QPointer<HomeScreen> self(this);
    MethodChannels::instance().setHandler(QString::fromLatin1(menuChannel), [self](QString method, QVariant) {
        return answerMenu(self, method);
    });
    _checkConnectivity();
    _syncCache();
    _buildWebView();
    m_watchdog->start();
}

void HomeScreen::_teardown() {
    if (!m_started)
        return;
    m_started = false;
    DesktopDeepLink::clearOnLink(this);
    if (menuOwner() == this) {
        MethodChannels::instance().removeHandler(QString::fromLatin1(menuChannel));
        menuOwner() = nullptr;
    }
    disconnect(m_lifecycle);
    disconnect(m_connectivity);
}

// ---- events ---------------------------------------------------------------------------

void HomeScreen::_onLifecycleChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !mounted())
        return;
    _syncCache();
    _triggerWebResync();
    DesktopDeepLink::poll();
}

QCoro::Task<> HomeScreen::_checkConnectivity() {
    ConnectivityMonitor* monitor = Platform::instance().connectivity;
    if (!monitor)
        co_return;
    QPointer<HomeScreen> self(this);
    QPointer<ConnectivityMonitor> source(monitor);
    QStringList kinds;
    try {
        kinds = co_await monitor->currentKinds();
    } catch (...) {
        // Without a first answer the screen never shows the offline state.
        co_return;
    }
    if (!alive(self) || !source)
        co_return;
    _offline = kinds.contains(QStringLiteral("none"));
    _repaint();
    m_connectivity =
        connect(source, &ConnectivityMonitor::changed, this, &HomeScreen::_onConnectivityChanged);
}

void HomeScreen::_onConnectivityChanged(const QStringList& kinds) {
    if (!mounted())
        return;
    const bool wasOffline = _offline;
    _offline = kinds.contains(QStringLiteral("none"));
    _repaint();
    if (wasOffline && !_offline && _appReady && _controller)
        quietly(_controller->reload());
}

void HomeScreen::_onStartWatchdog() {
    if (!mounted() || _appReady)
        return;
    _loading = false;
    _loadFailed = true;
    _repaint();
}

void HomeScreen::_onBootFallback() {
    if (!mounted() || _openAppStarted || _appReady)
        return;
    _injectSessionAndOpenApp();
}

void HomeScreen::_retry() {
    _loadFailed = false;
    _loading = true;
    _sessionInjected = false;
    _bootStarted = false;
    _openAppStarted = false;
    _repaint();
    _bootstrapAppLoad();
}

QCoro::Task<> HomeScreen::_syncCache() {
    try {
        co_await OfflineCache::syncFromServer();
    } catch (...) {
    }
}

QCoro::Task<> HomeScreen::_enforceAccessAndTheme() {
    QPointer<HomeScreen> self(this);
    try {
        const std::optional<Json> access = co_await ApiService::checkAccess();
        if (!alive(self))
            co_return;
        if (access && access->is_object()) {
            const auto it = access->find("hasAccess");
            if (it != access->end() && it->is_boolean() && !it->get<bool>())
                co_await OfflineCache::clearAll();
        }
    } catch (...) {
    }
    if (!alive(self))
        co_return;
    try {
        const std::optional<QString> theme = co_await ApiService::fetchUserTheme();
        if (!alive(self))
            co_return;
        DesktopChromeTheme::instance().apply(theme);
    } catch (...) {
    }
}

// ---- web view -------------------------------------------------------------------------

void HomeScreen::_buildWebView() {
    _controller = createVarnoWebViewController(QStringLiteral("app"));
    if (_controller) {
        WebViewController& view = *_controller;
        QPointer<HomeScreen> self(this);
        view.setJavaScriptEnabled(true);
        view.setBackgroundColor(background);
        view.addJavaScriptChannel(QString::fromLatin1(shellChannel), [self](const QString& message) {
            if (self)
                self->_onShellMessage(message);
        });
        view.setUserAgent(QString::fromLatin1(webUserAgent));
        view.setNavigationDelegate([self](const QString& url) {
            return decideNavigation(
                url,
                [self] {
                    if (self && self->_controller)
                        quietly(self->_controller->loadRequest(Config::serviceUrl(QStringLiteral("/app"))));
                },
                [](const QString& external) { openExternalUrl(external); });
        });
        view.setPageFinishedHandler([self](const QString& url) {
            if (self)
                self->_onPageFinished(url);
        });
        view.setWebResourceErrorHandler([](const QString&) {});
        if (QWidget* widget = view.widget())
            m_webLayer->layout()->addWidget(widget);
    }
    _bootstrapAppLoad();
}

QCoro::Task<> HomeScreen::_onPageFinished(QString url) {
    if (!mounted() || !_controller)
        co_return;
    if (!isServicePage(url))
        co_return;
    QPointer<HomeScreen> self(this);
    if (url.contains(QStringLiteral("/shell/webview-boot"))) {
        co_await _injectSessionAndOpenApp();
        co_return;
    }
    try {
        const QString markers = _shellMarkersJs();
        co_await _controller->runJavaScript(markers);
        if (!alive(self))
            co_return;
        if (!_sessionInjected)
            co_await _injectSession();
    } catch (...) {
        // The rest of the steps for this page are skipped.
        co_return;
    }
    if (url.contains(QStringLiteral("/app")) && alive(self)) {
        _appReady = true;
        _loading = false;
        _loadFailed = false;
        _repaint();
        _applyFixes();
    }
}

// ---- session hand-off -----------------------------------------------------------------

QCoro::Task<> HomeScreen::_bootstrapAppLoad() {
    if (_bootStarted || !mounted() || !_controller)
        co_return;
    QPointer<HomeScreen> self(this);
    std::optional<QString> token;
    try {
        token = co_await ApiService::getToken();
    } catch (...) {
        token.reset();
    }
    if (!alive(self) || _bootStarted)
        co_return;
    if (!token || token->isEmpty() || !app().session().user()) {
        _goNativeLogin();
        co_return;
    }
    _bootStarted = true;
    co_await setVarnoSessionCookie(*_controller, *token);
    if (!alive(self))
        co_return;
    try {
        const QUrl boot = Config::serviceUrl(QStringLiteral("/api/auth/shell/webview-boot"));
        co_await _controller->loadRequest(boot);
    } catch (...) {
        // The start watchdog shows the load-failed panel.
        co_return;
    }
    if (!alive(self))
        co_return;
    m_bootFallback->start();
    _enforceAccessAndTheme();
}

QCoro::Task<> HomeScreen::_injectSessionAndOpenApp() {
    if (_openAppStarted || !mounted())
        co_return;
    _openAppStarted = true;
    QPointer<HomeScreen> self(this);
    try {
        const bool onboarding = app().session().pendingFirstRunOnboarding();
        co_await _injectSession();
        if (!alive(self))
            co_return;
        const std::optional<QString> token = co_await ApiService::getToken();
        if (!alive(self))
            co_return;
        if (!token || token->isEmpty()) {
            _goNativeLogin();
            co_return;
        }
        if (!_controller)
            throw VarnoError(VarnoError::Kind::Script, "no web view");
        const QUrl destination =
            Config::serviceUrl(onboarding ? QStringLiteral("/app/onboarding") : QStringLiteral("/app"));
        const QString script = _openAppJs(*token, destination.toString());
        co_await _controller->runJavaScript(script);
    } catch (...) {
        if (self)
            self->_openAppStarted = false;
    }
}

QCoro::Task<> HomeScreen::_injectSession() {
    QPointer<HomeScreen> self(this);
    const std::optional<QString> token = co_await ApiService::getToken();
    if (!alive(self))
        co_return;
    AuthService& session = app().session();
    if (!token || token->isEmpty() || !session.user()) {
        _goNativeLogin();
        co_return;
    }
    _sessionInjected = true;
    QStringList extra;
    if (session.pendingFirstRunOnboarding())
        extra << QStringLiteral("sessionStorage.setItem('qv_fresh_signup', '1');");
    extra << DesktopLocaleService::webInjectionJs();
    const QString extraLines = extra.join(QLatin1Char('\n'));
    const QString script = co_await _sessionInjectionJs(extraLines, *token, *session.user());
    if (!alive(self))
        co_return;
    if (!_controller)
        throw VarnoError(VarnoError::Kind::Script, "no web view");
    co_await _controller->runJavaScript(script);
    if (!alive(self))
        co_return;
    session.clearPendingFirstRunOnboarding();
}

QCoro::Task<QString> HomeScreen::_sessionInjectionJs(QString extraLines, QString token, Json user) {
    if (_controller)
        co_await setVarnoSessionCookie(*_controller, token);
    const QString json =
        QString::fromStdString(_sessionMap(user, token).dump(-1, ' ', false, Json::error_handler_t::replace));
    co_return QStringLiteral("try {\n"
                             "  localStorage.setItem('quorvantile_session', %1);\n"
                             "%2\n"
                             "%3"
                             "} catch (e) {}\n")
        .arg(singleQuoted(json), extraLines, _shellMarkersJs());
}

Json HomeScreen::_sessionMap(const Json& user, const QString& token) {
    const auto value = [&user](const char* key) -> std::optional<Json> {
        if (!user.is_object())
            return std::nullopt;
        const auto it = user.find(key);
        if (it == user.end() || it->is_null())
            return std::nullopt;
        return *it;
    };
    const auto orText = [&value](const char* key, const char* fallback) {
        return value(key).value_or(Json(fallback));
    };
    const auto unchanged = [&value](const char* key) {
        return value(key).value_or(Json(nullptr));
    };
    const std::optional<Json> verified = value("email_verified");

    Json profile = Json::object();
    profile["id"] = orText("id", "");
    profile["email"] = orText("email", "");
    profile["username"] = orText("username", "");
    profile["role"] = orText("role", "user");
    profile["trial_start"] = unchanged("trial_start");
    profile["avatar_url"] = unchanged("avatar_url");
    profile["email_verified"] = verified && verified->is_boolean() && verified->get<bool>();
    profile["oauth_provider"] = unchanged("oauth_provider");

    Json record = Json::object();
    record["userId"] = orText("id", "");
    record["user"] = std::move(profile);
    record["token"] = token.toStdString();
    record["loginAt"] =
        Clock::now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    return record;
}

QString HomeScreen::_openAppJs(const QString& token, const QString& destination) {
    return QStringLiteral(
               "(function () {\n"
               "  var token = %1;\n"
               "  var destination = %2;\n"
               "  var finished = false;\n"
               "  function finish() {\n"
               "    if (finished) return;\n"
               "    finished = true;\n"
               "    window.location.replace(destination);\n"
               "  }\n"
               "  setTimeout(finish, 2500);\n"
               "  try {\n"
               "    fetch('/api/auth/shell/webview-session', {\n"
               "      method: 'POST',\n"
               "      headers: { 'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json' },\n"
               "      body: '{}',\n"
               "      credentials: 'include'\n"
               "    }).then(finish, finish);\n"
               "  } catch (e) {\n"
               "    finish();\n"
               "  }\n"
               "})();\n")
        .arg(jsonString(token), jsonString(destination));
}

QString HomeScreen::_shellMarkersJs() {
    return QStringLiteral("window.__VARNO_DESKTOP_SHELL = true;\n"
                          "window.__VARNO_PLATFORM = 'desktop';\n"
                          "window.__VARNO_DESKTOP_VERSION = %1;\n")
        .arg(jsonString(QString::fromLatin1(Config::clientVersion)));
}

// ---- page scripts and sign-out --------------------------------------------------------

QCoro::Task<> HomeScreen::_applyFixes() {
    if (!mounted())
        co_return;
    QPointer<HomeScreen> self(this);
    std::optional<QString> theme;
    try {
        theme = co_await async::withTimeout(ApiService::fetchUserTheme(), themeTimeout);
    } catch (...) {
        theme.reset();
    }
    if (!alive(self) || !_controller)
        co_return;
    try {
        const QString script = _fixupJs(theme);
        co_await _controller->runJavaScript(script);
    } catch (...) {
        co_return;
    }
    if (!alive(self))
        co_return;
    DesktopChromeTheme::instance().apply(theme);
    // A link that came while the application was loading is handled now.
    DesktopDeepLink::poll();
}

QString HomeScreen::_fixupJs(const std::optional<QString>& theme) {
    return QStringLiteral("try {\n"
                          "  if (!document.getElementById('varno-desktop-shell-css')) {\n"
                          "    var style = document.createElement('style');\n"
                          "    style.id = 'varno-desktop-shell-css';\n"
                          "    style.textContent = 'body, #app { padding-bottom: 0 !important; "
                          "margin-bottom: 0 !important; }';\n"
                          "    (document.head || document.documentElement).appendChild(style);\n"
                          "  }\n"
                          "  var theme = %1 || localStorage.getItem('varno_theme') || 'classic';\n"
                          "  localStorage.setItem('varno_theme', theme);\n"
                          "  document.documentElement.setAttribute('data-theme', theme);\n"
                          "} catch (e) {}\n")
        .arg(theme ? singleQuoted(*theme) : QStringLiteral("null"));
}

void HomeScreen::_onShellMessage(const QString& message) {
    if (message == QStringLiteral("logout"))
        _handleWebLogout();
    // "desktop-update" belongs to the update service; nothing else is acted on.
}

QCoro::Task<> HomeScreen::_handleWebLogout() {
    if (!mounted())
        co_return;
    QPointer<HomeScreen> self(this);
    AuthService& session = app().session();
    VarnoApp& root = app();
    try {
        co_await session.logout();
    } catch (...) {
    }
    try {
        co_await OfflineCache::clearAll();
    } catch (...) {
    }
    // Once started, the wipe is finished even if the screen has been left meanwhile.
    if (!self)
        co_return;
    if (_controller) {
        try {
            const QString clearStorage =
                QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}");
            co_await _controller->runJavaScript(clearStorage);
        } catch (...) {
        }
        if (!self)
            co_return;
        co_await clearVarnoWebViewSession(*_controller);
        if (!self)
            co_return;
    }
    _sessionInjected = false;
    _bootStarted = false;
    _openAppStarted = false;
    _appReady = false;
    _loadFailed = false;
    if (alive(self))
        root.replaceRoute(QStringLiteral("/login"));
}

QString HomeScreen::cleanPageName(const QString& page) {
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]"));
    return QString(page).remove(outside);
}

QCoro::Task<> HomeScreen::_openWebSettings(QString page) {
    const QString cleaned = cleanPageName(page);
    if (!_controller)
        co_return;
    try {
        const QString script = _settingsJs(cleaned.isEmpty() ? QStringLiteral("general") : cleaned);
        co_await _controller->runJavaScript(script);
    } catch (...) {
    }
}

QString HomeScreen::_settingsJs(const QString& page) {
    return QStringLiteral("try {\n"
                          "  if (typeof App !== 'undefined' && App) {\n"
                          "    if (typeof App.openSettingsPage === 'function') App.openSettingsPage(%1);\n"
                          "    else if (typeof App.switchView === 'function') App.switchView('settings');\n"
                          "  }\n"
                          "} catch (e) {}\n")
        .arg(singleQuoted(page));
}

QString HomeScreen::_resyncJs() {
    return QStringLiteral(
        "try {\n"
        "  if (typeof App !== 'undefined' && App && typeof App._nativeShellResyncOnResume === "
        "'function')\n"
        "    App._nativeShellResyncOnResume();\n"
        "} catch (e) {}\n");
}

QCoro::Task<> HomeScreen::_triggerWebResync() {
    if (!_appReady || !mounted())
        co_return;
    const QDateTime now = Clock::now();
    if (_lastResyncAt && _lastResyncAt->secsTo(now) < minimumResyncInterval.count())
        co_return;
    _lastResyncAt = now;
    if (!_controller)
        co_return;
    try {
        const QString script = _resyncJs();
        co_await _controller->runJavaScript(script);
    } catch (...) {
    }
}

// ---- title-bar menu and deep links ----------------------------------------------------

QCoro::Task<> HomeScreen::_reloadFromTitleBar() {
    if (!_appReady || !_controller)
        co_return;
    try {
        co_await _controller->reload();
    } catch (...) {
    }
}

void HomeScreen::_handleDeepLink(const QUrl& uri) {
    const QString host = uri.host().toLower();
    if (host == QStringLiteral("settings")) {
        const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString page = cleanPageName(segments.isEmpty() ? QStringLiteral("general") : segments.first());
        const QString target = page.isEmpty() ? QStringLiteral("general") : page;
        _openWebSettings(target);
    } else if (host == QStringLiteral("onboarding")) {
        if (_controller)
            quietly(_controller->loadRequest(Config::serviceUrl(QStringLiteral("/app/onboarding"))));
    } else if (host == QStringLiteral("login")) {
        _goNativeLogin();
    }
}

void HomeScreen::_goNativeLogin() {
    if (mounted())
        app().replaceRoute(QStringLiteral("/login"));
}

// ---- display --------------------------------------------------------------------------

QString HomeScreen::_loadingMessage() const {
    return text(app().session().pendingFirstRunOnboarding() ? "loading_onboarding" : "loading_app");
}

void HomeScreen::showOfflineList(bool content, bool visible) {
    if (!content) {
        if (m_offlineList)
            m_offlineList->hide();
        return;
    }
    if (!m_offlineList) {
        m_offlineList = new OfflineTasksScreen(this);
        m_offlineList->lower();
        layoutLayers();
    } else if (visible && m_offlineList->isHidden()) {
        m_offlineList->_loadCachedData();
    }
    m_offlineList->setVisible(visible);
}

QWidget* HomeScreen::contentLayer() const {
    return (!_offline || _appReady) ? m_webLayer : m_offlineList;
}

QString HomeScreen::loadingText() const {
    return m_loader->options().message;
}

void HomeScreen::_repaint() {
    const bool showWeb = !_offline || _appReady;
    const bool failed = _loadFailed && !_appReady && !_loading;
    // The opaque layers above hide the content; a hidden layer also skips painting.
    const bool covered = _loading || failed;
    m_webLayer->setVisible(showWeb && !covered);
    showOfflineList(!showWeb, !covered);
    const QString message = _loadingMessage();
    if (m_loader->options().message != message)
        m_loader->setOptions({message, false, true});
    m_overlay->setVisible(_loading);
    m_failedPanel->setVisible(failed);
    m_banner->setVisible(_offline && _appReady);
    m_overlay->raise();
    m_failedPanel->raise();
    m_banner->raise();
}

void HomeScreen::layoutLayers() {
    const QRect all = rect();
    m_webLayer->setGeometry(all);
    if (m_offlineList)
        m_offlineList->setGeometry(all);
    m_overlay->setGeometry(all);
    m_failedPanel->setGeometry(all);
    m_banner->setGeometry(0, 0, width(), m_banner->sizeHint().height());
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    VarnoScreen::resizeEvent(event);
    layoutLayers();
}
