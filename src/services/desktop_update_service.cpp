/*
 * Checks the service's public version document for a newer client and installs it. check() fetches
 * the document, compares its version with Config::clientVersion, and returns the download address
 * and optional SHA-256 only when they pass its tests. install() and installLatest() lead to
 * _downloadAndRunWindows(), which tests the address again, downloads with redirects limited by
 * isAllowedRedirect, compares the checksum, checks the publisher's signature and starts the
 * installer detached. Every failure on the way ends in none or false.
 */
#include "services/desktop_update_service.h"

#include "core/config.h"
#include "core/ignored.h"
#include "core/json.h"
#include "core/logging.h"
#include "i18n/languages.h"
#include "platform/installer_runner.h"
#include "platform/platform.h"
#include "services/api_service.h"
#include "services/desktop_locale_service.h"
#include "services/http.h"
#include "services/installer_download.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A thumbprint as Windows shows it ("A1 B2 …") or as certutil writes it ("a1b2…").
QString plainThumbprint(QString text) {
    // Example: "A1 B2:C3" becomes "a1b2c3", so both notations compare equal.
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char(':'));
    return text.toLower();
}

InstallerRunner* runner() {
    // A runner that reports it cannot install counts as no runner, which makes check() offer
    // nothing.
    InstallerRunner* r = Platform::instance().installerRunner;
    return r && r->canInstall() ? r : nullptr;
}

