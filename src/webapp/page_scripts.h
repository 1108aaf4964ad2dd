#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The scripts the client runs in the web application's page. Pure text builders: every
// value put into a script is written as a JSON string or escaped for a single-quoted one.
namespace pagescripts {

// A JSON string literal, which is also a valid script string.
QString jsonString(const QString& value);
// Escaped for a single-quoted script string (backslash, apostrophe, line breaks).
QString singleQuoted(QString value);
// Letters, digits, "_" and "-" only: a settings page name from a link or the host.
QString cleanPageName(const QString& page);

// The stored session record of the page: "userId", "user", "token", "loginAt" (UTC).
Json sessionMap(const Json& user, const QString& token, const QDateTime& now);
// The session script: the record under "quorvantile_session", `extraLines`, the shell
// markers. Runs only in a page of the service; its result is true when it ran there.
QString sessionInjectionJs(const Json& session, const QString& extraLines);
// Exchanges the token for the page's own session and moves to `destination`. Runs only in
// the boot page; its result is true when it ran there.
QString openAppJs(const QString& token, const QString& destination);
QString shellMarkersJs();

// Desktop style fix-up and the theme: the service's `theme`, else the page's stored one,
// else "classic".
QString fixupJs(const std::optional<QString>& theme);
QString settingsJs(const QString& page);
QString resyncJs();
QString clearStorageJs();

} // namespace pagescripts
