// One running client per user over a real local socket: the first start listens, a
// later one hands its arguments over; stale leftovers and bad senders change nothing.

#include "host/deep_link_host.h"
#include "host/instance_protocol.h"
#include "host/single_instance.h"
#include "platform/ui/window_activation.h"
#include "services/desktop_deep_link.h"
#include "support/await.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/socket.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;
using namespace std::chrono_literals;
using enum SingleInstance::Forwarded;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    std::unique_ptr<EnvOverride> runtimeDir;
    QObject screen;
    QList<QUrl> links;
    QWidget window;

    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        runtimeDir = std::make_unique<EnvOverride>("XDG_RUNTIME_DIR", runtime.path());
        DesktopDeepLink::listenNative();
        DesktopDeepLink::setOnLink(&screen, [this](const QUrl& link) { links << link; });
    }
    void TearDown() override { DesktopDeepLink::clearOnLink(&screen); }

    // A sender that speaks the protocol badly.
    void sendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketName());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        socket.flush();
        spin(30ms);
    }
};

TEST_F(SingleInstanceTest, LaterStartHandsItsLinksToTheRunningClient) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    ASSERT_NE(first.server(), nullptr);
    DeepLinkHost host(&window, first.server());
    QSignalSpy handled(&host, &DeepLinkHost::handled);

    SingleInstance second;
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(second.server(), nullptr);

    const QStringList arguments{"--flag", "varno://settings/general", "https://example.org/",
                                "\"VARNO://OAuth?code=abc\"", "varno:login"};
    EXPECT_EQ(await(SingleInstance::forward(arguments, 5s)), Taken);
    ASSERT_TRUE(waitUntil([&] { return links.size() == 2; }));
    EXPECT_EQ(links[0].toString(), "varno://settings/general");
    EXPECT_EQ(links[1].toString(), "varno://oauth?code=abc");
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled[0][0].toStringList(), arguments);
    // The window comes to the front, even from the tray.
    EXPECT_TRUE(window.isVisible());

    // A start without a link only brings the window back.
    window.hide();
    EXPECT_EQ(await(SingleInstance::forward({}, 5s)), Taken);
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(links.size(), 2);
}