// The text of `key` when it is present and not null.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // Strings come out as they are; any other value, such as the number 2, is written as compact
    // JSON text, "2".
    if (it->is_string())
        return fromStd(it->get<std::string>());
    return fromStd(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The digits of each dot-separated part, without leading zeros ("" reads as 0), so
// that numbers of any length compare without overflow.
QStringList versionNumbers(const QString& version) {
    // Example: "v1.02.3-beta" splits into "v1", "02", "3-beta" and gives "1", "2", "3"; "1.0"
    // gives "1" and "".
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    QStringList numbers;
    for (QString part : version.split(QLatin1Char('.'))) {
        part.remove(nonDigits);
        while (part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
        numbers << part;
    }
    return numbers;
}

int compareNumbers(const QString& a, const QString& b) {
    // With leading zeros gone, the longer digit string is the larger number, so "10" beats "9";
    // equal lengths compare as text, which for digits is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The local stand-in service runs on plain http at a loopback origin, which the
// configuration allows only for loopback hosts. An http address counts as that origin
// only when scheme, host and port all match it.
bool isServiceLoopbackOrigin(const QUrl& url) {
    const QUrl origin(Config::serviceOrigin());
    return origin.scheme() == QStringLiteral("http") && url.scheme().toLower() == QStringLiteral("http") &&
           url.host().toLower() == Config::serviceHost() && url.port() == origin.port();
}

// Redirects during the download may go to any https host; plain http is allowed only for the
// service's loopback origin.
bool isAllowedRedirect(const QUrl& target) {
    return target.scheme().toLower() == QStringLiteral("https") || isServiceLoopbackOrigin(target);
}

bool isSha256Hex(const QString& text) {
    // Only lower-case hex passes, which is why check() lower-cases the digest before testing it.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

QCoro::Task<std::optional<DesktopUpdateInfo>> DesktopUpdateService::check() {
    // Leftovers of earlier downloads are removed at every check, even where no installer can run.
    InstallerDownload::removeLeftovers();
    // Nothing to offer where there is no installer to run.
    if (!runner())
        co_return std::nullopt;
    // Sent without the token: the document is public.
    const QUrl url = Config::serviceUrl(QString::fromLatin1(versionPath));
    const Headers headers = ApiService::_baseHeaders();
    HttpResponse response;
    try {
        auto request = http::send(QByteArrayLiteral("GET"), url, headers, std::nullopt, checkTimeout);
        response = co_await std::move(request);
    } catch (...) {
        logIgnored(lcUpdate, "the version check");
        co_return std::nullopt;
    }
    // A status other than 200, or a body http::jsonObject cannot read, means no update rather than
    // an error.
    if (response.status != 200)
        co_return std::nullopt;
    const std::optional<Json> document = http::jsonObject(response);
    if (!document)
        co_return std::nullopt;

    // A present "windowsVersion", even an empty one, wins over "version".
    std::optional<QString> version = textOf(*document, "windowsVersion");
    if (!version)
        version = textOf(*document, "version");
    // A missing or blank version, or one not newer than the running client, ends the check with
    // none.
    const QString latest = version.value_or(QString()).trimmed();
    if (latest.isEmpty() || !_isNewer(latest))
        co_return std::nullopt;

    // Without a "windows" entry, the address is the service origin plus installerPath; either way
    // it must pass isAllowedDownloadUrl.
    const QString windows =
        textOf(*document, "windows").value_or(Config::serviceOrigin() + QString::fromLatin1(installerPath));
    if (!isAllowedDownloadUrl(windows))
        co_return std::nullopt;

    // The digest stays none when the document has no "windowsSha256"; the download is then checked
    // by its signature alone.
    DesktopUpdateInfo info{latest, QString::fromLatin1(Config::clientVersion), windows, std::nullopt};
    if (const std::optional<QString> sha = textOf(*document, "windowsSha256")) {
        const QString digest = sha->trimmed().toLower();
        // A checksum that cannot be checked is no checksum to trust: no update.
        if (!isSha256Hex(digest))
            co_return std::nullopt;
        info.windowsSha256 = digest;
    }
    co_return info;
}

bool DesktopUpdateService::_isNewer(const QString& latest, const QString& current) {
    // A missing part reads as an empty string, that is zero, so "1.2" and "1.2.0" are equal and
    // "1.2.1" is newer than "1.2".
    const QStringList ours = versionNumbers(current);
    const QStringList theirs = versionNumbers(latest);
    for (qsizetype i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const int order = compareNumbers(theirs.value(i), ours.value(i));
        if (order != 0)
            return order > 0;
    }
    return false;
}

bool DesktopUpdateService::isAllowedDownloadUrl(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    if (parsed.scheme().toLower() != QStringLiteral("https") && !isServiceLoopbackOrigin(parsed))
        return false;
    const QString host = parsed.host().toLower();
    const QString serviceHost = Config::serviceHost();
    if (host != serviceHost && host != QStringLiteral("www.") + serviceHost &&
        host != QString::fromLatin1(Config::stagingServiceHost))
        return false;
    // Only the lower-cased path is matched, so the query and letter case do not matter; it must
    // end in one of the two installer file names.
    const QString path = parsed.path().toLower();
    return path.endsWith(QStringLiteral("/downloads/varno-windows-setup.exe")) ||
           path.endsWith(QStringLiteral("/downloads/varno-macos.dmg"));
}

QCoro::Task<bool> DesktopUpdateService::install(DesktopUpdateInfo info, Progress progress) {
    // Info that did not come from check() is held to the same address test here.
    if (!isAllowedDownloadUrl(info.windows))
        co_return false;
    auto run = _downloadAndRunWindows(info.windows, info.windowsSha256, std::move(progress));
    co_return co_await std::move(run);
}

QCoro::Task<bool> DesktopUpdateService::installLatest(Progress progress) {
    const std::optional<DesktopUpdateInfo> info = co_await check();
    if (!info)
        co_return false;
    auto run = install(*info, std::move(progress));
    co_return co_await std::move(run);
}

QCoro::Task<bool> DesktopUpdateService::_downloadAndRunWindows(QString url, std::optional<QString> sha256,
                                                               Progress progress) {
    InstallerRunner* installer = runner();
    // The address is checked again here, before anything is requested from it.
    if (!installer || !isAllowedDownloadUrl(url))
        co_return false;

    // The size limits, both timeouts and the redirect test go to InstallerDownload; a fetch()
    // result of none ends the install.
    InstallerDownload download(
        {maxInstallerBytes, minInstallerBytes, downloadBeginTimeout, downloadIdleTimeout}, isAllowedRedirect,
        std::move(progress));
    const QUrl address(url, QUrl::TolerantMode);
    const QString fileName = QString::fromLatin1(installerFileName);
    auto fetching = download.fetch(address, fileName);
    const std::optional<InstallerDownload::File> file = co_await std::move(fetching);
    if (!file)
        co_return false;
    // An exact text comparison against the lower-case digest kept by check().
    if (sha256 && file->sha256 != *sha256) {
        qCDebug(lcUpdate) << "installer checksum mismatch";
        co_return false;
    }
    if (!isTrustedInstaller(installer->signatureOf(file->path))) {
        qCDebug(lcUpdate) << "installer signature refused";
        co_return false;
    }
    if (!installer->startDetached(file->path, _windowsInstallerArgs())) {
        qCDebug(lcUpdate) << "installer could not be started";
        co_return false;
    }
    // The installer runs from its folder; it is left in place for it.
    download.keep();
    co_return true;
}

bool DesktopUpdateService::isTrustedInstaller(const InstallerSignature& signature,
                                              const Config::InstallerPublisher& publisher) {
    // A valid signature passes by subject, when both organization and common name are configured
    // and equal, or else by matching a thumbprint pinned in the configuration.
    if (!signature.valid)
        return false;
    const bool subject = !publisher.organization.isEmpty() && !publisher.commonName.isEmpty() &&
                         signature.organization == publisher.organization &&
                         signature.commonName == publisher.commonName;
    if (subject)
        return true;
    const QString thumbprint = plainThumbprint(signature.thumbprint);
    // An empty thumbprint never matches, not even an empty pinned entry.
    if (thumbprint.isEmpty())
        return false;
    for (const QString& pinned : publisher.thumbprints)
        if (plainThumbprint(pinned) == thumbprint)
            return true;
    return false;
}

QStringList DesktopUpdateService::_windowsInstallerArgs() {
    // These four switches are always passed; "/LANG=" follows only for a known language other than
    // the fallback, using the installer's own name for it.
    QStringList args{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                     QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/SUPPRESSMSGBOXES")};
    // The installer starts in English by itself.
    const Language* language = Languages::find(DesktopLocaleService::current());
    if (language && language->code != Languages::fallback().code)
        args << QStringLiteral("/LANG=") + language->installerName;
    return args;
}
