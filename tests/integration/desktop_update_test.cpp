// The version check and the installer download over real HTTP on loopback, with a
// stand-in installer script started by the test's installer runner.

#include "core/config.h"
#include "services/desktop_locale_service.h"
#include "services/desktop_update_service.h"
#include "services/installer_download.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/script_installer_runner.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr QFileDevice::Permissions othersMask = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

// Answers every request with a fixed head, then streams `bodyBytes` bytes (-1: without
// end) as fast as the client takes them, and closes unless told to hold the connection.
class RawHttpServer : public QObject {
public:
    // Written before the body once the first request head is complete; tests set it before any
    // client connects.
    QByteArray head;
    // Body length to stream after the head: -1 streams without end, and 0 sends nothing.
    qint64 bodyBytes = 0;
    // When true the connection stays open after the body, so only the client can close it.
    bool hold = false;
    // Body bytes queued so far, over all connections; tests compare it with the limit or with the
    // part they expect.
    qint64 sent = 0;
    // Set when a connection closes from either side; tests wait on it to see that the client let
    // go.
    bool clientClosed = false;

    RawHttpServer() {
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            // The socket is the context object, so these handlers go away with the socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Bytes are gathered until the blank line that ends the head, since a request may
                // arrive in pieces.
                m_request += socket->readAll();
                // m_answered belongs to the whole server, so only the first complete head gets an
                // answer; later requests, even on new connections, are read and left unanswered.
                if (m_answered || !m_request.contains("\r\n\r\n"))
                    return;
                m_answered = true;
                socket->write(head);
                pump(socket);
            });
            // Each time queued data drains, the queue is topped up again, so the body flows at the
            // pace the client reads.
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { clientClosed = true; });
        });
    }
    QString url(const char* path) const {
        // With an empty path this yields the bare origin, which the tests hand to serveFrom.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    // Keeps at most about 1 MiB queued in the socket and writes the body in chunks of 64 KiB.
    void pump(QTcpSocket* socket) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Example: with bodyBytes 5000 one chunk of min(65536, 5000) = 5000 bytes is written, sent
        // reaches bodyBytes and the loop ends; with -1, chunks are written until the queue reaches
        // 1 << 20 bytes.
        while (socket->bytesToWrite() < (1 << 20) && (bodyBytes < 0 || sent < bodyBytes)) {
            const qint64 n = bodyBytes < 0 ? 65536 : std::min<qint64>(65536, bodyBytes - sent);
            socket->write(QByteArray(int(n), 'x'));
            sent += n;
        }
        // A finished body closes the connection unless hold is set; an endless body never reaches
        // this branch.
        if (bodyBytes >= 0 && sent >= bodyBytes && !hold)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Request bytes from every connection, appended together.
    QByteArray m_request;
    // Once set, readyRead starts nothing more; only bytesWritten keeps pumping the body.
    bool m_answered = false;
};

