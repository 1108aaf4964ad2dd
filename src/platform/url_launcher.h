#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens a URL with the platform's default handler (normally the user's browser).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    // True when the platform accepted the URL.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
    // Shows a local folder in the file manager; false for anything that is not a folder.
    virtual QCoro::Task<bool> openFolder(QString path) = 0;
};
