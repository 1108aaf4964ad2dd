/*
 * Holds an exclusive lock on a lock file for the object's lifetime, using LockFileEx on Windows
 * and flock elsewhere. The constructor opens or creates the file, tries the lock once without
 * waiting, and throws Locked when it is held. The destructor releases it.
 */
#include "boxstore/box_lock.h"

#include "core/errors.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

BoxLock::BoxLock(const QString& path) {
    // OPEN_ALWAYS creates the file when it is missing. The share flags let other processes open
    // it, so contention surfaces at LockFileEx.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw VarnoError(VarnoError::Kind::Store, "box lock file cannot be opened");
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
        CloseHandle(handle);
        throw VarnoError(VarnoError::Kind::Locked, "box is locked by another process");
    }
    m_handle = handle;
}

BoxLock::~BoxLock() {
    OVERLAPPED whole{};
    UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(m_handle);
}

#else

BoxLock::BoxLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw VarnoError(VarnoError::Kind::Store, "box lock file cannot be opened");
    int rc;
    // A flock interrupted by a signal is retried. Any other failure is reported as Locked.
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
        throw VarnoError(VarnoError::Kind::Locked, "box is locked by another process");
    }
}

BoxLock::~BoxLock() {
    // Closing the descriptor releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

#endif
