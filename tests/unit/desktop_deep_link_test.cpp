// Deep links: what counts as a link, the pending-link file, the handler slot and the
// native host's "opened" calls.

#include "platform/method_channel.h"
#include "services/desktop_deep_link.h"
#include "support/await.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using testing_support::await;

namespace {

class DeepLinkTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    EnvOverride localAppData{"LOCALAPPDATA", root.path()};
    QList<QUrl> received;
    QObject screen;

    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    void TearDown() override { DesktopDeepLink::clearOnLink(&screen); }

    void listen() {
        DesktopDeepLink::setOnLink(&screen, [this](const QUrl& link) { received << link; });
    }
    QString pendingText() const {
        QFile file(DesktopDeepLink::_path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool pendingExists() const { return QFile::exists(DesktopDeepLink::_path()); }
};

TEST(DeepLinkParse, FollowsTheLinkRules) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: refused
    };
    const std::vector<Case> cases{
        {"varno://settings/general", "varno://settings/general"},
        {"\"VARNO://Settings/General\"", "varno://settings/General"},
        {"  varno://oauth?code=AbC%2B1&lang=de  ", "varno://oauth?code=AbC%2B1&lang=de"},
        {"va\"rno://app", "varno://app"},
        {"Varno://OPEN", "varno://open"},
        {"varno://onboarding", "varno://onboarding"},
        {"varno://login", "varno://login"},
        {"varno:settings/general", nullptr},
        {"varno:/settings", nullptr},
        {"varno:///settings", nullptr},
        {"varno://", nullptr},
        {"varno://admin/x", nullptr},
        {"varno://settings.evil.example/", nullptr},
        {"https://settings/general", nullptr},
        {"xvarno://app", nullptr},
        {"varnox://app", nullptr},
        {"", nullptr},
        {"--flag", nullptr},
        {"varno://set tings/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto link = DesktopDeepLink::tryParse(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(link.has_value()) << link->toString().toStdString();
        } else {
            ASSERT_TRUE(link.has_value());
            EXPECT_EQ(link->toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected));
        }
    }
}

TEST_F(DeepLinkTest, CommandLineParksOnlyTheFirstLinkInLowerCase) {
    DesktopDeepLink::captureArgs({"/usr/bin/varno", "--no-sandbox", "https://example.org/",
                                  "\"VARNO://Settings/Privacy\"", "varno://oauth?code=second"});
    EXPECT_EQ(pendingText(), "varno://settings/Privacy");
    // The sign-in code a link may carry is the user's alone.
    EXPECT_EQ(QFile(DesktopDeepLink::_path()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    QFile::remove(DesktopDeepLink::_path());
    DesktopDeepLink::captureArgs({"/usr/bin/varno", "varno:settings", "varno://nowhere"});
    EXPECT_FALSE(pendingExists());
}

TEST_F(DeepLinkTest, PollHandsTheParkedLinkOverOnce) {
    DesktopDeepLink::poll(); // nothing parked, nobody listening: nothing happens
    listen();
    DesktopDeepLink::poll();
    EXPECT_TRUE(received.isEmpty());

    DesktopDeepLink::persist(QStringLiteral("  varno://oauth?code=abc  "));
    EXPECT_EQ(pendingText(), "varno://oauth?code=abc");
    DesktopDeepLink::poll();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].host(), "oauth");
    EXPECT_FALSE(pendingExists());
    DesktopDeepLink::poll();
    EXPECT_EQ(received.size(), 1);

    // Without a handler the link is dropped all the same: the file is gone.
    DesktopDeepLink::clearOnLink(&screen);
    DesktopDeepLink::persist(QStringLiteral("varno://settings"));
    DesktopDeepLink::poll();
    EXPECT_FALSE(pendingExists());
    EXPECT_EQ(received.size(), 1);
}

TEST_F(DeepLinkTest, PendingFileFaultsGiveNoLink) {
    // Written by hand: not a link of the scheme.
    QDir().mkpath(QDir(root.path()).filePath("Varno"));
    {
        QFile file(DesktopDeepLink::_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("https://evil.example/");
    }
    EXPECT_FALSE(DesktopDeepLink::consume().has_value());
    EXPECT_FALSE(pendingExists());

    // A file that cannot be read stays for the next poll.
    ASSERT_TRUE(QDir().mkpath(DesktopDeepLink::_path()));
    EXPECT_FALSE(DesktopDeepLink::consume().has_value());
    EXPECT_TRUE(QFileInfo(DesktopDeepLink::_path()).isDir());
    QDir(DesktopDeepLink::_path()).removeRecursively();

    // A data folder that cannot be made loses the link quietly.
    QFile blocker(QDir(root.path()).filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EnvOverride blocked("LOCALAPPDATA", blocker.fileName());
    DesktopDeepLink::persist(QStringLiteral("varno://settings"));
    EXPECT_FALSE(DesktopDeepLink::consume().has_value());

    // Only links are parked.
    EnvOverride back("LOCALAPPDATA", root.path());
    DesktopDeepLink::persist(QStringLiteral("https://example.org/"));
    EXPECT_FALSE(pendingExists());
}

TEST_F(DeepLinkTest, SlotIsEmptiedOnlyByTheScreenThatHoldsIt) {
    QObject login, home;
    QStringList calls;
    DesktopDeepLink::setOnLink(&login, [&](const QUrl&) { calls << "login"; });
    // The home screen starts before the login screen is disposed: the last one wins...
    DesktopDeepLink::setOnLink(&home, [&](const QUrl&) { calls << "home"; });
    // ...and the login screen's disposal leaves it there.
    DesktopDeepLink::clearOnLink(&login);
    EXPECT_TRUE(DesktopDeepLink::holdsOnLink(&home));
    DesktopDeepLink::persist(QStringLiteral("varno://settings"));
    DesktopDeepLink::poll();
    EXPECT_EQ(calls, QStringList{"home"});
    DesktopDeepLink::clearOnLink(&home);
    EXPECT_FALSE(DesktopDeepLink::hasOnLink());

    // A handler whose owner is gone is never called.
    {
        QObject gone;
        DesktopDeepLink::setOnLink(&gone, [&](const QUrl&) { calls << "gone"; });
    }
    DesktopDeepLink::persist(QStringLiteral("varno://settings"));
    DesktopDeepLink::poll();
    EXPECT_EQ(calls, QStringList{"home"});
    EXPECT_FALSE(DesktopDeepLink::hasOnLink());
}

TEST_F(DeepLinkTest, HostOpenedCallsReachTheHandler) {
    DesktopDeepLink::listenNative();
    DesktopDeepLink::listenNative(); // a second take-over changes nothing
    const QString channel = QString::fromLatin1(DesktopDeepLink::channel);
    auto opened = [&](const QString& method, const QVariant& argument) {
        return await(MethodChannels::instance().invokeMethod(channel, method, argument));
    };

    // While only the splash is shown, nobody listens: dropped, not parked.
    EXPECT_FALSE(opened("opened", QStringLiteral("varno://settings/general")).isValid());
    EXPECT_FALSE(pendingExists());

    listen();
    EXPECT_FALSE(opened("opened", QStringLiteral("\"varno://Settings/general\"")).isValid());
    EXPECT_FALSE(opened("opened", 42).isValid());
    EXPECT_FALSE(opened("opened", QVariant()).isValid());
    EXPECT_FALSE(opened("opened", QStringLiteral("https://example.org/")).isValid());
    EXPECT_FALSE(opened("launched", QStringLiteral("varno://login")).isValid());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].toString(), "varno://settings/general");
}

} // namespace
