/*
 * Implements the scripted server and the environment guard. The constructor listens on loopback
 * with a system-chosen port. Each accepted socket keeps its unread bytes in a dynamic property
 * until a whole header block and the body its Content-Length names have arrived; the request is
 * then parsed, recorded, matched against routes keyed "METHOD path" and answered at once, after a
 * timer, or never. Held sockets stay in m_held until the server is destroyed. EnvOverride saves
 * one variable on construction and puts it back on destruction.
 */
#include "support/test_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

QByteArray TestHttpServer::Request::path() const {
    // The path stops at the first '?', so "/a?b=1?c" gives path "/a" and query "b=1?c"; a target
    // with no '?' is all path.
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray TestHttpServer::Request::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

std::optional<QByteArray> TestHttpServer::Request::header(const QByteArray& name) const {
    // Returns the first header of that name in wire order; later duplicates are only reachable
    // through `headers`.
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

std::vector<QByteArray> TestHttpServer::Request::headerNames() const {
    std::vector<QByteArray> names;
    for (const auto& [n, v] : headers)
        names.push_back(n);
    return names;
}

Json TestHttpServer::Request::json() const { return Json::parse(body.toStdString(), nullptr, false); }

TestHttpServer::Response TestHttpServer::Response::json(int status, const Json& body) {
    return raw(status, "application/json", QByteArray::fromStdString(body.dump()));
}

TestHttpServer::Response TestHttpServer::Response::raw(int status, QByteArray contentType, QByteArray body) {
    Response r;
    r.status = status;
    // An empty content type adds no header, so the only header respond adds to such an answer is
    // Content-Length.
    if (!contentType.isEmpty())
        r.headers.emplace_back("Content-Type", contentType);
    r.body = std::move(body);
    return r;
}

// Status and body stay at their defaults, since onReadable returns before respond for such an
// answer.
TestHttpServer::Response TestHttpServer::Response::hang() {
    Response r;
    r.neverAnswer = true;
    return r;
}

TestHttpServer::Response& TestHttpServer::Response::withHeader(QByteArray name, QByteArray value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

TestHttpServer::Response& TestHttpServer::Response::after(int ms) {
    delayMs = ms;
    return *this;
}

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    // Port 0 asks the system for a free port; port() reads the one chosen back from the server.
    m_server.listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer() {
    // Entries turn null once a held socket was deleted, so only sockets still alive are aborted.
    for (const auto& socket : m_held)
        if (socket)
            socket->abort();
}

quint16 TestHttpServer::port() const { return m_server.serverPort(); }

QString TestHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void TestHttpServer::on(const QByteArray& method, const QByteArray& path, Response response) {
    // The response is captured by value, so every matching request gets the same scripted answer.
    on(method, path, Handler([response](const Request&) { return response; }));
}

void TestHttpServer::on(const QByteArray& method, const QByteArray& path, Handler handler) {
    // For example "GET /x"; a repeated key replaces the handler where it stands instead of adding
    // a second entry.
    const QByteArray key = method + ' ' + path;
    for (auto& [k, h] : m_routes)
        if (k == key) {
            h = std::move(handler);
            return;
        }
    m_routes.emplace_back(key, std::move(handler));
}

void TestHttpServer::fallback(Handler handler) { m_fallback = std::move(handler); }

QList<TestHttpServer::Request> TestHttpServer::requestsTo(const QByteArray& path) const {
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.path() == path)
            out << r;
    return out;
}

void TestHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parented to the server, so sockets still open go with it; a closed one deletes itself
        // later.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::onReadable(QTcpSocket* socket) {
    // Bytes from earlier readyRead calls are joined with the new ones, so a request split over
    // several reads is still parsed whole.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    Request request;
    // Splitting on '\n' and trimming each line also strips the '\r' of CRLF endings.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        request.headers.emplace_back(name, value);
    }
    // Example: header block ending at index 100 leaves the body from 104; with length 10 the
    // buffer must hold 114 bytes before parsing goes on.
    if (buffer.size() - (end + 4) < length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(end + 4, length);
    // Bytes past the body are dropped with the buffer; each answer closes the connection anyway.
    socket->setProperty("buffer", QByteArray());
    m_requests << request;

    Handler handler = m_fallback;
    const QByteArray key = request.method + ' ' + request.path();
    // Route keys are unique because on() replaces in place, so at most one entry matches.
    for (const auto& [k, h] : m_routes)
        if (k == key)
            handler = h;
    const Response response = handler ? handler(request) : Response::raw(404, "text/plain", "not found");

    // The socket may be deleted while a delayed answer waits; the guard lets respond see that.
    QPointer<QTcpSocket> guarded(socket);
    if (response.neverAnswer) {
        m_held << guarded;
        return;
    }
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
            // Counted before respond, so an answer whose client had gone is counted too.
            ++m_delayedOver;
            respond(guarded, response);
        });
    else
        respond(guarded, response);
}

void TestHttpServer::respond(QPointer<QTcpSocket> socket, const Response& response) {
    if (!socket)
        return;
    // The reason phrase is always "Scripted", whatever the status.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    // A scripted Content-Length is sent as given, even if it differs from the body size.
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Every answer closes the connection; disconnectFromHost lets the pending write go out first.
    out += "Connection: close\r\n\r\n" + response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

EnvOverride::EnvOverride(const char* name, const QString& value)
    : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value.toLocal8Bit());
}

EnvOverride::~EnvOverride() {
    // m_name is kept as a pointer, so the name passed in must outlive the guard, as a string
    // literal does.
    if (m_had)
        qputenv(m_name, m_saved);
    else
        qunsetenv(m_name);
}
