/*
 * Builds script text for the web view. Each builder fills a template with QString::arg, putting
 * values in through jsonString or singleQuoted so page data cannot end a string literal, and most
 * wrap their work in try/catch so a missing API or a storage error is swallowed in the page. The
 * session and boot scripts first test originCheck and return false anywhere else, which tells the
 * caller whether they ran in a service page. sessionMap shapes the user JSON into the record the
 * page keeps, and sessionInjectionJs stores that record alongside the shell markers.
 */
#include "webapp/page_scripts.h"

#include "core/config.h"
#include "core/service_origin.h"

#include <QRegularExpression>
#include <QStringList>

namespace pagescripts {

namespace {

// A check of the document the script really runs in: the engine may be between two
// documents (a blank one, an error page, another site) when a script is sent.
// Only comparisons: a page cannot redefine them, unlike the methods of its built-ins.
QString originCheck() {
    // One strict equality per service origin joined by ||, e.g. two origins give location.origin
    // === "A" || location.origin === "B".
    QStringList tests;
    for (const QString& origin : serviceOriginTexts())
        tests << QStringLiteral("location.origin === ") + jsonString(origin);
    return tests.join(QStringLiteral(" || "));
}

} // namespace

QString jsonString(const QString& value) {
    // Indent -1 gives a single-line literal, and the replace handler substitutes invalid UTF-8
    // instead of throwing.
    return QString::fromStdString(
        Json(value.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString singleQuoted(QString value) {
    // Backslashes are doubled first, so the ones added for quotes and line breaks are not doubled
    // again: it's becomes 'it\'s'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString cleanPageName(const QString& page) {
    // Removes every other character, e.g. "../Account Info" becomes "AccountInfo"; the result may
    // be empty.
    static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]"));
    return QString(page).remove(outside);
}

// Missing or null fields fall back: text fields to "" (role to "user"), the nullable ones to null,
// and email_verified is true only for a JSON true.
Json sessionMap(const Json& user, const QString& token, const QDateTime& now) {
    const auto value = [&user](const char* key) -> std::optional<Json> {
        // A user that is not an object yields nothing, so every field takes its fallback.
        if (!user.is_object())
            return std::nullopt;
        const auto it = user.find(key);
        if (it == user.end() || it->is_null())
            return std::nullopt;
        return *it;
    };
    const auto orText = [&value](const char* key, const char* fallback) {
        return value(key).value_or(Json(fallback));
    };
    const auto unchanged = [&value](const char* key) {
        return value(key).value_or(Json(nullptr));
    };
    const std::optional<Json> verified = value("email_verified");

    Json profile = Json::object();
    profile["id"] = orText("id", "");
    profile["email"] = orText("email", "");
    profile["username"] = orText("username", "");
    profile["role"] = orText("role", "user");
    profile["trial_start"] = unchanged("trial_start");
    profile["avatar_url"] = unchanged("avatar_url");
    profile["email_verified"] = verified && verified->is_boolean() && verified->get<bool>();
    profile["oauth_provider"] = unchanged("oauth_provider");

    Json record = Json::object();
    // userId repeats the profile's id with the same fallback.
    record["userId"] = orText("id", "");
    record["user"] = std::move(profile);
    record["token"] = token.toStdString();
    // Milliseconds in UTC with a literal Z appended, since the format string writes no zone of its
    // own.
    record["loginAt"] = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    return record;
}

QString sessionInjectionJs(const Json& session, const QString& extraLines) {
    // The record is dumped to JSON text and then single-quoted, so setItem stores the text;
    // extraLines goes in as script just as given.
    const QString json = QString::fromStdString(session.dump(-1, ' ', false, Json::error_handler_t::replace));
    return QStringLiteral("(function () {\n"
                          "if (!(%1)) return false;\n"
                          "try {\n"
                          "  localStorage.setItem('quorvantile_session', %2);\n"
                          "%3\n"
                          "%4"
                          "} catch (e) {}\n"
                          "return true;\n"
                          "})();\n")
        .arg(originCheck(), singleQuoted(json), extraLines, shellMarkersJs());
}

// Runs only on the boot path. finish() replaces the location at most once, whether the session
// request succeeds, fails, throws or takes longer than 2500 ms.
QString openAppJs(const QString& token, const QString& destination) {
    return QStringLiteral(
               "(function () {\n"
               "  if (!(%1)) return false;\n"
               "  if (location.pathname !== '/api/auth/shell/webview-boot') return false;\n"
               "  var token = %2;\n"
               "  var destination = %3;\n"
               "  var finished = false;\n"
               "  function finish() {\n"
               "    if (finished) return;\n"
               "    finished = true;\n"
               "    window.location.replace(destination);\n"
               "  }\n"
               "  setTimeout(finish, 2500);\n"
               "  try {\n"
               "    fetch('/api/auth/shell/webview-session', {\n"
               "      method: 'POST',\n"
               "      headers: { 'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json' },\n"
               "      body: '{}',\n"
               "      credentials: 'include'\n"
               "    }).then(finish, finish);\n"
               "  } catch (e) {\n"
               "    finish();\n"
               "  }\n"
               "  return true;\n"
               "})();\n")
        .arg(originCheck(), jsonString(token), jsonString(destination));
}

QString shellMarkersJs() {
    // The version is inserted as a JSON string literal taken from the client's configuration.
    return QStringLiteral("window.__VARNO_DESKTOP_SHELL = true;\n"
                          "window.__VARNO_PLATFORM = 'desktop';\n"
                          "window.__VARNO_DESKTOP_VERSION = %1;\n")
        .arg(jsonString(QString::fromLatin1(Config::clientVersion)));
}

QString fixupJs(const std::optional<QString>& theme) {
    // The style element is keyed by its id, so repeated runs add it only once; the chosen theme is
    // written back to storage and to data-theme on the root element.
    return QStringLiteral("try {\n"
                          "  if (!document.getElementById('varno-desktop-shell-css')) {\n"
                          "    var style = document.createElement('style');\n"
                          "    style.id = 'varno-desktop-shell-css';\n"
                          "    style.textContent = 'body, #app { padding-bottom: 0 !important; "
                          "margin-bottom: 0 !important; }';\n"
                          "    (document.head || document.documentElement).appendChild(style);\n"
                          "  }\n"
                          "  var theme = %1 || localStorage.getItem('varno_theme') || 'classic';\n"
                          "  localStorage.setItem('varno_theme', theme);\n"
                          "  document.documentElement.setAttribute('data-theme', theme);\n"
                          "} catch (e) {}\n")
        .arg(theme ? singleQuoted(*theme) : QStringLiteral("null"));
}

QString settingsJs(const QString& page) {
    // Opens the named settings page when the app offers that call, otherwise only switches to the
    // settings view; without App it does nothing.
    return QStringLiteral("try {\n"
                          "  if (typeof App !== 'undefined' && App) {\n"
                          "    if (typeof App.openSettingsPage === 'function') App.openSettingsPage(%1);\n"
                          "    else if (typeof App.switchView === 'function') App.switchView('settings');\n"
                          "  }\n"
                          "} catch (e) {}\n")
        .arg(singleQuoted(page));
}

QString resyncJs() {
    // Calls the resume hook only when the page defines it.
    return QStringLiteral(
        "try {\n"
        "  if (typeof App !== 'undefined' && App && typeof App._nativeShellResyncOnResume === "
        "'function')\n"
        "    App._nativeShellResyncOnResume();\n"
        "} catch (e) {}\n");
}

QString clearStorageJs() {
    // Clears both storages; the try keeps a storage access error from escaping into the page.
    return QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}");
}

} // namespace pagescripts
