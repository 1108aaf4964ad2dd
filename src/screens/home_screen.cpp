#include "screens/home_screen.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "i18n/interface_texts.h"
#include "platform/connectivity_monitor.h"
#include "platform/platform.h"
#include "screens/offline_tasks_screen.h"
#include "services/app_commands.h"
#include "services/auth_service.h"
#include "services/desktop_deep_link.h"
#include "services/desktop_locale_service.h"
#include "services/hidden_start.h"
#include "services/notification_service.h"
#include "services/offline_cache.h"
#include "webapp/page_scripts.h"
#include "webapp/web_app_backstage.h"
#include "webapp/web_app_host.h"
#include "widgets/varno_brand_loader.h"
#include "widgets/varno_controls.h"
#include "widgets/varno_theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor amber = QColor::fromRgba(VarnoTheme::colors::amber);

QString text(const char* key) {
    return InterfaceTexts::t(DesktopLocaleService::current(), QString::fromLatin1(key));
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
        // Going offline (or coming back) is told to a screen reader as it happens.
        markLiveRegion(this, LiveRegion::Status, [this] { return m_text->text(); });
    }
    void setText(const QString& text) {
        m_text->setText(text);
        announceLiveRegion(this);
    }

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

// What the application's commands do on the web application while it is there. The
// command lambdas only pass the host on: a coroutine lambda's captures would not outlive
// its first wait.
QCoro::Task<> openSettingsIn(QPointer<WebAppHost> web, QString page) {
    if (web)
        co_await web->_openWebSettings(std::move(page));
}

QCoro::Task<> reloadIn(QPointer<WebAppHost> web) {
    if (web)
        co_await web->reloadIfReady();
}

QCoro::Task<> signOutIn(QPointer<WebAppHost> web) {
    if (web)
        co_await web->_handleWebLogout();
}

} // namespace

HomeScreen::HomeScreen(Navigator& app, QWidget* parent)
    : VarnoScreen(app, parent)
    , m_webApp(WebAppBackstage::take(app.session())) {
    // The web application the splash prepared is taken over as it is, loaded or nearly.
    if (m_webApp)
        m_webApp->showIn(this, [this] { return mounted(); });
    else
        m_webApp = new WebAppHost(
            app.session(), [this] { return mounted(); }, this);
    _loading = !m_webApp->appReady();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(VarnoTheme::colors::page));
    setPalette(p);
    buildLayers();
    placeView();

    connect(m_webApp, &WebAppHost::ready, this, &HomeScreen::onAppReady);
    connect(m_webApp, &WebAppHost::nativeLoginNeeded, this, &HomeScreen::_goNativeLogin);
    connect(m_webApp, &WebAppHost::signedOut, this, &HomeScreen::_goNativeLogin);
    // A page that went away shows the load-failed panel, as a start that never finished.
    connect(m_webApp, &WebAppHost::pageLost, this, &HomeScreen::_onStartWatchdog);
    // The loading text follows the onboarding flag.
    connect(&app.session(), &AuthService::changed, this, &HomeScreen::_repaint);
    connect(&app.session(), &AuthService::restored, this, &HomeScreen::onSessionRestored);
    connect(&app.session(), &AuthService::restoreEnded, this, &HomeScreen::onRestoreEnded);

    _repaint();
    // The screen is the root's current one only once the route change has finished.
    QMetaObject::invokeMethod(this, &HomeScreen::_start, Qt::QueuedConnection);
}

HomeScreen::HomeScreen(Navigator& app, Still still, QWidget* parent)
    : HomeScreen(app, parent) {
    m_still = still;
    _loading = still == Still::Loading;
    _loadFailed = still == Still::LoadFailed;
    _offline = still == Still::OfflineBanner || still == Still::OfflineList;
    _repaint();
}

HomeScreen::~HomeScreen() {
    _teardown();
}

void HomeScreen::buildLayers() {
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
    failedText->setStyleSheet(VarnoTheme::loadFailedTextStyle());
    m_retryButton = new QPushButton(text("load_retry"), column);
    m_retryButton->setFlat(true);
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->setStyleSheet(VarnoTheme::retryLinkStyle());
    columnLayout->addWidget(failedText);
    columnLayout->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_failedPanel = new VarnoBrandBackdrop(column, this);
    connect(m_retryButton, &QPushButton::clicked, this, &HomeScreen::_retry);
    // The reload keys belong to the view, hidden under the panel: here they try again.
    for (const QKeySequence& key : {QKeySequence(QStringLiteral("Ctrl+R")), QKeySequence(Qt::Key_F5)}) {
        auto* shortcut = new QShortcut(key, m_failedPanel);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &HomeScreen::_retry);
    }

    auto* banner = new OfflineBanner(this);
    banner->setText(text("offline"));
    m_banner = banner;

    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("startWatchdog"));
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(startWatchdogDelay);
    connect(m_watchdog, &QTimer::timeout, this, &HomeScreen::_onStartWatchdog);
}

