#pragma once

#include "platform/credential_store.h"

// QtKeychain: Secret Service on Linux, Credential Manager on Windows. Its jobs run on a
// thread of their own; callers carry on on the main thread.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Varno"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
