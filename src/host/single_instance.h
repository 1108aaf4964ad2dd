#pragma once

#include "core/durations.h"
#include "host/instance_protocol.h"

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
    static constexpr Duration forwardLimit = durations::forwardToRunning;

    // Per-user names, the same in every process of this user; empty when this user has
    // no private folder for them.
    static QString socketName();
    static QString lockPath();
    // The user's private runtime folder: the desktop's own (XDG_RUNTIME_DIR), else a
    // folder of the temporary folder named after the user id, created 0700 and used only
    // while it is a real folder of this user's with that mode. Empty when there is none.
    static QString runtimeFolder();

    // Whether the other end of a connected local socket runs as this user.
    static bool peerIsThisUser(qintptr descriptor);

    // True when this process is the one client: it holds the lock and listens. False
    // when another client runs. A lock that cannot be taken for any other reason lets
    // this client run on its own, without forwarding.
    bool claim();
    bool isPrimary() const { return m_primary; }
    // The listening socket of the one client, or null.
    QLocalServer* server() const { return m_server.get(); }

    // The desktop's permission to take the focus that came with this start. Read before
    // the application object exists: the platform plugins take them out of the environment.
    static InstanceProtocol::Activation startActivation();

    enum class Forwarded { Taken, Refused, Foreign, Unanswered };
    // A later start: hands `arguments` to the running client. A running client that
    // closes the connection without taking them has refused them; one that never
    // answers is given up at `limit`. Nothing is sent to a socket of another user.
    static QCoro::Task<Forwarded>
    forward(QStringList arguments, std::chrono::milliseconds limit = std::chrono::milliseconds(forwardLimit),
            InstanceProtocol::Activation activation = {});
    // forward(), then ends the process: 0 when the running client took the arguments,
    // else 1 with a line on the standard error saying why.
    static void forwardAndQuit(QStringList arguments, InstanceProtocol::Activation activation);

private:
    class Lock;
    std::unique_ptr<Lock> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_primary = false;
};
