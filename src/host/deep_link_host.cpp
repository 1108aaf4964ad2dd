#include "host/deep_link_host.h"

#include "core/logging.h"
#include "host/instance_protocol.h"
#include "platform/method_channel.h"
#include "services/desktop_deep_link.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The socket is the user's alone already; the sender's own identity is checked too,
// so a socket handed over by some other process cannot deliver links.
bool senderIsThisUser(QLocalSocket* socket) {
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

QCoro::Task<> sendOpened(QString link) {
    try {
        co_await MethodChannels::instance().invokeMethod(QString::fromLatin1(DesktopDeepLink::channel),
                                                         QStringLiteral("opened"), link);
    } catch (...) {
        // Nobody listens for links: the client drops them as well.
    }
}

} // namespace

DeepLinkHost::DeepLinkHost(QWidget* window, QLocalServer* server, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_server(server) {
    if (!m_server)
        return;
    connect(m_server, &QLocalServer::newConnection, this, &DeepLinkHost::acceptPending);
    // Starts that came before the host was ready are waiting.
    QTimer::singleShot(0, this, &DeepLinkHost::acceptPending);
}

DeepLinkHost::~DeepLinkHost() = default;

void DeepLinkHost::acceptPending() {
    while (m_server && m_server->hasPendingConnections()) {
        if (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    }
}

void DeepLinkHost::accept(QLocalSocket* socket) {
    socket->setParent(this);
    if (!senderIsThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    // A sender that stays silent does not keep its connection.
    QTimer::singleShot(readLimitMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    read(socket);
}

void DeepLinkHost::read(QLocalSocket* socket) {
    if (socket->property("varnoDone").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > InstanceProtocol::maxMessageSize) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    socket->setProperty("varnoDone", true);
    const QByteArray line = socket->readLine(InstanceProtocol::maxMessageSize + 1).trimmed();
    const auto arguments = InstanceProtocol::decodeArguments(line);
    if (!arguments) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(InstanceProtocol::accepted);
    socket->disconnectFromServer();
    open(*arguments);
}

void DeepLinkHost::open(const QStringList& arguments) {
    raiseWindow();
    for (const QString& argument : arguments) {
        if (DesktopDeepLink::tryParse(argument))
            sendOpened(argument);
    }
    Q_EMIT handled(arguments);
}

void DeepLinkHost::raiseWindow() {
    // A window hidden in the tray comes back as well.
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
