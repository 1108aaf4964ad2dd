#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

// The named channels between the client and its native host. Both sides live in this
// process: a side registers a handler for a channel, the other side invokes methods on
// it and gets the answer asynchronously. A channel without a handler fails the call,
// as it would across a process boundary.
class MethodChannels {
public:
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant argument)>;

    static MethodChannels& instance();

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;

    // Throws VarnoError(Channel) when no handler is registered or the handler fails.
    QCoro::Task<QVariant> invokeMethod(QString channel, QString method, QVariant argument = {});

private:
    QHash<QString, Handler> m_handlers;
};
