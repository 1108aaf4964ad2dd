#pragma once

#include "core/errors.h"
#include "platform/connectivity_monitor.h"
#include "platform/preferences.h"
#include "platform/qt/memory_credential_store.h"
#include "platform/url_launcher.h"

#include <QVariantMap>

#include <map>

// In-memory platform facilities: rendering screens never touches the user's stores.
namespace shots {

using MemoryCredentialStore = ::MemoryCredentialStore;

class MemoryPreferences final : public Preferences {
public:
    QVariantMap values;
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
};

class NoUrlLauncher final : public UrlLauncher {
public:
    bool canOpen(const QUrl&) const override { return false; }
    QCoro::Task<bool> open(QUrl) override { co_return false; }
    QCoro::Task<bool> openFolder(QString) override { co_return false; }
};

class StaticConnectivity final : public ConnectivityMonitor {
public:
    QStringList kinds{QStringLiteral("wifi")};
    QCoro::Task<QStringList> currentKinds() override { co_return kinds; }
};

MemoryCredentialStore& credentials();

// Before the application object: no real service, a data folder of its own, test paths.
void prepareProcess(const QString& dataRoot);

// The in-memory facilities wired into the Platform registry while it lives (the earlier
// ones come back after it).
class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    MemoryPreferences& preferences() { return m_preferences; }

private:
    struct Before {
        CredentialStore* credentials;
        Preferences* preferences;
        UrlLauncher* urlLauncher;
        ConnectivityMonitor* connectivity;
    };
    MemoryPreferences m_preferences;
    NoUrlLauncher m_launcher;
    StaticConnectivity m_connectivity;
    Before m_before{};
};

} // namespace shots
