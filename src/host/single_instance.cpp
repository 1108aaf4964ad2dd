#include "host/single_instance.h"

#include "core/async.h"
#include "core/logging.h"
#include "host/instance_protocol.h"

#include <QCoreApplication>
#include <QCoroLocalSocket>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// The user's own runtime folder (XDG_RUNTIME_DIR here): private to the user and
// emptied at log-out.
QString runtimeFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

} // namespace

// An exclusive lock the system releases when the process ends, however it ends.
class SingleInstance::Lock {
public:
    enum class State { Held, HeldElsewhere, Unavailable };

    explicit Lock(const QString& path) {
#ifdef Q_OS_WIN
        // No sharing: a second open fails while this handle lives.
        m_handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                               0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle != INVALID_HANDLE_VALUE)
            m_state = State::Held;
        else
            m_state = GetLastError() == ERROR_SHARING_VIOLATION ? State::HeldElsewhere : State::Unavailable;
#else
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            m_state = State::Held;
            return;
        }
        m_state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
        ::close(m_fd);
        m_fd = -1;
#endif
    }
    ~Lock() {
#ifdef Q_OS_WIN
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
#else
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    State state() const {
        return m_state;
    }

private:
    State m_state = State::Unavailable;
#ifdef Q_OS_WIN
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
};

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketName() {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the user's profile folder makes the name the user's.
    const QByteArray user = QDir::homePath().toLower().toUtf8();
    return QStringLiteral("varno-client-") +
           QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(24));
#else
    return QDir(runtimeFolder()).filePath(QStringLiteral("varno-client.socket"));
#endif
}

QString SingleInstance::lockPath() {
    return QDir(runtimeFolder()).filePath(QStringLiteral("varno-client.lock"));
}

bool SingleInstance::claim() {
    if (m_primary)
        return true;
    m_lock = std::make_unique<Lock>(lockPath());
    switch (m_lock->state()) {
    case Lock::State::HeldElsewhere:
        m_lock.reset();
        return false;
    case Lock::State::Unavailable:
        // Nothing tells whether another client runs; the cache boxes keep their own locks.
        qCWarning(lcApp) << "single-client lock unavailable; running without link forwarding";
        m_lock.reset();
        m_primary = true;
        return true;
    case Lock::State::Held:
        break;
    }
    m_primary = true;
    // Whatever socket is there was left by a client that no longer holds the lock.
    const QString name = socketName();
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qCWarning(lcApp) << "cannot listen for later starts:" << m_server->errorString();
        m_server.reset();
    }
    return true;
}

QCoro::Task<bool> SingleInstance::forward(QStringList arguments, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [deadline] {
        return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now()));
    };
    QLocalSocket socket;
    // The running client may still be between taking the lock and listening.
    while (true) {
        socket.setServerName(socketName());
        if (co_await qCoro(socket).connectToServer(QIODevice::ReadWrite, std::min(left(), 1000ms)))
            break;
        if (left() == 0ms)
            co_return false;
        co_await async::sleep(std::min(left(), 100ms));
    }
    socket.write(InstanceProtocol::encodeArguments(arguments));
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QLocalSocket::ConnectedState || left() == 0ms)
                break;
            // The answer's arrival, awaited as a signal; nothing by the deadline ends it.
            const auto arrived = co_await qCoro(&socket, &QLocalSocket::readyRead, left());
            if (!arrived)
                break;
        }
        answer += socket.readAll();
    }
    co_return answer.startsWith(InstanceProtocol::accepted);
}

void SingleInstance::forwardAndQuit(QStringList arguments) {
    // Started from the event loop: quitting before it runs would be lost.
    QTimer::singleShot(0, qApp, [arguments] {
        [](QStringList args) -> QCoro::Task<> {
            const bool taken = co_await forward(args);
            if (!taken)
                QTextStream(stderr) << "Varno is already running but did not answer.\n";
            QCoreApplication::exit(taken ? 0 : 1);
        }(arguments);
    });
}
