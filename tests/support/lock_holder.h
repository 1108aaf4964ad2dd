#pragma once

#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Another process that takes an exclusive lock on a file and holds it until this object
// goes away, as a second client holding a box open would.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        const QByteArray file = path.toLocal8Bit();
        if (pipe(m_ready) != 0 || pipe(m_release) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0600);
            const char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
            (void)!write(m_ready[1], &ok, 1);
            char go;
            (void)!read(m_release[0], &go, 1);
            _exit(0);
        }
        char ok = 0;
        m_held = m_child > 0 && read(m_ready[0], &ok, 1) == 1 && ok == '1';
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return m_held; }

    void release() {
        if (m_child <= 0)
            return;
        (void)!write(m_release[1], "x", 1);
        waitpid(m_child, nullptr, 0);
        m_child = -1;
        for (int fd : {m_ready[0], m_ready[1], m_release[0], m_release[1]})
            close(fd);
    }

private:
    int m_ready[2] = {-1, -1};
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_held = false;
};

} // namespace testing_support
