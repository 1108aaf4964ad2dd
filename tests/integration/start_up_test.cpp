// The start-up sequence as a whole: the fresh-installation marker, tolerated steps, and
// the first route it reaches.

#include "app/start_up.h"
#include "app/varno_app.h"
#include "core/paths.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace testing_support;
using Response = TestHttpServer::Response;

namespace {

class StartUpTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    RunningClient client;

    StartUpTest() {
        Platform::instance().windowManager = &client.windowManager;
        server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}}));
    }

    QString flagPath() const {
        return Paths::join(Paths::varnoDataDir(), QStringLiteral("fresh-install.flag"));
    }
    void writeFreshInstallFlag() const {
        QDir().mkpath(Paths::varnoDataDir());
        QFile flag(flagPath());
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    }
    // Runs the sequence and waits until the splash has handed over to its first screen.
    QString firstScreen() {
        startup::run(&client, {});
        const bool routed =
            waitUntil([&] { return client.root && client.root->currentRoute() != QStringLiteral("/"); },
                      std::chrono::seconds(5));
        return routed ? client.root->currentRoute() : QStringLiteral("(still on the splash)");
    }
};

TEST_F(StartUpTest, AFreshInstallationDeletesAnEarlierTokenBeforeTheSessionIsRestored) {
    platform.credentials.values["jwt_token"] = "left by an earlier installation";
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    EXPECT_EQ(server.count("/api/user/profile"), 0); // nothing was restored
    EXPECT_FALSE(QFile::exists(flagPath()));
}

TEST_F(StartUpTest, AFailedTokenDeletionKeepsTheMarkerForTheNextStart) {
    platform.credentials.values["jwt_token"] = "left by an earlier installation";
    platform.credentials.failRemoves = true;
    server.on("GET", "/api/user/profile", Response::json(401, Json::object()));
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_TRUE(QFile::exists(flagPath()));
}

TEST_F(StartUpTest, StepsThatFailOnTheirOwnDoNotStopTheClient) {
    platform.preferences.failWrites = true; // the language cannot be saved
    platform.credentials.failReads = true;  // no cache key, no saved session
    writeFreshInstallFlag();

    EXPECT_EQ(firstScreen(), QStringLiteral("/login"));
    EXPECT_TRUE(client.window.isVisible());
}

} // namespace
