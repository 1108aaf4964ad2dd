#include "support/dev_service_process.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

DevServiceProcess::DevServiceProcess(const QStringList& switches) {
    m_process.setProgram(QStringLiteral(VARNO_DEV_SERVICE_PATH));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + switches);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test program that crashes or is killed takes its service along: a service left
    // behind keeps the test's output open, and ctest waits on it until its time-out.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray firstLine;
    while (!firstLine.contains('\n') && m_process.waitForReadyRead(5000))
        firstLine += m_process.readAllStandardOutput();
    const auto match = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromLatin1(firstLine));
    if (match.hasMatch())
        m_origin = QStringLiteral("http://127.0.0.1:") + match.captured(1);
}

DevServiceProcess::~DevServiceProcess() {
    m_process.kill();
    m_process.waitForFinished(3000);
}
