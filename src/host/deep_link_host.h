#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QWidget;

// The host side of "varno/deep_link": takes what later starts of the client send over
// the per-user socket, brings the window to the front and sends each link among their
// arguments to the client as an "opened" call.
class DeepLinkHost : public QObject {
    Q_OBJECT
public:
    // `server` is the one client's listening socket (may be null); not owned. Create the
    // host once the window is shown and the client listens on the link channel.
    DeepLinkHost(QWidget* window, QLocalServer* server, QObject* parent = nullptr);
    ~DeepLinkHost() override;

    // A sender that has not sent its whole message by then is dropped.
    static constexpr int readLimitMs = 5000;

    // What a later start asks: raise the window, deliver its links.
    void open(const QStringList& arguments);

Q_SIGNALS:
    // After each accepted message; for tests.
    void handled(const QStringList& arguments);

private:
    void acceptPending();
    void accept(QLocalSocket* socket);
    void read(QLocalSocket* socket);
    void raiseWindow();

    QPointer<QWidget> m_window;
    QPointer<QLocalServer> m_server;
};
