#pragma once

#include <QString>

// An exclusive lock on a box's ".lock" file, taken without waiting and held until
// the object goes away. Keeps a second process off a box that is open.
class BoxLock {
public:
    // Creates the file when needed. Throws VarnoError(Store) when the file cannot be
    // opened, VarnoError(Locked) when someone else holds the lock.
    explicit BoxLock(const QString& path);
    ~BoxLock();
    BoxLock(const BoxLock&) = delete;
    BoxLock& operator=(const BoxLock&) = delete;

private:
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
