#pragma once

#include "core/errors.h"
#include "platform/autostart.h"
#include "platform/connectivity_monitor.h"
#include "platform/credential_store.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/process_starter.h"
#include "platform/url_launcher.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

#include <map>

// In-memory credential store; each kind of access can be made to fail.
class FakeCredentialStore final : public CredentialStore {
public:
    std::map<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    // The counters rise before the failure checks, so attempts that are made to fail are still
    // counted.
    int reads = 0, writes = 0, removes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        if (failReads)
            throw VarnoError(VarnoError::Kind::Store, "read failed");
        const auto it = values.find(key);
        // A missing key answers nullopt rather than throwing.
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override {
        ++writes;
        if (failWrites)
            throw VarnoError(VarnoError::Kind::Store, "write failed");
        // Writing an existing key replaces its value.
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        ++removes;
        if (failRemoves)
            throw VarnoError(VarnoError::Kind::Store, "remove failed");
        values.erase(key);
        co_return;
    }
    bool has(const QString& key) const { return values.count(key) != 0; }
};

class FakePreferences final : public Preferences {
public:
    QVariantMap values;
    bool failWrites = false;

    // A missing key gives an invalid QVariant.
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        if (failWrites)
            throw VarnoError(VarnoError::Kind::Store, "preferences write failed");
        values.insert(key, value);
    }
    void remove(const QString& key) override {
        // Removal fails under the same flag as setValue, because both are writes.
        if (failWrites)
            throw VarnoError(VarnoError::Kind::Store, "preferences write failed");
        values.remove(key);
    }
};

class FakeUrlLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool openable = true;
    bool opens = true; // what open() answers

    // canOpen needs both openable and a valid URL. open records every URL, even invalid ones, and
    // answers opens regardless.
    bool canOpen(const QUrl& url) const override { return openable && url.isValid(); }
    QCoro::Task<bool> open(QUrl url) override {
        opened << url;
        co_return opens;
    }
    QStringList openedFolders;
    QCoro::Task<bool> openFolder(QString path) override {
        openedFolders << path;
        // Folder opening is recorded and always succeeds.
        co_return true;
    }
};

// Records every program start and answers with `outcome`.
class FakeProcessStarter final : public ProcessStarter {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    QList<Start> starts;
    // Until a test sets outcome, every run answers FailedToStart. The timeout argument is ignored.
    Outcome outcome{End::FailedToStart, -1};

    QCoro::Task<Outcome> run(QString program, QStringList arguments, std::chrono::milliseconds) override {
        starts << Start{program, arguments};
        co_return outcome;
    }
};

class FakeConnectivityMonitor final : public ConnectivityMonitor {
public:
    QStringList kinds{QStringLiteral("wifi")};
    bool fail = false;

    QCoro::Task<QStringList> currentKinds() override {
        if (fail)
            throw VarnoError(VarnoError::Kind::Connection, "no backend");
        co_return kinds;
    }
    void change(const QStringList& now) {
        kinds = now;
        // kinds is updated before the signal, so a listener calling currentKinds sees the new
        // list.
        Q_EMIT changed(now);
    }
};

// The system's start at log-in; its writes can be made to fail.
class FakeAutostart final : public Autostart {
public:
    bool enabled = false;
    bool failWrites = false;

    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        if (failWrites)
            throw VarnoError(VarnoError::Kind::Store, "the log-in start cannot be written");
        enabled = on;
    }
};

// Installs fakes into the platform registry for the life of a test.
struct FakePlatform {
    FakeCredentialStore credentials;
    FakePreferences preferences;
    FakeConnectivityMonitor connectivity;
    FakeUrlLauncher urlLauncher;
    FakeProcessStarter processStarter;
    // Members are initialized before the constructor body runs, so this copy captures the registry
    // before the body replaces its fields.
    Platform saved = Platform::instance();

    FakePlatform() {
        Platform& p = Platform::instance();
        p.credentials = &credentials;
        p.preferences = &preferences;
        p.connectivity = &connectivity;
        p.urlLauncher = &urlLauncher;
        p.processStarter = &processStarter;
    }
    // The whole registry is assigned back, which also undoes caption and any other field changed
    // during the test.
    ~FakePlatform() { Platform::instance() = saved; }
    void caption(CaptionAppearance* appearance) { Platform::instance().caption = appearance; }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
};
