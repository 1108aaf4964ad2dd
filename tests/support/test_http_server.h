#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

// A small scriptable HTTP/1.1 server on 127.0.0.1 with a system-chosen port. Each
// request is answered from a script (status, headers, raw body, a delay, or never), and
// every request is recorded with its headers in wire order.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray path() const;
        QByteArray query() const;
        std::optional<QByteArray> header(const QByteArray& name) const; // case-insensitive
        std::vector<QByteArray> headerNames() const;
        Json json() const;
    };

    struct Response {
        int status = 200;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        bool neverAnswer = false;

        static Response json(int status, const Json& body);
        static Response raw(int status, QByteArray contentType, QByteArray body);
        static Response hang();
        Response& withHeader(QByteArray name, QByteArray value);
        Response& after(int ms);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const;
    QString origin() const; // "http://127.0.0.1:<port>"

    // Answers `method` + `path` (without query). Later calls replace earlier ones.
    void on(const QByteArray& method, const QByteArray& path, Response response);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    // Everything that no route takes: 404 unless set.
    void fallback(Handler handler);

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray& path) const;
    int count(const QByteArray& path) const { return int(requestsTo(path).size()); }
    // Answers held back with `after` whose time has come (sent, or dropped when the client
    // had gone).
    int delayedAnswersOver() const { return m_delayedOver; }

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QPointer<QTcpSocket> socket, const Response& response);

    QTcpServer m_server;
    std::vector<std::pair<QByteArray, Handler>> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_held; // sockets that are never answered
    int m_delayedOver = 0;
};

// Sets an environment variable for the life of a test and restores it afterwards.
class EnvOverride {
public:
    EnvOverride(const char* name, const QString& value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

// Points the service origin at a test server for the life of a test.
class ServiceOriginOverride : public EnvOverride {
public:
    explicit ServiceOriginOverride(const QString& origin) : EnvOverride("VARNO_SERVICE_ORIGIN", origin) {}
};