TEST_F(SingleInstanceTest, LeftoversOfACrashedClientDoNotStopTheNextStart) {
    // A socket file nobody listens on, and a lock file nobody holds.
    const QByteArray path = QFile::encodeName(SingleInstance::socketName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QFile lock(SingleInstance::lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("12345");
    lock.close();

    SingleInstance next;
    ASSERT_TRUE(next.claim());
    ASSERT_NE(next.server(), nullptr);
    DeepLinkHost host(&window, next.server());
    EXPECT_EQ(await(SingleInstance::forward({"varno://login"}, 5s)), Taken);
    EXPECT_TRUE(waitUntil([&] { return links.size() == 1; }));
    // Only the user may connect.
    EXPECT_EQ(QFile::permissions(SingleInstance::socketName()) &
                  (QFileDevice::WriteOther | QFileDevice::WriteGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(SingleInstanceTest, ClientThatTookTheLockLaterIsStillReached) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    // The running client reads its socket only once its start-up is far enough.
    auto forwarded = SingleInstance::forward({"varno://settings"}, 5s);
    spin(200ms);
    DeepLinkHost host(&window, first.server());
    EXPECT_EQ(await(std::move(forwarded)), Taken);
    EXPECT_TRUE(waitUntil([&] { return links.size() == 1; }));
}

TEST(SingleInstanceLockTest, OnlyARunningClientSendsALaterStartAway) {
    using enum SingleInstance::LockState;
    using Role = SingleInstance::Role;
    const struct {
        const char* name;
        SingleInstance::LockState state;
        bool clientAnswers;
        Role role;
        bool asked; // whether the running client's socket was asked
    } cases[] = {
        {"lock taken", Held, false, Role::Primary, false},
        {"lock held by a running client", HeldElsewhere, false, Role::Later, false},
        // A backup or an indexer holding the file open is no client.
        {"file in use by another program, no client", InUse, false, Role::Primary, true},
        {"file in use by another program, a client listens", InUse, true, Role::Later, true},
        {"no lock to be had", Unavailable, true, Role::Alone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const Role role = SingleInstance::roleAfter(c.state, [&] {
            asked = true;
            return c.clientAnswers;
        });
        EXPECT_EQ(role, c.role);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(SingleInstanceTest, NobodyAnsweringFailsTheHandOver) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    first.server()->close(); // holds the lock, answers nothing
    EXPECT_EQ(await(SingleInstance::forward({"varno://settings"}, 400ms)), Unanswered);
}

TEST_F(SingleInstanceTest, BadSendersAreDroppedAndTheHostServesOn) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    DeepLinkHost host(&window, first.server());
    QSignalSpy handled(&host, &DeepLinkHost::handled);
    sendRaw("not json\n");
    sendRaw("{\"opened\": \"varno://login\"}\n");
    sendRaw("[\"varno://login\", 42]\n");
    sendRaw(
        InstanceProtocol::encodeArguments(QStringList(InstanceProtocol::maxArguments + 1, "varno://login")));
    sendRaw("[\"varno://login\"" + QByteArray(InstanceProtocol::maxMessageSize, ' ') + "]\n");
    sendRaw("[\"varno://login\"]"); // never finishes its line
    spin(100ms);
    EXPECT_EQ(handled.size(), 0);
    EXPECT_TRUE(links.isEmpty());

    EXPECT_EQ(await(SingleInstance::forward({"varno://login"}, 5s)), Taken);
    EXPECT_TRUE(waitUntil([&] { return links.size() == 1; }));
}

} // namespace

namespace {

TEST_F(SingleInstanceTest, ARefusedOrClosedConnectionFailsTheHandOverAtOnce) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    DeepLinkHost host(&window, first.server());
    // Over the running client's limits: it closes the connection instead of answering,
    // which ends the wait long before the hand-over's limit would.
    const TimeMark farBeforeTheLimit(10s);
    EXPECT_EQ(await(SingleInstance::forward(QStringList(InstanceProtocol::maxArguments + 1, "x"), 30s)), Refused);
    EXPECT_EQ(await(SingleInstance::forward({QString(InstanceProtocol::maxMessageSize, 'x')}, 30s)), Refused);
    EXPECT_FALSE(farBeforeTheLimit.passed());
    EXPECT_TRUE(links.isEmpty());
}

TEST_F(SingleInstanceTest, AClientThatClosesWithoutAnsweringFailsTheHandOverAtOnce) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    QObject::connect(first.server(), &QLocalServer::newConnection, first.server(), [&] {
        QLocalSocket* socket = first.server()->nextPendingConnection();
        QTimer::singleShot(50, socket, [socket] { socket->disconnectFromServer(); });
    });
    const TimeMark farBeforeTheLimit(10s);
    EXPECT_EQ(await(SingleInstance::forward({"varno://login"}, 30s)), Refused);
    EXPECT_FALSE(farBeforeTheLimit.passed());
}

TEST_F(SingleInstanceTest, TheLaterStartsPermissionToTakeTheFocusReachesTheRaise) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    DeepLinkHost host(&window, first.server());
    QList<InstanceProtocol::Activation> raised;
    host.setRaiser([&](QWidget*, const InstanceProtocol::Activation& activation) { raised << activation; });
    const InstanceProtocol::Activation permission{"wayland-token-1", "launcher-42_TIME123456"};
    EXPECT_EQ(await(SingleInstance::forward({"varno://login"}, 5s, permission)), Taken);
    ASSERT_TRUE(waitUntil([&] { return raised.size() == 1; }));
    EXPECT_EQ(raised[0], permission);
    EXPECT_EQ(window_activation::startupTime(QString(permission.startupId)), 123456u);
}

TEST_F(SingleInstanceTest, LinksWithoutAScreenAreHeldTheNewestFewUntilOneTakesLinks) {
    DesktopDeepLink::clearOnLink(&screen); // the splash: no screen takes links
    DeepLinkHost host(&window, nullptr);
    for (int i = 1; i <= 6; ++i)
        host.open({QStringLiteral("varno://settings/page%1").arg(i), QStringLiteral("not a link")});
    EXPECT_EQ(host.heldLinks().size(), DeepLinkHost::heldLimit);
    spin(50ms);
    EXPECT_TRUE(links.isEmpty());

    DesktopDeepLink::setOnLink(&screen, [this](const QUrl& link) { links << link; });
    ASSERT_TRUE(waitUntil([&] { return links.size() == 4; }));
    EXPECT_EQ(links.first().toString(), "varno://settings/page3");
    EXPECT_EQ(links.last().toString(), "varno://settings/page6");
    EXPECT_TRUE(host.heldLinks().isEmpty());
    // With a screen there, links go straight through.
    host.open({QStringLiteral("varno://login")});
    EXPECT_TRUE(waitUntil([&] { return links.size() == 5; }));
}

TEST(InstanceProtocol, RequestsRoundTripAndOddOnesAreRefused) {
    const InstanceProtocol::Request request{{"a", "varno://login"}, {"token", "id"}};
    QByteArray line = InstanceProtocol::encode(request);
    ASSERT_TRUE(line.endsWith('\n'));
    line.chop(1);
    const auto decoded = InstanceProtocol::decode(line);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->arguments, request.arguments);
    EXPECT_EQ(decoded->activation, request.activation);
    // What an earlier version sends.
    EXPECT_EQ(InstanceProtocol::decode("[\"varno://login\"]")->arguments, QStringList{"varno://login"});
    for (const QByteArray& bad : {QByteArray("{\"arguments\": [\"a\"], \"startupId\": 5}"),
                                  QByteArray("{\"activationToken\": \"t\"}"), QByteArray("\"a\""),
                                  QByteArray("{\"arguments\": \"a\"}")})
        EXPECT_FALSE(InstanceProtocol::decode(bad)) << bad.constData();
}

TEST(StartupNotification, TheRemoveMessageIsQuotedAndCutInto20BytePieces) {
    const auto pieces = window_activation::startupRemoveMessage(QStringLiteral("a \"b\\_TIME7"));
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        EXPECT_EQ(piece.size(), 20);
        joined += piece;
    }
    EXPECT_EQ(QByteArray(joined.constData()), QByteArray("remove: ID=\"a \\\"b\\\\_TIME7\""));
}