class DesktopUpdateTest : public ::testing::Test {
protected:
    // Order matters: tmp must exist before TMPDIR points to it, and the script must be written
    // before the runner is given its path.
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(QDir().mkpath(tempDir()));
        // Downloads then make their folders under this test's tmp, which tempEntries() inspects
        // for leftovers.
        m_tmpdir = std::make_unique<EnvOverride>("TMPDIR", tempDir());
        // Points the service's origin at the loopback server, so both the check and the download
        // reach it.
        m_origin = std::make_unique<ServiceOriginOverride>(m_server.origin());
        QFile script(m_work.filePath(QStringLiteral("installer.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Records what the installer saw: its size, its folder's mode, its arguments.
        script.write(
            QStringLiteral("f=\"$1\"; shift\n"
                           "{ wc -c < \"$f\"; stat -c %a \"$(dirname \"$f\")\"; "
                           "for a in \"$@\"; do echo \"$a\"; done; } > '%1.part' && mv '%1.part' '%1'\n")
                .arg(ranPath())
                .toUtf8());
        // The script writes its record to a .part file and renames it at the end, so ran(), which
        // waits only for the file to exist, never reads a half-written record.
        script.close();
        // The runner passes the installer path first and the installer arguments after it, which
        // the script's shift separates.
        m_runner = std::make_unique<ScriptInstallerRunner>(script.fileName());
        // English is set for every test so the installer arguments are predictable; one test
        // switches to French to see /LANG change.
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
    }

    QString tempDir() const { return m_work.filePath(QStringLiteral("tmp")); }
    QString ranPath() const { return m_work.filePath(QStringLiteral("ran.txt")); }
    // The default installer address, which the first test expects as the fallback when the
    // document names none.
    QString installerUrl() const {
        return m_server.origin() + QStringLiteral("/downloads/varno-windows-setup.exe");
    }
    // Hidden entries are included, so a dot-named leftover also fails the emptiness checks.
    QStringList tempEntries() const {
        return QDir(tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    void serveDocument(const Json& document) {
        m_server.on("GET", "/downloads/desktop-version.json", TestHttpServer::Response::json(200, document));
    }
    void serveInstaller(const QByteArray& body) {
        m_server.on("GET", "/downloads/varno-windows-setup.exe",
                    TestHttpServer::Response::raw(200, "application/octet-stream", body));
    }
    // Filled with 'i', so changing one byte gives a different checksum.
    static QByteArray installerOf(qint64 size) { return QByteArray(size, 'i'); }
    // Lower-case hex, the form the tests put into the version document.
    static std::string sha256Of(const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    }

    // Calls the download-and-run step directly with any address, skipping the version check, so
    // address, size, signature and redirect rules can be tried alone.
    bool download(const QString& url) { return await(DesktopUpdateService::_downloadAndRunWindows(url)); }

    // The stand-in installer's record, once it has run; taken, so that the next run
    // writes a new one.
    QStringList ran() {
        // Gives an empty list when no record appears within waitUntil's wait; callers test that
        // with isEmpty.
        if (!waitUntil([&] { return QFile::exists(ranPath()); }))
            return {};
        QFile file(ranPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // trimmed() drops the final newline, so the list has no empty last entry.
        const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
        file.remove();
        return lines;
    }
    void serveFrom(const QString& origin) {
        m_origin.reset(); // restores the earlier value before the next one is saved
        m_origin = std::make_unique<ServiceOriginOverride>(origin);
    }

    // Tests fill its credential store to check that no token leaves in a request.
    FakePlatform m_platform;
    TestHttpServer m_server;
    // Destruction runs in reverse order, so on teardown the runner and overrides go first, then
    // this folder, then the server.
    QTemporaryDir m_work;
    std::unique_ptr<EnvOverride> m_tmpdir;
    std::unique_ptr<ServiceOriginOverride> m_origin;
    std::unique_ptr<ScriptInstallerRunner> m_runner;
};

TEST_F(DesktopUpdateTest, CheckReadsTheVersionDocument) {
    const std::string origin = m_server.origin().toStdString();
    const std::string fallback = origin + "/downloads/varno-windows-setup.exe";
    // An empty offer means check() must report no update.
    struct Case {
        const char* name;
        Json document;
        std::optional<std::pair<std::string, std::string>> offer; // latest, windows
    };
    // Example: "windowsVersion first" carries both fields and expects 1.0.30, so windowsVersion
    // wins; a null one falls back to version with its whitespace trimmed, while an empty string is
    // kept and yields no offer.
    const std::vector<Case> cases{
        {"windowsVersion first",
         {{"version", "9.0.0"}, {"windowsVersion", "1.0.30"}},
         std::pair{std::string("1.0.30"), fallback}},
        {"version alone", {{"version", "2.0.0"}}, std::pair{std::string("2.0.0"), fallback}},
        {"null windowsVersion falls back",
         {{"windowsVersion", nullptr}, {"version", " 2.0.0\n"}},
         std::pair{std::string("2.0.0"), fallback}},
        {"empty windowsVersion does not", {{"windowsVersion", ""}, {"version", "2.0.0"}}, std::nullopt},
        {"a number is text", {{"windowsVersion", 1.1}}, std::pair{std::string("1.1"), fallback}},
        {"same version", {{"windowsVersion", std::string(Config::clientVersion)}}, std::nullopt},
        {"older version", {{"windowsVersion", "1.0.9"}}, std::nullopt},
        {"no version", {{"windows", fallback}}, std::nullopt},
        {"the disk image",
         {{"windowsVersion", "1.1"}, {"windows", origin + "/downloads/varno-macos.dmg"}},
         std::pair{std::string("1.1"), origin + "/downloads/varno-macos.dmg"}},
        {"staging host",
         {{"windowsVersion", "1.1"},
          {"windows", "https://staging.varno.app/downloads/varno-windows-setup.exe"}},
         std::pair{std::string("1.1"),
                   std::string("https://staging.varno.app/downloads/varno-windows-setup.exe")}},
        {"other host",
         {{"windowsVersion", "1.1"}, {"windows", "https://evil.test/downloads/varno-windows-setup.exe"}},
         std::nullopt},
        {"other file name",
         {{"windowsVersion", "1.1"}, {"windows", origin + "/downloads/setup.exe"}},
         std::nullopt},
        {"checksum that is no SHA-256", {{"windowsVersion", "1.1"}, {"windowsSha256", "abc"}}, std::nullopt},
    };
    // Each case replaces the served document on the same server, so the cases run in order against
    // one origin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveDocument(c.document);
        const std::optional<DesktopUpdateInfo> info = await(DesktopUpdateService::check());
        // ASSERT stops at the first case whose presence differs, before any field is read through
        // an empty optional.
        ASSERT_EQ(info.has_value(), c.offer.has_value());
        if (info) {
            EXPECT_EQ(info->latest, fromStd(c.offer->first));
            // current echoes the client's own version in every case, whatever the document says.
            EXPECT_EQ(info->current, QString::fromLatin1(Config::clientVersion));
            EXPECT_EQ(info->windows, fromStd(c.offer->second));
        }
    }
}

TEST_F(DesktopUpdateTest, CheckGivesNoneForUnusableAnswersAndSendsNoCredentials) {
    // A stored token that must never appear in the version request.
    m_platform.credentials.values["jwt_token"] = QStringLiteral("secret-token");
    const char* path = "/downloads/desktop-version.json";
    const std::vector<std::pair<const char*, TestHttpServer::Response>> answers{
        {"not 200", TestHttpServer::Response::json(404, Json{{"windowsVersion", "2.0"}})},
        {"not JSON", TestHttpServer::Response::raw(200, "application/json", "{windowsVersion: 2")},
        {"not an object", TestHttpServer::Response::json(200, Json::array({"2.0"}))},
    };
    // Each answer replaces the previous one at the same path, and none of them may yield an
    // update.
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        m_server.on("GET", path, answer);
        EXPECT_FALSE(await(DesktopUpdateService::check()));
    }
    // A 64-character upper-case checksum is accepted and reported in lower case.
    serveDocument({{"windowsVersion", "2.0"}, {"windowsSha256", std::string(64, 'A')}});
    const std::optional<DesktopUpdateInfo> info = await(DesktopUpdateService::check());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->windowsSha256, QString(64, QLatin1Char('a')));
    // Covers every request made to the path so far, the failed answers included.
    for (const TestHttpServer::Request& request : m_server.requestsTo(path)) {
        EXPECT_FALSE(request.header("Authorization"));
        EXPECT_FALSE(request.header("Cookie"));
    }

    QTcpServer closed; // a port that was free a moment ago
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    // Nothing listens on the port any more, so the check meets a refused connection and must
    // report no update.
    closed.close();
    serveFrom(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_FALSE(await(DesktopUpdateService::check()));
}

TEST_F(DesktopUpdateTest, NothingIsOfferedOrFetchedWhereNothingCanBeInstalled) {
    // The runner reports that no installer can run on this machine.
    m_runner->installable = false;
    serveDocument({{"windowsVersion", "2.0"}});
    serveInstaller(installerOf(4096));
    EXPECT_FALSE(await(DesktopUpdateService::check()));
    EXPECT_FALSE(await(DesktopUpdateService::installLatest()));
    // No request at all means the check stopped before fetching even the version document.
    EXPECT_EQ(m_server.requests().size(), 0);
}

TEST_F(DesktopUpdateTest, InstallLatestStartsTheCompleteInstallerFromAPrivateFolder) {
    // French must reach the installer as /LANG=french.
    await(DesktopLocaleService::setLanguage(QStringLiteral("fr")));
    m_platform.credentials.values["jwt_token"] = QStringLiteral("secret-token");
    const QByteArray installer = installerOf(300000);
    serveDocument({{"windowsVersion", "1.0.28"}, {"windowsSha256", sha256Of(installer)}});
    serveInstaller(installer);
    QList<int> progress;

    // The callback records every reported percentage in order.
    ASSERT_TRUE(await(DesktopUpdateService::installLatest([&](int percent) { progress << percent; })));

    ASSERT_EQ(m_runner->starts.size(), 1);
    const ScriptInstallerRunner::Start& start = m_runner->starts[0];
    const QStringList expected{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                               QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/SUPPRESSMSGBOXES"),
                               QStringLiteral("/LANG=french")};
    EXPECT_EQ(start.arguments, expected);
    // The whole file was on disk when the runner started it.
    EXPECT_EQ(start.sizeAtStart, installer.size());
    const QFileInfo file(start.installer);
    EXPECT_EQ(file.fileName(), QStringLiteral("varno-windows-setup.exe"));
    // canonicalPath resolves links in the tmp path, so the prefix test compares resolved paths.
    EXPECT_TRUE(
        file.absolutePath().startsWith(QDir(tempDir()).canonicalPath() + QStringLiteral("/varno-update-")));
    // No group or other bits on the folder or the installer; the script's record gives the
    // folder's mode as 700.
    EXPECT_EQ(QFile::permissions(file.absolutePath()) & othersMask, 0);
    EXPECT_EQ(file.permissions() & othersMask, 0);
    // The record holds the size, the folder mode, then each argument, one per line.
    EXPECT_EQ(ran(), (QStringList{QStringLiteral("300000"), QStringLiteral("700")} + expected));

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // Percentages never go down, and the last one is 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (const TestHttpServer::Request& request : m_server.requests()) {
        EXPECT_FALSE(request.header("Authorization"));
        EXPECT_FALSE(request.header("Cookie"));
    }

    // Each download gets a folder of its own.
    ASSERT_TRUE(download(installerUrl()));
    // The record of this second run is consumed by ran(), and its folder must differ from the
    // first one's.
    ASSERT_EQ(m_runner->starts.size(), 2);
    EXPECT_FALSE(ran().isEmpty());
    EXPECT_NE(QFileInfo(m_runner->starts[1].installer).absolutePath(), file.absolutePath());
}

TEST_F(DesktopUpdateTest, InstallerSizeLimits) {
    struct Case {
        qint64 size;
        bool started;
    };
    // 1023 is refused and 1024 started, so 1024 is the smallest size accepted; the largest allowed
    // size is also started.
    const Case cases[] = {{1023, false}, {1024, true}, {DesktopUpdateService::maxInstallerBytes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Cleared so that each case counts only its own start.
        m_runner->starts.clear();
        serveInstaller(installerOf(c.size));
        EXPECT_EQ(download(installerUrl()), c.started);
        ASSERT_EQ(m_runner->starts.size(), c.started ? 1 : 0);
        if (c.started) {
            EXPECT_EQ(m_runner->starts[0].sizeAtStart, c.size);
            // The script's first line is the byte count it found on disk.
            EXPECT_EQ(ran().value(0), QString::number(c.size));
        }
    }
}

TEST_F(DesktopUpdateTest, OversizedAnswersAreCutOffWhileTheyArrive) {
    // Declared too large: refused on the head, the body never waited for.
    RawHttpServer declared;
    // A declared length above the limit while hold keeps the body from arriving, so only refusing
    // on the head can end the download.
    declared.head = "HTTP/1.1 200 OK\r\nContent-Length: 83886081\r\n\r\n";
    declared.hold = true;
    serveFrom(declared.url(""));
    EXPECT_FALSE(download(declared.url("/downloads/varno-windows-setup.exe")));
    // hold stops the server from closing, so a closed connection shows the client dropped it.
    EXPECT_TRUE(waitUntil([&] { return declared.clientClosed; }));

    // No length and no end: aborted once past the limit.
    RawHttpServer endless;
    endless.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // No length and no end, so the limit can only be kept by counting bytes as they arrive.
    endless.bodyBytes = -1;
    serveFrom(endless.url(""));
    EXPECT_FALSE(download(endless.url("/downloads/varno-windows-setup.exe")));
    EXPECT_TRUE(waitUntil([&] { return endless.clientClosed; }));
    // More than the limit was sent, so the body was read until it passed the limit, not refused up
    // front.
    EXPECT_GT(endless.sent, DesktopUpdateService::maxInstallerBytes);

    // Cut short of its declared length.
    RawHttpServer interrupted;
    interrupted.head = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    // Half the declared body arrives and the server closes, since hold is false; a short body must
    // not count as complete.
    interrupted.bodyBytes = 5000;
    serveFrom(interrupted.url(""));
    EXPECT_FALSE(download(interrupted.url("/downloads/varno-windows-setup.exe")));

    EXPECT_TRUE(m_runner->starts.isEmpty());
    // Refused downloads leave no folder behind; the message lists whatever remains.
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(DesktopUpdateTest, OnlyAnInstallerSignedByThePublisherIsStarted) {
    // Subject names come from the configured publisher, so the cases hold whatever its values are.
    const Config::InstallerPublisher publisher = Config::installerPublisher();
    const QString o = publisher.organization;
    const QString cn = publisher.commonName;
    // Only a valid signature whose organisation and common name both equal the publisher's, with
    // exact case and spacing, leads to a start.
    const struct {
        const char* name;
        InstallerSignature signature;
        bool started;
    } cases[] = {
        {"valid, the publisher's subject", {true, o, cn, QStringLiteral("00ff")}, true},
        {"unsigned or broken", {false, {}, {}, {}}, false},
        {"broken, the publisher's subject", {false, o, cn, {}}, false},
        {"valid, another signer",
         {true, QStringLiteral("Someone Else Ltd"), QStringLiteral("Someone Else Ltd"), {}},
         false},
        {"valid, no subject", {true, {}, {}, {}}, false},
        // A certificate any trusted authority issues to someone who calls himself so.
        {"valid, the publisher's common name only", {true, QStringLiteral("Mallory Ltd"), cn, {}}, false},
        {"valid, the publisher's organisation only", {true, o, QStringLiteral("Mallory"), {}}, false},
        {"valid, a look-alike name", {true, o + QLatin1Char(' '), cn, {}}, false},
        {"valid, other case", {true, o.toUpper(), cn.toUpper(), {}}, false},
    };
    // One installer body serves all cases; only the reported signature changes.
    serveInstaller(installerOf(4096));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_runner->starts.clear();
        m_runner->signature = c.signature;
        EXPECT_EQ(download(installerUrl()), c.started);
        EXPECT_EQ(m_runner->starts.size(), c.started ? 1 : 0);
    }
}

TEST_F(DesktopUpdateTest, APinnedCertificateIsTrustedWhateverItsSubjectSays) {
    // The pinned list below holds these same digits spaced and in capitals, so the trusted cases
    // rely on a comparison that ignores spacing and case.
    const QString pinned = QStringLiteral("3a5e1c9b0d7f24681357ace0bdf1234567890abc");
    const Config::InstallerPublisher publisher{
        QStringLiteral("Varno"),
        QStringLiteral("Varno"),
        {QStringLiteral("0000000000000000000000000000000000000001"),
         QStringLiteral("3A 5E 1C 9B 0D 7F 24 68 13 57 AC E0 BD F1 23 45 67 89 0A BC")}};
    // A pin match needs a valid signature and the whole thumbprint, and subject names stop
    // mattering once it matches.
    const struct {
        const char* name;
        InstallerSignature signature;
        bool trusted;
    } cases[] = {
        {"valid, pinned, another subject",
         {true, QStringLiteral("Varno SAS"), QStringLiteral("Varno Desktop"), pinned},
         true},
        {"valid, pinned, upper case", {true, {}, {}, pinned.toUpper()}, true},
        {"broken, pinned", {false, {}, {}, pinned}, false},
        {"valid, another certificate",
         {true, QStringLiteral("Varno SAS"), QStringLiteral("Varno Desktop"),
          QStringLiteral("3a5e1c9b0d7f24681357ace0bdf1234567890abd")},
         false},
        {"valid, a prefix of a pinned one", {true, {}, {}, pinned.left(20)}, false},
        {"valid, no thumbprint", {true, QStringLiteral("Varno SAS"), {}, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // isTrustedInstaller is called directly, with no download.
        EXPECT_EQ(DesktopUpdateService::isTrustedInstaller(c.signature, publisher), c.trusted);
    }
    // No publisher configured, no subject matches: an empty name never stands for one.
    EXPECT_FALSE(DesktopUpdateService::isTrustedInstaller({true, {}, {}, pinned}, {{}, {}, {}}));
}

TEST_F(DesktopUpdateTest, AStalledBodyFailsInsteadOfWaitingForever) {
    // Pins the real idle timeout; the download below uses 300 ms instead, so the test ends
    // quickly.
    EXPECT_EQ(DesktopUpdateService::downloadIdleTimeout, std::chrono::seconds(30));
    RawHttpServer stalled;
    stalled.head = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    stalled.bodyBytes = 5000;
    stalled.hold = true; // half the body, then silence with the connection open
    // Built by hand with 5 s for the answer to begin and 300 ms of allowed silence, the same field
    // order as the limits in the last test.
    InstallerDownload download({DesktopUpdateService::maxInstallerBytes, 1024, std::chrono::seconds(5),
                                std::chrono::milliseconds(300)},
                               [](const QUrl&) { return false; });
    const std::optional<InstallerDownload::File> file =
        await(download.fetch(QUrl(stalled.url("/downloads/varno-windows-setup.exe")), QStringLiteral("setup.exe")));
    EXPECT_FALSE(file.has_value());
    // Exactly the 5000 bytes the server chose to send arrived, so the failure came from silence
    // and not a broken body.
    EXPECT_EQ(stalled.sent, 5000);
    // hold keeps the server from closing, so the closed connection shows the client gave up.
    EXPECT_TRUE(waitUntil([&] { return stalled.clientClosed; }));
}

TEST_F(DesktopUpdateTest, TheNextCheckRemovesInstallerFoldersOfEarlierRuns) {
    // This run's own download, kept for its installer.
    serveInstaller(installerOf(4096));
    // This download's folder must survive the cleanup the check runs later.
    ASSERT_TRUE(download(installerUrl()));
    ASSERT_EQ(m_runner->starts.size(), 1);
    const QString ownFolder = QFileInfo(m_runner->starts[0].installer).absolutePath();

    const QDir temp(tempDir());
    // A leftover of an earlier run, with a subfolder and an installer inside, must be removed
    // whole.
    ASSERT_TRUE(temp.mkpath(QStringLiteral("varno-update-Ab12Cd/sub")));
    QFile leftover(temp.filePath(QStringLiteral("varno-update-Ab12Cd/varno-windows-setup.exe")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // A link named like a leftover leads elsewhere: neither it nor its target is followed.
    QTemporaryDir elsewhere;
    QFile precious(elsewhere.filePath(QStringLiteral("precious.txt")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // The link's name carries the same varno-update- prefix as a real leftover.
    ASSERT_TRUE(QFile::link(elsewhere.path(), temp.filePath(QStringLiteral("varno-update-link"))));
    // Folders without the prefix are left alone.
    ASSERT_TRUE(temp.mkpath(QStringLiteral("unrelated")));

    // The result is ignored; the check runs only for the cleanup it starts.
    await(DesktopUpdateService::check());
    EXPECT_FALSE(temp.exists(QStringLiteral("varno-update-Ab12Cd")));
    EXPECT_TRUE(QFileInfo(ownFolder).isDir());
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("precious.txt"))));
    EXPECT_TRUE(temp.exists(QStringLiteral("unrelated")));
}

TEST_F(DesktopUpdateTest, RefusedDownloadsStartNothingAndLeaveNothing) {
    // A second loopback server on another port stands for a foreign host; its request count shows
    // whether anything reached it.
    TestHttpServer elsewhere;
    elsewhere.on("GET", "/downloads/varno-windows-setup.exe",
                 TestHttpServer::Response::raw(200, "application/octet-stream", installerOf(4096)));
    m_server.on("GET", "/downloads/varno-windows-setup.exe",
                TestHttpServer::Response::raw(404, "text/plain", "no"));
    EXPECT_FALSE(download(installerUrl()));

    // A redirect to plain http elsewhere is not followed.
    m_server.on(
        "GET", "/downloads/varno-windows-setup.exe",
        TestHttpServer::Response::raw(302, "text/plain", "")
            .withHeader(
                "Location",
                (elsewhere.origin() + QStringLiteral("/downloads/varno-windows-setup.exe")).toUtf8()));
    EXPECT_FALSE(download(installerUrl()));
    // Zero requests show the redirect was not followed.
    EXPECT_EQ(elsewhere.requests().size(), 0);

    // An address outside the allowed ones is never requested.
    EXPECT_FALSE(download(elsewhere.origin() + QStringLiteral("/downloads/varno-windows-setup.exe")));
    EXPECT_FALSE(download(QStringLiteral("https://evil.test/downloads/varno-windows-setup.exe")));
    // The allowed-address rule applies before any request, as elsewhere still saw none.
    EXPECT_EQ(elsewhere.requests().size(), 0);

    EXPECT_TRUE(m_runner->starts.isEmpty());
    EXPECT_TRUE(tempEntries().isEmpty());

    // A redirect within the service's own origin is followed.
    m_server.on("GET", "/mirror/varno-windows-setup.exe",
                TestHttpServer::Response::raw(200, "application/octet-stream", installerOf(4096)));
    m_server.on(
        "GET", "/downloads/varno-windows-setup.exe",
        TestHttpServer::Response::raw(302, "text/plain", "")
            .withHeader("Location",
                        (m_server.origin() + QStringLiteral("/mirror/varno-windows-setup.exe")).toUtf8()));
    // Same origin with another path is followed, and the installer runs.
    EXPECT_TRUE(download(installerUrl()));
    EXPECT_FALSE(ran().isEmpty());
}

TEST_F(DesktopUpdateTest, WrongChecksumOrUnstartableInstallerFailsAndRemovesTheFile) {
    const QByteArray installer = installerOf(4096);
    serveInstaller(installer);
    QByteArray other = installer;
    // One changed byte gives a checksum the served installer cannot match.
    other[0] = 'j';
    serveDocument({{"windowsVersion", "2.0"}, {"windowsSha256", sha256Of(other)}});
    EXPECT_FALSE(await(DesktopUpdateService::installLatest()));
    EXPECT_TRUE(m_runner->starts.isEmpty());
    // The mismatching file and its folder are removed before anything starts.
    EXPECT_TRUE(tempEntries().isEmpty());

    serveDocument({{"windowsVersion", "2.0"}, {"windowsSha256", sha256Of(installer)}});
    // Now the download and checksum pass, but starting fails.
    m_runner->startable = false;
    EXPECT_FALSE(await(DesktopUpdateService::installLatest()));
    // One start was tried, so this failure came from starting, not fetching.
    EXPECT_EQ(m_runner->starts.size(), 1);
    EXPECT_TRUE(tempEntries().isEmpty());
    // The script never ran, and the downloaded installer was still removed.
    EXPECT_FALSE(QFile::exists(ranPath()));
}

TEST_F(DesktopUpdateTest, NoWritableTemporaryLocationFails) {
    serveInstaller(installerOf(4096));
    // A plain file where a folder is expected.
    QFile blocker(m_work.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be made under a file; this local override is undone at the end of the test,
    // before the fixture's own.
    EnvOverride tmp("TMPDIR", blocker.fileName() + QStringLiteral("/tmp"));
    EXPECT_FALSE(download(installerUrl()));
    EXPECT_TRUE(m_runner->starts.isEmpty());
}

TEST_F(DesktopUpdateTest, AnAnswerThatDoesNotBeginInTimeIsGivenUp) {
    // The server takes the request and never answers.
    m_server.on("GET", "/downloads/varno-windows-setup.exe", TestHttpServer::Response::hang());
    // The service's own limits, except 300 ms for the answer to begin.
    InstallerDownload slow({DesktopUpdateService::maxInstallerBytes, DesktopUpdateService::minInstallerBytes,
                            std::chrono::milliseconds(300), DesktopUpdateService::downloadIdleTimeout},
                           [](const QUrl&) { return true; });
    // await gives up after 5 s, far above the 300 ms the download needs to fail.
    const auto file = await(slow.fetch(QUrl(installerUrl()), QStringLiteral("varno-windows-setup.exe")),
                            std::chrono::seconds(5));
    EXPECT_FALSE(file);
    EXPECT_TRUE(tempEntries().isEmpty());
}

} // namespace
