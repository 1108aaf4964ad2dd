#pragma once

#include "core/durations.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>

// Opens a web address in the user's browser: the platform's URL launcher, else the
// system's opener program with the address as its one argument.
class DesktopBrowserLauncher {
public:
    DesktopBrowserLauncher() = delete;

    // An opener that has not ended by then is taken as a started browser.
    static constexpr Duration openerLimit = durations::browserOpener;

    // True when a browser was started. Only http and https addresses are opened. When the
    // first way fails, `stillWanted` (if given) is asked before the opener program runs,
    // so that an attempt cancelled meanwhile opens nothing. Never throws.
    static QCoro::Task<bool> openAuthUrl(QUrl url, std::function<bool()> stillWanted = {});
    // The opener program and its arguments for `url` on this system.
    static QStringList openerCommand(const QUrl& url);
};
