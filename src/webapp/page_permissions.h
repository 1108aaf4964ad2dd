#pragma once

#include "platform/ui/web_permissions.h"

#include <QString>
#include <QUrl>

#include <functional>

// What pages may do beyond showing themselves: the service's own pages may show
// notifications; every other request (camera, microphone, location, screen capture,
// pointer lock), and any request of another origin, is refused.
bool allowPageFeature(const QUrl& origin, WebPermissions::PageFeature feature);

// The hand-over of the web application's own notifications to the desktop's
// notification facility (the one the reminders use), set once at start-up. Only
// notifications of the service's pages are handed over.
class PageNotifications {
public:
    PageNotifications() = delete;

    using Presenter = std::function<void(const QString& title, const QString& body)>;
    static void setPresenter(Presenter presenter);
    // False when it was not handed over (another origin, or no presenter).
    static bool present(const WebPermissions::PageNotice& notice);
};
