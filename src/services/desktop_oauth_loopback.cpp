#include "services/desktop_oauth_loopback.h"

#include "core/async.h"
#include "i18n/interface_texts.h"
#include "i18n/languages.h"
#include "services/browser_sign_in_attempt.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

using namespace std::chrono_literals;

// How long the page may take to leave before the code is handed on regardless.
constexpr auto pageFlushLimit = 2s;

DesktopOAuthLoopback::CodeHandler& onCode() {
    static DesktopOAuthLoopback::CodeHandler handler;
    return handler;
}

QCoro::Task<> handOverWhenSent(QPointer<QTcpSocket> socket, QString code) {
    // The code moves on only once the browser has its page: the listener may be
    // closed as soon as the code is taken.
    const auto deadline = std::chrono::steady_clock::now() + pageFlushLimit;
    while (socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        co_await async::afterSignal(socket.data(), &QIODevice::bytesWritten, 100ms);
    }
    if (code.isEmpty())
        co_return;
    const DesktopOAuthLoopback::CodeHandler handler = onCode();
    if (handler)
        handler(code);
}

std::optional<QString> headerOf(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    }
    return std::nullopt;
}

class LoopbackServer final : public QAbstractHttpServer {
protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        try {
            if (request.method() == QHttpServerRequest::Method::Get &&
                request.url().path() == QLatin1String(DesktopOAuthLoopback::callbackPath)) {
                answerCallback(request, socket);
            } else {
                makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
            }
        } catch (...) {
            // Whatever went wrong, the connection must not stay half answered.
            if (socket)
                socket->abort();
        }
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    void answerCallback(const QHttpServerRequest& request, QTcpSocket* socket) {
        const QUrlQuery query = request.query();
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        std::optional<QString> lang;
        if (query.hasQueryItem(QStringLiteral("lang")))
            lang = query.queryItemValue(QStringLiteral("lang"), QUrl::FullyDecoded);
        const QString pageLang =
            DesktopOAuthLoopback::resolveLang(headerOf(request, "accept-language"), lang);
        // A code for a sign-in that took too long is not taken: the tab must not say
        // that Varno is opening.
        const bool late =
            !code.isEmpty() && BrowserSignInAttempt::state() == BrowserSignInAttempt::State::Expired;
        {
            QHttpServerResponder responder = makeResponder(request, socket);
            const QString page = late ? DesktopOAuthLoopback::expiredHtml(pageLang)
                                      : DesktopOAuthLoopback::successHtml(pageLang);
            responder.write(page.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"));
        }
        handOverWhenSent(QPointer<QTcpSocket>(socket), code);
    }
};

QPointer<LoopbackServer>& active() {
    static QPointer<LoopbackServer> server;
    return server;
}

// Closes the ports at once (new connections are refused from here on), drops the open
// connections, and lets the object go on the next turn: it may be inside a request.
void closeNow(LoopbackServer* server) {
    if (!server)
        return;
    for (QTcpServer* listener : server->servers())
        listener->close();
    for (QTcpSocket* connection : server->findChildren<QTcpSocket*>())
        connection->abort();
    server->deleteLater();
}

// The root element's language attribute: the code with only "a" to "z" kept.
QString langAttribute(const QString& lang) {
    QString attribute;
    for (const QChar c : lang) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            attribute += c;
    }
    return attribute;
}

