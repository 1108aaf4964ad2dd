#pragma once

#include "platform/url_launcher.h"

// QDesktopServices: the user's default handler for the URL's scheme.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool canOpen(const QUrl& url) const override;
    QCoro::Task<bool> open(QUrl url) override;
    QCoro::Task<bool> openFolder(QString path) override;
};
