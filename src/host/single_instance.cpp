#include "host/single_instance.h"

#include "core/async.h"
#include "core/logging.h"
#include "core/paths.h"
#include "host/instance_protocol.h"
#include "platform/ui/window_activation.h"

#include <QCoreApplication>
#include <QCoroLocalSocket>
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
#include <aclapi.h>
#include <sddl.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

#ifdef Q_OS_WIN
// The SID of the user this process runs as, or an empty buffer.
QByteArray tokenUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    return QByteArray(reinterpret_cast<const char*>(sid), int(GetLengthSid(sid)));
}

QByteArray thisUser() {
    static const QByteArray sid = tokenUser(GetCurrentProcess());
    return sid;
}

QString sidText(const QByteArray& sid) {
    if (sid.isEmpty())
        return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<PSID>(const_cast<char*>(sid.constData())), &text))
        return {};
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}

bool processIsThisUser(ULONG processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    const QByteArray sid = tokenUser(process);
    CloseHandle(process);
    return !sid.isEmpty() && sid == thisUser();
}

// The pipe itself must belong to this user: another user could have created the name first.
bool pipeOwnedByThisUser(HANDLE pipe) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    const QByteArray mine = thisUser();
    const bool same = owner && !mine.isEmpty() &&
                      EqualSid(owner, reinterpret_cast<PSID>(const_cast<char*>(mine.constData())));
    LocalFree(descriptor);
    return same;
}

// Whether a client listens on the pipe `name` (one busy with another start counts).
bool clientListensOn(const QString& name) {
    const QString pipe = QStringLiteral("\\\\.\\pipe\\") + name;
    if (WaitNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.utf16()), 1))
        return true;
    return GetLastError() == ERROR_SEM_TIMEOUT;
}
#else
// flock knows no sharing violation: the lock never finds its file in use here.
bool clientListensOn(const QString&) {
    return false;
}

// A folder of this user's that nobody else can enter; created when missing.
bool privateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // Not followed: a link planted by someone else would lead elsewhere.
    if (::lstat(name.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}
#endif

} // namespace

QString SingleInstance::runtimeFolder() {
#ifdef Q_OS_WIN
    // The user's local application data, where the client's data folder is (the home
    // folder may roam between machines).
    const QString folder = Paths::varnoDataDir();
    return QDir().mkpath(folder) ? folder : QString();
#else
    // Qt hands out the desktop's folder only when it is the user's alone (owner, 0700).
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!desktop.isEmpty())
        return desktop;
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("varno-%1").arg(::geteuid()));
    if (privateFolder(own))
        return own;
    // Someone else made both names of the temporary folder first: the user's own cache
    // folder, which no other user can plant anything in.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(QDir(cache).filePath(QStringLiteral("Varno")))) {
        const QString inHome = QDir(cache).filePath(QStringLiteral("Varno/run"));
        if (privateFolder(inHome))
            return inHome;
    }
    qCWarning(lcApp) << "no private runtime folder";
    return {};
#endif
}

bool SingleInstance::peerIsThisUser(qintptr descriptor) {
#ifdef Q_OS_WIN
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG client = 0, server = 0;
    // Whichever end this is, the other one is checked.
    if (GetNamedPipeClientProcessId(pipe, &client) && client != GetCurrentProcessId())
        return processIsThisUser(client) && pipeOwnedByThisUser(pipe);
    if (GetNamedPipeServerProcessId(pipe, &server))
        return processIsThisUser(server) && pipeOwnedByThisUser(pipe);
    return false;
#else
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#endif
}

// An exclusive lock the system releases when the process ends, however it ends.
class SingleInstance::Lock {
public:
    using State = LockState;

    explicit Lock(const QString& path) {
#ifdef Q_OS_WIN
        // Open to every other reader and writer, so that a backup, an antivirus or an
        // indexer that opens the file blocks no start; a byte-range lock decides.
        m_handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            // A client shares the file, so a sharing violation is another program's doing.
            m_state = GetLastError() == ERROR_SHARING_VIOLATION ? State::InUse : State::Unavailable;
            return;
        }
        // Past the end of the (empty) file, where no reader ever reads.
        OVERLAPPED beyondTheEnd{};
        beyondTheEnd.OffsetHigh = 1;
        if (LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &beyondTheEnd)) {
            m_state = State::Held;
            return;
        }
        m_state = GetLastError() == ERROR_LOCK_VIOLATION ? State::HeldElsewhere : State::Unavailable;
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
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
    // Pipe names are machine-wide: the user's SID makes the name the user's.
    const QString user = sidText(thisUser());
    return user.isEmpty() ? QString() : QStringLiteral("varno-client-") + user;
#else
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("varno-client.socket"));
#endif
}

