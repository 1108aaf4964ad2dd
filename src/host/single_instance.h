#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;

// One running client per user. The first client takes a per-user lock and listens on a
// per-user local socket; a later start hands its arguments to it over that socket and
// ends. The lock, not the socket, decides who runs: a socket left by a crashed client
// is removed by the next one that holds the lock.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // How long a later start waits for the running client to take its arguments. The
    // running client reads them once its start-up has reached the link channel.
    static constexpr auto forwardLimit = std::chrono::seconds(30);

    // Per-user names, the same in every process of this user.
    static QString socketName();
    static QString lockPath();

    // True when this process is the one client: it holds the lock and listens. False
    // when another client runs. A lock that cannot be taken for any other reason lets
    // this client run on its own, without forwarding.
    bool claim();
    bool isPrimary() const { return m_primary; }
    // The listening socket of the one client, or null.
    QLocalServer* server() const { return m_server.get(); }

    // A later start: hands `arguments` to the running client; true once it took them.
    static QCoro::Task<bool>
    forward(QStringList arguments, std::chrono::milliseconds limit = std::chrono::milliseconds(forwardLimit));
    // forward(), then ends the process: 0 when the running client took the arguments.
    static void forwardAndQuit(QStringList arguments);

private:
    class Lock;
    std::unique_ptr<Lock> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_primary = false;
};
