// The real credential store adapter against the session's Secret Service.

#include "core/errors.h"
#include "platform/qt/keychain_credential_store.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace testing_support;

namespace {

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a D-Bus session with a Secret Service (scripts/test provides one)";
    }
    // A service name of its own, so a test never touches the client's real entries.
    KeychainCredentialStore store{QStringLiteral("Varno tests ") + QUuid::createUuid().toString()};
};

TEST_F(KeychainStoreTest, WritesReadsAndDeletesTextsByKey) {
    EXPECT_EQ(await(store.read(QStringLiteral("jwt_token"))), std::nullopt);
    await(store.write(QStringLiteral("jwt_token"), QStringLiteral("tök-1")));
    EXPECT_EQ(await(store.read(QStringLiteral("jwt_token"))), QStringLiteral("tök-1"));
    await(store.write(QStringLiteral("jwt_token"), QStringLiteral("tok-2")));
    EXPECT_EQ(await(store.read(QStringLiteral("jwt_token"))), QStringLiteral("tok-2"));
    await(store.remove(QStringLiteral("jwt_token")));
    EXPECT_EQ(await(store.read(QStringLiteral("jwt_token"))), std::nullopt);
    // Deleting what is not there is no failure.
    EXPECT_NO_THROW(await(store.remove(QStringLiteral("jwt_token"))));
}

} // namespace
