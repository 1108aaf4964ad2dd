#pragma once

#include <QProcess>
#include <QString>

// The real varno-dev-service, started on a free loopback port for one test and stopped
// with it.
class DevServiceProcess {
public:
    DevServiceProcess();
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    bool ok() const { return !m_origin.isEmpty(); }
    QString origin() const { return m_origin; } // "http://127.0.0.1:<port>"

private:
    QProcess m_process;
    QString m_origin;
};
