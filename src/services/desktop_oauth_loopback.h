#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The loopback half of browser sign-in: an HTTP listener on 127.0.0.1 that takes the
// service's redirect to "/cb?code=…", shows the browser tab a page that closes itself,
// and hands the code on. At most one listener exists at a time.
class DesktopOAuthLoopback {
public:
    DesktopOAuthLoopback() = delete;

    using CodeHandler = std::function<void(QString code)>;

    static constexpr const char* callbackPath = "/cb";

    // Stops the active listener, then opens a new one on a port the system picks.
    // None when no listener could be opened. Never throws.
    static QCoro::Task<std::optional<quint16>> start();
    // Closes the active listener, dropping open connections. Never throws.
    static QCoro::Task<> stop();
    // The active listener's port; none when no listener is open.
    static std::optional<quint16> port();

    // The `onCode` slot: replaced at every browser sign-in, never cleared.
    static void setOnCode(CodeHandler handler);

    // One of the client's languages: the "lang" parameter first, then the first
    // "accept-language" entry in header order, then "en".
    static QString resolveLang(const std::optional<QString>& acceptLanguage,
                               const std::optional<QString>& lang);
    // The page for the browser tab.
    static QString successHtml(const QString& lang);
    // The page for a code that came after the sign-in's lifetime: it stays open and says so.
    static QString expiredHtml(const QString& lang);
};
