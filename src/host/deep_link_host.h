#pragma once

#include "core/durations.h"
#include "host/instance_protocol.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QWidget;

// The host side of "varno/deep_link": takes what later starts of the client send over
// the per-user socket, brings the window to the front and sends each link among their
// arguments to the client as an "opened" call. Links that come while no screen takes
// links (the splash) are held, the newest few, until one does.
class DeepLinkHost : public QObject {
    Q_OBJECT
public:
    // `server` is the one client's listening socket (may be null); not owned. Create the
    // host once the window is shown and the client listens on the link channel.
    DeepLinkHost(QWidget* window, QLocalServer* server, QObject* parent = nullptr);
    ~DeepLinkHost() override;

    // A sender that has not sent its whole message by then is dropped.
    static constexpr Duration readLimit = durations::deepLinkRead;
    static constexpr qsizetype heldLimit = 4;

    // What a later start asks: raise the window with the start's permission to take the
    // focus, deliver its links.
    void open(const QStringList& arguments, const InstanceProtocol::Activation& activation = {});

    // How the window is brought to the front (window_activation::activate by default).
    using Raiser = std::function<void(QWidget* window, const InstanceProtocol::Activation& activation)>;
    void setRaiser(Raiser raiser) { m_raise = std::move(raiser); }

    QStringList heldLinks() const { return m_held; }

Q_SIGNALS:
    // After each accepted message; for tests.
    void handled(const QStringList& arguments);

private:
    void acceptPending();
    void accept(QLocalSocket* socket);
    void read(QLocalSocket* socket);
    void deliverHeld();

    QPointer<QWidget> m_window;
    QPointer<QLocalServer> m_server;
    Raiser m_raise;
    QStringList m_held;
};
