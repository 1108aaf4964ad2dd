// One running client per user over a real local socket: the first start listens, a
// later one hands its arguments over; stale leftovers and bad senders change nothing.

#include "host/deep_link_host.h"
#include "host/instance_protocol.h"
#include "host/single_instance.h"
#include "services/desktop_deep_link.h"
#include "support/await.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;
using namespace std::chrono_literals;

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
    EXPECT_TRUE(await(SingleInstance::forward(arguments, 5s)));
    ASSERT_TRUE(waitUntil([&] { return links.size() == 2; }));
    EXPECT_EQ(links[0].toString(), "varno://settings/general");
    EXPECT_EQ(links[1].toString(), "varno://oauth?code=abc");
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled[0][0].toStringList(), arguments);
    // The window comes to the front, even from the tray.
    EXPECT_TRUE(window.isVisible());

    // A start without a link only brings the window back.
    window.hide();
    EXPECT_TRUE(await(SingleInstance::forward({}, 5s)));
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
    EXPECT_TRUE(await(SingleInstance::forward({"varno://login"}, 5s)));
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
    EXPECT_TRUE(await(std::move(forwarded)));
    EXPECT_TRUE(waitUntil([&] { return links.size() == 1; }));
}

TEST_F(SingleInstanceTest, NobodyAnsweringFailsTheHandOver) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    first.server()->close(); // holds the lock, answers nothing
    EXPECT_FALSE(await(SingleInstance::forward({"varno://settings"}, 400ms)));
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

    EXPECT_TRUE(await(SingleInstance::forward({"varno://login"}, 5s)));
    EXPECT_TRUE(waitUntil([&] { return links.size() == 1; }));
}

} // namespace
