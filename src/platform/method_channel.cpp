/*
 * Keeps one process-wide table of channel handlers and runs calls on them asynchronously.
 * invokeMethod looks the handler up only after a zero-length sleep, so a handler set or removed
 * just after the call is made still decides its outcome.
 */
#include "platform/method_channel.h"

#include "core/async.h"
#include "core/errors.h"

MethodChannels& MethodChannels::instance() {
    static MethodChannels channels;
    return channels;
}

void MethodChannels::setHandler(const QString& channel, Handler handler) {
    // An empty std::function removes the channel rather than storing a handler that cannot be
    // called.
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void MethodChannels::removeHandler(const QString& channel) { m_handlers.remove(channel); }

bool MethodChannels::hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

QCoro::Task<QVariant> MethodChannels::invokeMethod(QString channel, QString method, QVariant argument) {
    // Answers never arrive inside the caller's own call, as with a real host.
    co_await async::sleep(std::chrono::milliseconds(0));
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd())
        throw VarnoError(VarnoError::Kind::Channel, "no handler for " + channel.toStdString());
    Handler handler = it.value(); // the handler may be replaced while it runs
    try {
        co_return co_await handler(std::move(method), std::move(argument));
    } catch (const VarnoError&) {
        throw;
    } catch (const std::exception& e) {
        throw VarnoError(VarnoError::Kind::Channel, e.what());
    }
}
