#pragma once

#include "core/config.h"
#include "core/durations.h"
#include "platform/installer_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// A newer desktop version that the service offers.
struct DesktopUpdateInfo {
    QString latest;
    QString current;
    // The installer address, already allowed by isAllowedDownloadUrl.
    QString windows;
    // The installer's SHA-256 in lower-case hex, when the version document names one.
    std::optional<QString> windowsSha256;
};

// The version check against the service's download area, and the download and silent
// start of the Windows installer. Stateless: one run at a time is the caller's business.
class DesktopUpdateService {
public:
    DesktopUpdateService() = delete;

    // Whole percent of the installer received, reported when it changes and the length
    // is known.
    using Progress = std::function<void(int percent)>;

    static constexpr Duration checkTimeout = durations::updateCheck;
    static constexpr Duration downloadBeginTimeout = durations::installerFirstByte;
    static constexpr Duration downloadIdleTimeout = durations::installerPause;
    static constexpr qint64 maxInstallerBytes = 83886080; // 80 MiB
    static constexpr qint64 minInstallerBytes = 1024;
    static constexpr const char* versionPath = "/downloads/desktop-version.json";
    static constexpr const char* installerPath = "/downloads/varno-windows-setup.exe";
    static constexpr const char* installerFileName = "varno-windows-setup.exe";

    // None when there is no allowed newer version, when this system cannot install
    // one, or when anything failed. Installer folders of earlier runs are removed first.
    static QCoro::Task<std::optional<DesktopUpdateInfo>> check();
    static bool isAllowedDownloadUrl(const QString& url);
    // `ours` is this client's version unless a caller names another.
    static bool _isNewer(const QString& latest, const QString& ours = QString::fromLatin1(Config::clientVersion));

    // True once the installer was started.
    static QCoro::Task<bool> install(DesktopUpdateInfo info, Progress progress = {});
    static QCoro::Task<bool> installLatest(Progress progress = {});
    static QCoro::Task<bool> _downloadAndRunWindows(QString url, std::optional<QString> sha256 = {},
                                                    Progress progress = {});
    static QStringList _windowsInstallerArgs();
    // Downloaded code runs only when the system vouches for its signature and the signing
    // certificate is the publisher's: its subject's organisation and common name both
    // exactly as configured, or its thumbprint one of the configured ones.
    static bool
    isTrustedInstaller(const InstallerSignature& signature,
                       const Config::InstallerPublisher& publisher = Config::installerPublisher());
};