// Where Qt gives no private runtime folder, the client makes its own in the temporary
// folder, else in the user's cache folder, and uses each only while it is this user's alone.
TEST(SingleInstanceFolder, TheFallbackFolderIsPrivateOrNotUsed) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A short name: a socket's path has room for 107 bytes, and the cache folder lies deep.
    QTemporaryDir home(QDir(QDir::tempPath()).filePath(QStringLiteral("h-XXXXXX")));
    ASSERT_TRUE(home.isValid());
    EnvOverride tmpdir("TMPDIR", temp.path());
    EnvOverride homeDir("HOME", home.path());
    EnvOverride cacheDir("XDG_CACHE_HOME", home.filePath(".cache"));
    const QString inHome =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("Varno/run");
    ASSERT_TRUE(inHome.startsWith(home.path()));
    // A runtime folder Qt refuses (not a folder), and its own fallback taken by someone
    // else, leave the client to its own.
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", temp.filePath("not-a-folder"));
    QFile(temp.filePath("not-a-folder")).open(QIODevice::WriteOnly);
    QFile(
        temp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)))
        .open(QIODevice::WriteOnly);
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QString());
    const QString own = QDir(temp.path()).filePath(QStringLiteral("varno-%1").arg(::geteuid()));

    EXPECT_EQ(SingleInstance::runtimeFolder(), own); // made
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(SingleInstance::lockPath(), QDir(own).filePath("varno-client.lock"));
    SingleInstance alone;
    EXPECT_TRUE(alone.claim());
    EXPECT_NE(alone.server(), nullptr);

    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases{
        {"open to others",
         [&] {
             ::chmod(QFile::encodeName(own).constData(), 0755);
         }},
        {"a link to a folder of this user's",
         [&] {
             QDir(own).removeRecursively();
             QDir().mkpath(temp.filePath("elsewhere"));
             ::chmod(QFile::encodeName(temp.filePath("elsewhere")).constData(), 0700);
             QFile::link(temp.filePath("elsewhere"), own);
         }},
        {"another user's",
         [&] {
             QFile::remove(own);
             QDir().mkdir(own);
             ::chmod(QFile::encodeName(own).constData(), 0700);
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 12345, 12345), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        c.spoil();
        if (std::string(c.what) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Nothing of the temporary folder is used: the socket and the lock move to the
        // user's own cache folder, and a later start still reaches the one client.
        EXPECT_EQ(SingleInstance::runtimeFolder(), inHome) << c.what;
        EXPECT_EQ(SingleInstance::socketName(), QDir(inHome).filePath("varno-client.socket")) << c.what;
        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(inHome).constData(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, 0700u) << c.what;
        auto client = std::make_unique<SingleInstance>();
        EXPECT_TRUE(client->claim()) << c.what;
        ASSERT_NE(client->server(), nullptr) << c.what;
        SingleInstance second;
        EXPECT_FALSE(second.claim()) << c.what;
        client.reset();
    }

    // A cache folder that is not the user's alone either: this client runs on its own,
    // without forwarding.
    ::chmod(QFile::encodeName(inHome).constData(), 0755);
    EXPECT_EQ(SingleInstance::runtimeFolder(), QString());
    EXPECT_EQ(SingleInstance::socketName(), QString());
    SingleInstance client;
    EXPECT_TRUE(client.claim());
    EXPECT_EQ(client.server(), nullptr);
    EXPECT_EQ(await(SingleInstance::forward({"varno://login"}, 300ms)), Unanswered);
}

} // namespace
