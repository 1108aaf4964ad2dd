#pragma once

#include "core/config.h"
#include "platform/installer_runner.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QList>
#include <QProcess>

// Runs a stand-in installer, a shell script, in place of the downloaded file: the script
// gets the downloaded file's path first, then the installer's arguments. Every start is
// recorded. Installed into the platform registry for the life of a test.
class ScriptInstallerRunner final : public InstallerRunner {
public:
    struct Start {
        QString installer;
        QStringList arguments;
        qint64 sizeAtStart;
    };

    explicit ScriptInstallerRunner(QString script)
        : m_script(std::move(script)) {
        m_saved = Platform::instance().installerRunner;
        Platform::instance().installerRunner = this;
    }
    ~ScriptInstallerRunner() override { Platform::instance().installerRunner = m_saved; }
    ScriptInstallerRunner(const ScriptInstallerRunner&) = delete;
    ScriptInstallerRunner& operator=(const ScriptInstallerRunner&) = delete;

    bool installable = true;
    bool startable = true;
    // What the verifier answers: by default a valid signature of the configured publisher.
    InstallerSignature signature{
        true, Config::installerPublisher().organization, Config::installerPublisher().commonName, {}};
    QList<Start> starts;

    bool canInstall() const override { return installable; }
    InstallerSignature signatureOf(const QString&) override { return signature; }
    bool startDetached(const QString& installer, const QStringList& arguments) override {
        starts << Start{installer, arguments, QFileInfo(installer).size()};
        if (!startable)
            return false;
        return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                       QStringList{m_script, installer} + arguments);
    }

private:
    QString m_script;
    InstallerRunner* m_saved = nullptr;
};
