// The web view's session boot page and the exchange of the bearer token for the web
// application's own session.

#include "dev_state.h"
#include "routes.h"

#include <QHttpServer>
#include <QRandomGenerator>

namespace {

// The title and body are inserted as given, without escaping, so callers pass ready markup; the
// routes below pass only literals.
QHttpServerResponse htmlPage(const QByteArray& title, const QByteArray& body,
                             QHttpServerResponse::StatusCode status) {
    QByteArray page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
        "</title>\n<style>body{margin:0;height:100vh;display:flex;align-items:center;"
        "justify-content:center;background:#F4F5F7;color:#475569;font-family:system-ui,sans-serif}"
        "</style></head>\n<body><p id=\"boot-status\">" +
        body + "</p></body></html>\n";
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), std::move(page), status);
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

// Four 64-bit values from the system generator are joined in hex. There is no zero-padding, so the
// length varies, up to 64 characters.
QString newSessionId() {
    QString id;
    for (int i = 0; i < 4; ++i)
        id += QString::number(QRandomGenerator::system()->generate64(), 16);
    return id;
}

} // namespace

// The boot page only checks the "qv_session" cookie. The POST route turns a bearer token into a
// separate web session, stored in `webSessions`.
void registerShellRoutes(QHttpServer& server, DevState& state) {
    // Loaded first by the client's web view, with "qv_session" set to the bearer token.
    server.route(
        QStringLiteral("/api/auth/shell/webview-boot"), QHttpServerRequest::Method::Get,
        [&state](const QHttpServerRequest& request) {
            // A missing or unknown cookie gets a 401 page instead of the boot text.
            if (!state.fromSessionCookie(request))
                return htmlPage("Varno", "Session not found.", QHttpServerResponse::StatusCode::Unauthorized);
            return htmlPage("Varno", "Opening Varno\xE2\x80\xA6", QHttpServerResponse::StatusCode::Ok);
        });

    // The open-app script's exchange: bearer token in, web session cookie out.
    server.route(QStringLiteral("/api/auth/shell/webview-session"), QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) {
                     // Only a bearer token is accepted here, not the "qv_session" cookie.
                     DevAccount* account = state.fromBearer(request);
                     if (!account)
                         return errorResponse(QHttpServerResponse::StatusCode::Unauthorized, "Unauthorized");
                     // Every call adds a new session and keeps the earlier ones, so one account
                     // can hold several.
                     const QString id = newSessionId();
                     state.webSessions.insert(id, account->id);
                     QHttpServerResponse response = jsonResponse(DevJson{{"ok", true}});
                     // HttpOnly keeps page scripts from reading the cookie. Path=/ sends it with
                     // every route of this service.
                     response.setHeader(QByteArrayLiteral("Set-Cookie"),
                                        QByteArrayLiteral("varno_web=") + id.toLatin1() +
                                            QByteArrayLiteral("; Path=/; HttpOnly; SameSite=Lax"));
                     return response;
                 });
}