void HomeScreen::_start() {
    if (m_started || m_still || !mounted())
        return;
    m_started = true;
    m_lifecycle =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeScreen::_onLifecycleChanged);
    DesktopDeepLink::setOnLink(this, [this](const QUrl& uri) { _handleDeepLink(uri); });
    QPointer<WebAppHost> web(m_webApp);
    AppCommands::instance().setWebApp(this,
                                      {[web](QString page) { return openSettingsIn(web, std::move(page)); },
                                       [web] { return reloadIn(web); },
                                       [web] {
                                           return signOutIn(web);
                                       }});
    _checkConnectivity();
    const AuthService& session = app().session();
    m_waitingForSession = !session.isAuthenticated() && session.restorePending();
    if (m_waitingForSession) {
        // Nothing to hand over yet; the reminders run from the offline copy meanwhile.
        _loading = false;
        ignoreFailure(syncReminders(), lcCache, "the reminders from the offline copy");
        _repaint();
        return;
    }
    startWebApp();
    // A page that was ready before the screen showed opens what waited for it.
    if (m_webApp->appReady())
        openWaitingLinks();
}

void HomeScreen::startWebApp() {
    _syncCache();
    // After a start at log-in the web view (and the hand-off) waits for the window.
    HiddenStart::instance().whenShown(this, [this] { buildWebView(); });
}

void HomeScreen::buildWebView() {
    if (!mounted())
        return;
    // A view taken over goes on with its hand-off; one that stopped short of the page
    // (no session to hand over then) asks again, now that the screen hears the answer.
    if (m_webApp->controller())
        m_webApp->_bootstrapAppLoad();
    else
        m_webApp->_buildWebView();
    placeView();
    m_watchdog->start();
}

void HomeScreen::placeView() {
    QWidget* view = m_webApp->viewWidget();
    if (view && view->parentWidget() != m_webLayer)
        m_webLayer->layout()->addWidget(view);
}

void HomeScreen::onSessionRestored() {
    // A sign-out under way wipes the web application: none is started meanwhile.
    if (!m_waitingForSession || !mounted() || m_webApp->signingOut())
        return;
    // From here on as after a restore at start.
    m_waitingForSession = false;
    _loading = true;
    _repaint();
    startWebApp();
}

void HomeScreen::onRestoreEnded() {
    if (m_waitingForSession)
        _goNativeLogin();
}

void HomeScreen::_teardown() {
    if (!m_started)
        return;
    m_started = false;
    AppCommands::instance().releaseWebApp(this);
    DesktopDeepLink::clearOnLink(this);
    disconnect(m_lifecycle);
    disconnect(m_connectivity);
}

// ---- events ---------------------------------------------------------------------------

void HomeScreen::_onLifecycleChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !mounted())
        return;
    if (m_waitingForSession) {
        app().session().retryRestore();
        DesktopDeepLink::poll();
        return;
    }
    _syncCache();
    m_webApp->_triggerWebResync();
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
        logIgnored(lcWeb, "the first connectivity query");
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
    if (wasOffline && !_offline)
        m_webApp->reloadIfReady();
}

void HomeScreen::_onStartWatchdog() {
    if (!mounted() || appReady())
        return;
    _loading = false;
    _loadFailed = true;
    _repaint();
}

void HomeScreen::_retry() {
    _loadFailed = false;
    _loading = true;
    _repaint();
    m_webApp->restartHandOff();
}

void HomeScreen::onAppReady() {
    _loading = false;
    _loadFailed = false;
    _repaint();
    openWaitingLinks();
}

QCoro::Task<> HomeScreen::_syncCache() {
    co_await ignoreFailure(OfflineCache::syncFromServer(), lcCache, "the cache sync");
    // The reminders follow what the cache now holds.
    co_await ignoreFailure(syncReminders(), lcCache, "the reminders after a sync");
}

QCoro::Task<> HomeScreen::syncReminders() {
    NotificationService& reminders = NotificationService::instance();
    co_await reminders.scheduleTaskReminders();
    co_await reminders.scheduleEventReminders();
    co_await reminders.cleanupExpired();
}