QString SingleInstance::lockPath() {
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("varno-client.lock"));
}

InstanceProtocol::Activation SingleInstance::startActivation() {
    return {qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), qEnvironmentVariable("DESKTOP_STARTUP_ID")};
}

SingleInstance::Role SingleInstance::roleAfter(LockState state, const std::function<bool()>& clientAnswers) {
    switch (state) {
    case LockState::Held:
        return Role::Primary;
    case LockState::HeldElsewhere:
        return Role::Later;
    case LockState::InUse:
        return clientAnswers() ? Role::Later : Role::Primary;
    case LockState::Unavailable:
        break;
    }
    return Role::Alone;
}

bool SingleInstance::claim() {
    if (m_primary)
        return true;
    const QString path = lockPath();
    if (path.isEmpty()) {
        // No place that is this user's alone: nothing shared with other users is used.
        m_primary = true;
        return true;
    }
    m_lock = std::make_unique<Lock>(path);
    const LockState state = m_lock->state();
    if (state != LockState::Held)
        m_lock.reset();
    switch (roleAfter(state, [] { return clientListensOn(socketName()); })) {
    case Role::Later:
        return false;
    case Role::Alone:
        // Nothing tells whether another client runs; the cache boxes keep their own locks.
        qCWarning(lcApp) << "single-client lock unavailable; running without link forwarding";
        m_primary = true;
        return true;
    case Role::Primary:
        break;
    }
    if (state == LockState::InUse)
        qCWarning(lcApp) << "single-client lock file held open by another program; listening without it";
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

QCoro::Task<SingleInstance::Forwarded> SingleInstance::forward(QStringList arguments, std::chrono::milliseconds limit,
                                                               InstanceProtocol::Activation activation) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [deadline] {
        return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now()));
    };
    const QString name = socketName();
    if (name.isEmpty())
        co_return Forwarded::Unanswered;
    QLocalSocket socket;
    // The running client may still be between taking the lock and listening.
    while (true) {
        socket.setServerName(name);
        if (co_await qCoro(socket).connectToServer(QIODevice::ReadWrite, std::min(left(), 1000ms)))
            break;
        if (left() == 0ms)
            co_return Forwarded::Unanswered;
        co_await async::sleep(std::min(left(), 100ms));
    }
    // Links can carry sign-in codes: they go only to a client of this user.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        co_return Forwarded::Foreign;
    }
    socket.write(InstanceProtocol::encode(InstanceProtocol::Request{arguments, activation}));
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QLocalSocket::ConnectedState)
                co_return Forwarded::Refused;
            if (left() == 0ms)
                co_return Forwarded::Unanswered;
            // The answer, or the running client closing the connection on a message it
            // refuses; either ends the wait.
            QTimer woken;
            woken.setSingleShot(true);
            woken.start(left());
            const auto wake = [&woken] { woken.start(0); };
            QObject::connect(&socket, &QLocalSocket::readyRead, &woken, wake);
            QObject::connect(&socket, &QLocalSocket::disconnected, &woken, wake);
            QObject::connect(&socket, &QLocalSocket::errorOccurred, &woken, wake);
            co_await async::afterSignal(&woken, &QTimer::timeout);
        }
        answer += socket.readAll();
        if (answer.isEmpty() && socket.state() != QLocalSocket::ConnectedState)
            co_return Forwarded::Refused;
    }
    co_return answer.startsWith(InstanceProtocol::accepted) ? Forwarded::Taken : Forwarded::Refused;
}

void SingleInstance::forwardAndQuit(QStringList arguments, InstanceProtocol::Activation activation) {
    // Started from the event loop: quitting before it runs would be lost.
    QTimer::singleShot(0, qApp, [arguments, activation] {
        [](QStringList args, InstanceProtocol::Activation permission) -> QCoro::Task<> {
            const Forwarded result = co_await forward(args, std::chrono::milliseconds(forwardLimit), permission);
            // This start shows no window: its launch feedback ends here.
            window_activation::finishStartup(permission.startupId);
            switch (result) {
            case Forwarded::Taken:
                break;
            case Forwarded::Refused:
                QTextStream(stderr) << "Varno is already running and refused this start's arguments "
                                       "(at most 64 arguments, 64 KiB in all).\n";
                break;
            case Forwarded::Foreign:
                QTextStream(stderr) << "The one-client socket of Varno belongs to another user; "
                                       "nothing was handed over.\n";
                break;
            case Forwarded::Unanswered:
                QTextStream(stderr) << "Varno is already running but did not answer.\n";
                break;
            }
            QCoreApplication::exit(result == Forwarded::Taken ? 0 : 1);
        }(arguments, activation);
    });
}
