#include "platform/qt/keychain_credential_store.h"

#include "core/errors.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// QtKeychain runs its jobs one at a time through an executor that belongs to the thread
// of the first job, and on Linux libsecret's D-Bus steps and key exchange run on the
// event loop of the job's thread. So every job of the process runs on this one thread:
// the saved session's read at start-up goes on while the main thread builds and paints
// the window. Answers go to `answers`, an object of the main thread that, like the store
// thread, lasts as long as the process. The thread ends with the application; a job
// waiting for an unlock prompt does not hold up the exit, and a call that blocks the
// thread (a slow wallet check) holds it up for 2 s at most.
class KeychainThread {
public:
    static KeychainThread& instance() {
        static KeychainThread* const running = new KeychainThread; // never destroyed
        return *running;
    }
    QObject* context() { return &m_context; }
    QObject* answers() { return &m_answers; }

private:
    KeychainThread() {
        m_thread.setObjectName(QStringLiteral("credential store"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
        qAddPostRoutine([] {
            QThread& thread = instance().m_thread;
            thread.quit();
            thread.wait(QDeadlineTimer(std::chrono::seconds(2)));
        });
    }

    QThread m_thread;
    QObject m_context;
    QObject m_answers;
};

// What a finished job tells, copied out of the job on the store's thread.
struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Makes the job on the store's thread, under the given parent.
using MakeJob = std::function<QKeychain::Job*(QObject* parent)>;

// Runs the job that `make` makes on the store's thread; the caller carries on on the main
// thread with the outcome. The answer is posted to the main thread and resumes the caller
// straight from there: that call comes from the event loop, outside any emission. The
// answer holds only a weak reference to the caller's `Pending`, so a frame that has gone
// is never resumed.
QCoro::Task<Outcome> runJob(MakeJob make) {
    struct Pending {
        std::coroutine_handle<> waiting;
        std::optional<Outcome> outcome;
    };
    struct Answer {
        Pending& pending;
        bool await_ready() const noexcept { return pending.outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { pending.waiting = waiting; }
        Outcome await_resume() { return std::move(*pending.outcome); }
    };

    auto pending = std::make_shared<Pending>();
    KeychainThread& store = KeychainThread::instance();
    QObject* mainThread = store.answers();
    std::weak_ptr<Pending> answer = pending;
    QMetaObject::invokeMethod(
        store.context(),
        [make = std::move(make), answer, mainThread, parent = store.context()] {
            QKeychain::Job* job = make(parent);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job, [answer, mainThread](QKeychain::Job* done) {
                Outcome outcome{done->error(), done->errorString(), {}};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    outcome.text = read->textData();
                QMetaObject::invokeMethod(
                    mainThread,
                    [answer, outcome = std::move(outcome)]() mutable {
                        const std::shared_ptr<Pending> waiting = answer.lock();
                        if (!waiting)
                            return;
                        waiting->outcome = std::move(outcome);
                        if (waiting->waiting)
                            std::exchange(waiting->waiting, nullptr).resume();
                    },
                    Qt::QueuedConnection);
            });
            job->start();
        },
        Qt::QueuedConnection);
    Answer answered{*pending};
    co_return co_await answered;
}

template <typename JobT>
MakeJob jobFor(const QString& service, const QString& key, std::function<void(JobT&)> prepare = {}) {
    return [service, key, prepare = std::move(prepare)](QObject* parent) -> QKeychain::Job* {
        auto* job = new JobT(service, parent);
        job->setKey(key);
        if (prepare)
            prepare(*job);
        return job;
    };
}

[[noreturn]] void fail(const Outcome& outcome) {
    throw VarnoError(VarnoError::Kind::Store, "credential store: " + outcome.errorString.toStdString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service)) {}

// Each job's task is named before it is awaited: GCC 12 can destroy temporaries of a
// co_await expression twice.

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    QCoro::Task<Outcome> reading = runJob(jobFor<QKeychain::ReadPasswordJob>(m_service, key));
    const Outcome outcome = co_await std::move(reading);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value) {
    QCoro::Task<Outcome> writing = runJob(jobFor<QKeychain::WritePasswordJob>(
        m_service, key, [value](QKeychain::WritePasswordJob& job) { job.setTextData(value); }));
    const Outcome outcome = co_await std::move(writing);
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
}

QCoro::Task<> KeychainCredentialStore::remove(QString key) {
    QCoro::Task<Outcome> removing = runJob(jobFor<QKeychain::DeletePasswordJob>(m_service, key));
    const Outcome outcome = co_await std::move(removing);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome);
}