// ---- title-bar menu and deep links ----------------------------------------------------

QCoro::Task<> HomeScreen::_reloadFromTitleBar() {
    co_await m_webApp->reloadIfReady();
}

void HomeScreen::_handleDeepLink(const QUrl& uri) {
    const QString host = uri.host().toLower();
    if (host == QStringLiteral("login")) {
        _goNativeLogin();
        return;
    }
    const bool onPage = host == QStringLiteral("settings") || host == QStringLiteral("onboarding");
    // Before the application's page is there, a script would land in the boot page (or
    // a load would cut the hand-off short): the link waits for the page.
    if (onPage && !m_webApp->appReady()) {
        m_waitingLinks << uri;
        if (m_waitingLinks.size() > waitingLinksLimit)
            m_waitingLinks.removeFirst();
        return;
    }
    if (host == QStringLiteral("settings")) {
        const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString page =
            pagescripts::cleanPageName(segments.isEmpty() ? QStringLiteral("general") : segments.first());
        m_webApp->_openWebSettings(page.isEmpty() ? QStringLiteral("general") : page);
    } else if (host == QStringLiteral("onboarding")) {
        m_webApp->openPath(QStringLiteral("/app/onboarding"));
    }
}

void HomeScreen::openWaitingLinks() {
    if (!m_started || !mounted())
        return;
    // The command line's link first: it came before any a later start sent.
    DesktopDeepLink::poll();
    const QList<QUrl> links = std::exchange(m_waitingLinks, {});
    for (const QUrl& link : links) {
        if (!mounted())
            return; // a link led away from the screen
        _handleDeepLink(link);
    }
}

void HomeScreen::_goNativeLogin() {
    if (mounted())
        app().replaceRoute(QStringLiteral("/login"));
}

// ---- display --------------------------------------------------------------------------

bool HomeScreen::appReady() const {
    // The still picture of the banner stands for an application that has loaded.
    return m_still == Still::OfflineBanner || m_webApp->appReady();
}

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
        // Its refresh also tries the waiting session at once.
        connect(m_offlineList, &OfflineTasksScreen::refreshRequested, this, [this] {
            if (m_waitingForSession && mounted())
                app().session().retryRestore();
        });
        layoutLayers();
    } else if (visible && m_offlineList->isHidden()) {
        m_offlineList->_loadCachedData();
    }
    m_offlineList->setVisible(visible);
}

bool HomeScreen::listIsContent() const {
    return m_waitingForSession || (_offline && !appReady());
}

bool HomeScreen::listInsteadOfOverlays() const {
    // Offline, the copy is of more use than a spinner or an error in front of it.
    return listIsContent() && (m_waitingForSession || OfflineCache::hasOfflineCopy());
}

QWidget* HomeScreen::contentLayer() const {
    return listIsContent() ? m_offlineList : m_webLayer;
}

QString HomeScreen::loadingText() const {
    return m_loader->options().message;
}

void HomeScreen::_repaint() {
    const bool ready = appReady();
    const bool showWeb = !listIsContent();
    const bool listOnTop = listInsteadOfOverlays();
    const bool overlay = _loading && !listOnTop;
    const bool failed = _loadFailed && !ready && !_loading && !listOnTop;
    // The opaque layers above hide the content; a hidden layer also skips painting.
    const bool covered = overlay || failed;
    m_webLayer->setVisible(showWeb && !covered);
    showOfflineList(!showWeb, !covered);
    const QString message = _loadingMessage();
    if (m_loader->options().message != message)
        m_loader->setOptions({message, false, true});
    m_overlay->setVisible(overlay);
    m_failedPanel->setVisible(failed);
    m_banner->setVisible((_offline && ready) || m_waitingForSession);
    layoutLayers();
    m_overlay->raise();
    m_failedPanel->raise();
    m_banner->raise();
}

void HomeScreen::layoutLayers() {
    const QRect all = rect();
    m_webLayer->setGeometry(all);
    // The banner sits above the list's own top bar, not over it.
    const int bannerHeight = m_banner->sizeHint().height();
    if (m_offlineList)
        m_offlineList->setGeometry(m_banner->isVisibleTo(this) ? all.adjusted(0, bannerHeight, 0, 0) : all);
    m_overlay->setGeometry(all);
    m_failedPanel->setGeometry(all);
    m_banner->setGeometry(0, 0, width(), bannerHeight);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    VarnoScreen::resizeEvent(event);
    layoutLayers();
}