// The page the browser's tab shows when the sign-in comes back: a title, a line of text
// (with its element id), and what the page adds to the style and runs.
QString tabPage(const QString& lang, const char* titleKey, const char* bodyKey, const QString& bodyId,
                const QString& extraStyle, const QString& script) {
    const QString page = QStringLiteral("<!DOCTYPE html>\n"
                                        "<html lang=\"%1\">\n"
                                        "<head>\n"
                                        "<meta charset=\"utf-8\">\n"
                                        "<title>Varno</title>\n"
                                        "<style>\n"
                                        "body { font-family: \"Segoe UI\", sans-serif; text-align: center; "
                                        "padding: 48px; color: #111827; background: #f4f5f7; }\n"
                                        "h1 { font-size: 18px; margin: 0 0 8px; }\n"
                                        "p { color: #6b7280; margin: 0; }\n") +
                         extraStyle +
                         QStringLiteral("</style>\n"
                                        "</head>\n"
                                        "<body>\n"
                                        "<h1>%2</h1>\n"
                                        "<p id=\"%3\">%4</p>\n") +
                         script + QStringLiteral("</body>\n</html>\n");
    return page.arg(langAttribute(lang), InterfaceTexts::t(lang, QString::fromLatin1(titleKey)).toHtmlEscaped(),
                    bodyId, InterfaceTexts::t(lang, QString::fromLatin1(bodyKey)).toHtmlEscaped());
}

// Lower case, up to the first "-".
QString primaryTag(QString tag) {
    tag = tag.trimmed().toLower();
    const qsizetype dash = tag.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        tag.truncate(dash);
    return tag.trimmed();
}

} // namespace

QCoro::Task<std::optional<quint16>> DesktopOAuthLoopback::start() {
    co_await stop();
    // Another start may have opened one while this one waited.
    closeNow(active().data());
    active().clear();
    auto* server = new LoopbackServer;
    const quint16 port = server->listen(QHostAddress(QHostAddress::LocalHost), 0);
    if (port == 0) {
        delete server;
        co_return std::nullopt;
    }
    active() = server;
    co_return port;
}

QCoro::Task<> DesktopOAuthLoopback::stop() {
    // The slot is empty before anything waits, so a start that follows keeps its listener.
    QPointer<LoopbackServer> server = active();
    active().clear();
    closeNow(server.data());
    co_await async::sleep(0ms);
}

std::optional<quint16> DesktopOAuthLoopback::port() {
    LoopbackServer* server = active().data();
    if (!server)
        return std::nullopt;
    for (QTcpServer* listener : server->servers())
        if (listener->isListening())
            return listener->serverPort();
    return std::nullopt;
}

void DesktopOAuthLoopback::setOnCode(CodeHandler handler) {
    onCode() = std::move(handler);
}

QString DesktopOAuthLoopback::resolveLang(const std::optional<QString>& acceptLanguage,
                                          const std::optional<QString>& lang) {
    const QString asked = primaryTag(lang.value_or(QString()));
    if (Languages::find(asked))
        return asked;
    // Header order decides; quality values are not weighed.
    for (const QString& piece : acceptLanguage.value_or(QString()).split(QLatin1Char(','))) {
        const QString tag = primaryTag(piece.trimmed().section(QLatin1Char(';'), 0, 0));
        if (Languages::find(tag))
            return tag;
    }
    return Languages::fallback().code;
}

QString DesktopOAuthLoopback::successHtml(const QString& lang) {
    return tabPage(lang, "oauth_done_title", "oauth_done_body", QStringLiteral("fallback"),
                   QStringLiteral("#fallback { display: none; margin-top: 16px; }\n"),
                   QStringLiteral("<script>\n"
                                  "window.addEventListener('load', function () {\n"
                                  "  function attemptClose() {\n"
                                  "    try { window.close(); } catch (e) {}\n"
                                  "    try { window.open('', '_self'); window.close(); } catch (e) {}\n"
                                  "  }\n"
                                  "  attemptClose();\n"
                                  "  setTimeout(attemptClose, 250);\n"
                                  "  setTimeout(function () {\n"
                                  "    var fallback = document.getElementById('fallback');\n"
                                  "    if (fallback) fallback.style.display = 'block';\n"
                                  "  }, 700);\n"
                                  "});\n"
                                  "</script>\n"));
}

QString DesktopOAuthLoopback::expiredHtml(const QString& lang) {
    // The tab stays open with its text: the user has something left to do.
    return tabPage(lang, "oauth_expired_title", "oauth_expired_body", QStringLiteral("expired"), {}, {});
}
