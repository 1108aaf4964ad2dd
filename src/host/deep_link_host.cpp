#include "host/deep_link_host.h"

#include "core/ignored.h"
#include "core/logging.h"
#include "host/instance_protocol.h"
#include "host/single_instance.h"
#include "platform/autostart.h"
#include "platform/method_channel.h"
#include "platform/ui/window_activation.h"
#include "services/desktop_deep_link.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

namespace {

QCoro::Task<> sendOpened(QString link) {
    try {
        co_await MethodChannels::instance().invokeMethod(QString::fromLatin1(DesktopDeepLink::channel),
                                                         QStringLiteral("opened"), link);
    } catch (...) {
        // Nobody listens for links: the client drops them as well.
        logIgnored(lcApp, "handing a link over");
    }
}

} // namespace

DeepLinkHost::DeepLinkHost(QWidget* window, QLocalServer* server, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_server(server)
    , m_raise([](QWidget* target, const InstanceProtocol::Activation& activation) {
        window_activation::activate(target, activation.activationToken, activation.startupId);
    }) {
    // A screen that takes links may come after links did.
    DesktopDeepLink::setSlotFilledHook(this, [this] { deliverHeld(); });
    if (!m_server)
        return;
    connect(m_server, &QLocalServer::newConnection, this, &DeepLinkHost::acceptPending);
    // Starts that came before the host was ready are waiting.
    QTimer::singleShot(0, this, &DeepLinkHost::acceptPending);
}

DeepLinkHost::~DeepLinkHost() {
    DesktopDeepLink::setSlotFilledHook(this, nullptr);
}

void DeepLinkHost::acceptPending() {
    while (m_server && m_server->hasPendingConnections()) {
        if (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    }
}

void DeepLinkHost::accept(QLocalSocket* socket) {
    socket->setParent(this);
    // The socket is the user's alone already; the sender's own identity is checked too,
    // so a socket handed over by some other process cannot deliver links.
    if (!SingleInstance::peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    // A sender that stays silent does not keep its connection.
    QTimer::singleShot(readLimit.get(), socket, [socket] {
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
    const auto request = InstanceProtocol::decode(line);
    if (!request) {
        // The sender sees the connection close and gives up at once.
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(InstanceProtocol::accepted);
    socket->disconnectFromServer();
    open(request->arguments, request->activation);
}

void DeepLinkHost::open(const QStringList& arguments, const InstanceProtocol::Activation& activation) {
    // A window hidden in the tray comes back as well; a start at log-in that finds the
    // client running leaves it as it is.
    const bool background = arguments.contains(QString::fromLatin1(Autostart::backgroundArgument));
    if (m_window && m_raise && !background)
        m_raise(m_window, activation);
    for (const QString& argument : arguments) {
        if (!DesktopDeepLink::tryParse(argument))
            continue;
        m_held << argument;
        if (m_held.size() > heldLimit)
            m_held.removeFirst();
    }
    deliverHeld();
    Q_EMIT handled(arguments);
}

void DeepLinkHost::deliverHeld() {
    // Each delivery can change the screen (and with it the slot): checked before each.
    while (!m_held.isEmpty() && DesktopDeepLink::hasOnLink())
        sendOpened(m_held.takeFirst());
}
