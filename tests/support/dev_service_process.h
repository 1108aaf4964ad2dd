#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The real varno-dev-service, started on a free loopback port for one test and stopped
// with it. `switches` are passed on (see its README).
class DevServiceProcess {
public:
    explicit DevServiceProcess(const QStringList& switches = {});
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    bool ok() const { return !m_origin.isEmpty(); }
    QString origin() const { return m_origin; } // "http://127.0.0.1:<port>"

private:
    QProcess m_process;
    QString m_origin;
};
