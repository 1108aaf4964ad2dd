#include "platform/qt/keychain_credential_store.h"

#include "core/async.h"
#include "core/errors.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {
template <typename JobT> std::unique_ptr<JobT> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<JobT>(service);
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw VarnoError(VarnoError::Kind::Store, "credential store: " + job.errorString().toStdString());
}
} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    co_await async::afterSignal(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    job->start();
    co_await async::afterSignal(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> KeychainCredentialStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    co_await async::afterSignal(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}
