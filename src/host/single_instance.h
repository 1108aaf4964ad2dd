#pragma once

#include "core/durations.h"
#include "host/instance_protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
    // The user's private runtime folder: the desktop's own (XDG_RUNTIME_DIR, or Qt's
    // "runtime-<user>" of the temporary folder when it is the user's alone), else a folder
    // "varno-<uid>" of the temporary folder, else "Varno/run" of the user's cache folder;
    // the last two created 0700 and used only while they are real folders of this user's
    // with that mode. Empty when there is none.
    static QString runtimeFolder();

    // Whether the other end of a connected local socket runs as this user.
    static bool peerIsThisUser(qintptr descriptor);

    // What a start found when it tried the lock.
    enum class LockState {
        Held,          // this start holds it
        HeldElsewhere, // a running client holds it
        InUse,         // another program holds the file open without sharing it (a backup,
                       // an antivirus or an indexer on Windows); says nothing of a client
        Unavailable,   // the lock cannot be had at all
    };
    enum class Role {
        Primary, // the one client: listens for later starts
        Later,   // hands its arguments to the running client
        Alone,   // runs without forwarding: nothing tells whether another client runs
    };
    // The start's role after its attempt at the lock. Where the file was in use by
    // another program, the running client's socket tells: `clientAnswers` is asked then.
    static Role roleAfter(LockState state, const std::function<bool()>& clientAnswers);

    // True when this process is the one client: it listens (and holds the lock, unless
    // another program held the lock file open). False when another client runs. A lock
    // that cannot be had lets this client run on its own, without forwarding.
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
