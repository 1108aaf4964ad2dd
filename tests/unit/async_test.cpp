// Waiting on signals: a sender that emits again, or outlives the waiting frame, never
// reaches a frame that has moved on or ended.

#include "core/async.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;

namespace {

class Pinger : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ping();
    void pong();
};

QCoro::Task<> countPings(Pinger* sender, int* seen) {
    co_await async::afterSignal(sender, &Pinger::ping);
    ++*seen;
    co_await async::afterSignal(sender, &Pinger::pong);
    *seen += 10;
}

TEST(AfterSignal, ResumesOnceOutsideTheEmissionHoweverOftenTheSenderEmits) {
    auto sender = std::make_unique<Pinger>();
    int seen = 0;
    countPings(sender.get(), &seen); // nobody holds the task: its frame ends with it
    Q_EMIT sender->ping();
    Q_EMIT sender->ping(); // again, before the waiting frame had its turn
    EXPECT_EQ(seen, 0) << "resumed inside the emission";
    spin(30ms);
    EXPECT_EQ(seen, 1);

    // The frame now waits for something else; more of the first signal changes nothing.
    Q_EMIT sender->ping();
    spin(30ms);
    EXPECT_EQ(seen, 1);
    Q_EMIT sender->pong();
    Q_EMIT sender->pong();
    spin(30ms);
    EXPECT_EQ(seen, 11);

    // The frame has ended; the sender lives on and emits.
    Q_EMIT sender->ping();
    Q_EMIT sender->pong();
    spin(30ms);
    EXPECT_EQ(seen, 11);
}

TEST(AfterSignal, ALimitEndsTheWaitAndALateSignalIsIgnored) {
    Pinger sender;
    QElapsedTimer clock;
    clock.start();
    await(async::afterSignal(&sender, &Pinger::ping, 40ms));
    EXPECT_GE(clock.elapsed(), 40);

    // The signal and the limit in the same turn: one resumption.
    int seen = 0;
    [](Pinger* s, int* n) -> QCoro::Task<> {
        co_await async::afterSignal(s, &Pinger::ping, 0ms);
        ++*n;
    }(&sender, &seen);
    Q_EMIT sender.ping();
    spin(30ms);
    EXPECT_EQ(seen, 1);
}

TEST(WithTimeout, ATaskThatEndsAsTheTimeRunsOutAnswersOnce) {
    Pinger sender;
    // The inner task finishes in the same turn as the limit: either outcome is fine,
    // as long as the waiting frame is resumed once and nothing runs after it ended.
    for (const auto limit : {0ms, 1ms, 5ms}) {
        int answers = 0;
        [](Pinger* s, std::chrono::milliseconds l, int* n) -> QCoro::Task<> {
            try {
                co_await async::withTimeout(async::afterSignal(s, &Pinger::ping), l);
            } catch (const VarnoError&) {
            }
            ++*n;
        }(&sender, limit, &answers);
        QTimer::singleShot(limit, &sender, [&sender] { Q_EMIT sender.ping(); });
        spin(40ms);
        EXPECT_EQ(answers, 1) << limit.count() << " ms";
    }
}

} // namespace

#include "async_test.moc"
