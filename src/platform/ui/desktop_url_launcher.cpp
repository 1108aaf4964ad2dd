#include "platform/ui/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

bool DesktopUrlLauncher::canOpen(const QUrl& url) const {
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // Only what a browser or mail client handles; never local files or programs.
    return scheme == QStringLiteral("https") || scheme == QStringLiteral("http") ||
           scheme == QStringLiteral("mailto");
}

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url) {
    if (!canOpen(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> DesktopUrlLauncher::openFolder(QString path) {
    // A folder only: a file handed to the default handler could be run.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        co_return false;
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
