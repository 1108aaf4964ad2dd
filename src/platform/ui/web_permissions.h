#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// What a page asks the user's permission for, and the notifications it shows.
class WebPermissions : public QObject {
    Q_OBJECT
public:
    enum class PageFeature { Notifications, Location, Microphone, Camera, ScreenCapture, PointerLock };
    // True grants `feature` to pages of `origin`.
    using PermissionDelegate = std::function<bool(const QUrl& origin, PageFeature feature)>;
    // A notification a page shows through the web Notifications API.
    struct PageNotice {
        QUrl origin;
        QString title;
        QString body;
    };
    // True when the notice was shown; the page is told it was shown only then.
    using NotificationHandler = std::function<bool(const PageNotice& notice)>;

    using QObject::QObject;

    // Without a delegate every permission request is refused.
    virtual void setPermissionDelegate(PermissionDelegate delegate) = 0;
    // Without a handler no notification is shown.
    virtual void setNotificationHandler(NotificationHandler handler) = 0;
};
