/*
 * Opens a sign-in address in two tries: first the platform's URL launcher, then the system's
 * opener program run through the ProcessStarter port with a time limit. openerCommand() picks the
 * program for each platform at compile time. Any exception from either port is logged and becomes
 * false.
 */
#include "services/desktop_browser_launcher.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "platform/platform.h"
#include "platform/process_starter.h"
#include "platform/url_launcher.h"

#include <QStringList>

QStringList DesktopBrowserLauncher::openerCommand(const QUrl& url) {
    const QString address = url.toString(QUrl::FullyEncoded);
#if defined(Q_OS_WIN)
    // Not "cmd /c start": cmd would read the "&" between query parameters as a
    // command separator.
    return {QStringLiteral("rundll32"), QStringLiteral("url.dll,FileProtocolHandler"), address};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("open"), address};
#else
    return {QStringLiteral("xdg-open"), address};
#endif
}

QCoro::Task<bool> DesktopBrowserLauncher::openAuthUrl(QUrl url, std::function<bool()> stillWanted) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        co_return false;

    if (UrlLauncher* launcher = Platform::instance().urlLauncher) {
        try {
            // A launcher that answers false falls through to the opener, just as one that throws
            // does.
            if (co_await launcher->open(url))
                co_return true;
        } catch (...) {
            // The opener below is the second way.
            logIgnored(lcApp, "the URL launcher");
        }
    }

    if (stillWanted && !stillWanted())
        co_return false;
    ProcessStarter* starter = Platform::instance().processStarter;
    if (!starter)
        co_return false;
    QStringList command = openerCommand(url);
    // Splits the program from its arguments; openerCommand gives the program first and the address
    // last.
    const QString program = command.takeFirst();
    try {
        const ProcessStarter::Outcome outcome = co_await starter->run(program, command, openerLimit);
        // An opener still running at openerLimit counts as a started browser. A non-zero exit
        // code, or any other end, counts as failure.
        co_return (outcome.end == ProcessStarter::End::Exited && outcome.exitCode == 0) ||
            outcome.end == ProcessStarter::End::StillRunning;
    } catch (...) {
        logIgnored(lcApp, "the opener program");
        co_return false;
    }
}
