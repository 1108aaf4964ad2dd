#pragma once

#include "platform/credential_store.h"

#include <map>

// A credential store that lives only as long as the process: for tools that must never
// touch the user's real store (screenshots, benchmarks).
class MemoryCredentialStore final : public CredentialStore {
public:
    std::map<QString, QString> values;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override {
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
};
