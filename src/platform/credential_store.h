#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The operating system's protected per-user credential store: texts by key.
// Every operation throws VarnoError(Store) when the store itself fails.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // None when nothing is stored under `key`.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a key that holds nothing is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};
