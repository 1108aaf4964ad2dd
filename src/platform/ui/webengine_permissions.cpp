// What the page asks for beyond showing itself, and the notifications it shows.

#include "platform/ui/webengine_facets.h"

#include "platform/ui/webengine_page.h"

#include <QList>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include <optional>

namespace {

// Alive, oldest first: a profile's notifications go to the newest view on it.
QList<WebEnginePermissions*>& livePermissions() {
    // Each facet appends itself in its constructor and removes itself in its destructor, so the
    // last entry is always the newest live view.
    static QList<WebEnginePermissions*> views;
    return views;
}

// Maps the engine's feature to the port's; any other feature gives nullopt and is then denied.
std::optional<WebPermissions::PageFeature> pageFeature(int feature) {
    using F = WebPermissions::PageFeature;
    switch (QWebEnginePage::Feature(feature)) {
    case QWebEnginePage::Notifications:
        return F::Notifications;
    case QWebEnginePage::Geolocation:
        return F::Location;
    case QWebEnginePage::MediaAudioCapture:
        return F::Microphone;
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
        return F::Camera;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return F::ScreenCapture;
    case QWebEnginePage::MouseLock:
        return F::PointerLock;
    }
    return std::nullopt;
}

} // namespace

WebEnginePermissions::WebEnginePermissions(QWebEngineProfile* profile, WebEnginePage* page, QObject* parent)
    : WebPermissions(parent)
    , m_profile(profile)
    , m_page(page) {
    // The page reads nothing from the clipboard and asks for nothing on its own.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // The feature is passed on as an int, the form the private handler takes.
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                onFeaturePermissionRequested(origin, int(feature));
            });
    // File system access and protocol handler registration are refused outright, without asking
    // the delegate.
    connect(m_page, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(m_page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    livePermissions().append(this);
}

WebEnginePermissions::~WebEnginePermissions() {
    // removeAll, so a destroyed facet is never offered a notification.
    livePermissions().removeAll(this);
}

void WebEnginePermissions::setPermissionDelegate(PermissionDelegate delegate) {
    m_delegate = std::move(delegate);
}

void WebEnginePermissions::setNotificationHandler(NotificationHandler handler) {
    m_notificationHandler = std::move(handler);
}

void WebEnginePermissions::onFeaturePermissionRequested(const QUrl& origin, int feature) {
    const std::optional<PageFeature> asked = pageFeature(feature);
    // Every request gets an answer: without a delegate, or for an unmapped feature, it is denied.
    const bool granted = asked && m_delegate && m_delegate(origin, *asked);
    m_page->setFeaturePermission(origin, QWebEnginePage::Feature(feature),
                                 granted ? QWebEnginePage::PermissionGrantedByUser
                                         : QWebEnginePage::PermissionDeniedByUser);
}

void WebEnginePermissions::present(QWebEngineProfile* profile,
                                   std::unique_ptr<QWebEngineNotification> notification) {
    const QList<WebEnginePermissions*>& views = livePermissions();
    // Newest first. The first view on the same profile that has a handler decides alone: when its
    // handler returns false, the notification is not shown and no older view is tried.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const WebEnginePermissions* view = *it;
        if (view->m_profile != profile || !view->m_notificationHandler)
            continue;
        // The page hears of it as shown only when it was.
        if (view->m_notificationHandler(
                {notification->origin(), notification->title(), notification->message()}))
            notification->show();
        // With no matching view the loop ends, and the notification is destroyed with its
        // unique_ptr without being shown.
        return;
    }
}
