// The real credential store adapter against the session's Secret Service.

#include "core/errors.h"
#include "platform/qt/keychain_credential_store.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <memory>
#include <vector>

using namespace testing_support;

namespace {

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            FAIL() << "needs a D-Bus session with a Secret Service: run under scripts/with-keyring, as scripts/test does";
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

using Threads = std::shared_ptr<std::vector<QThread*>>;

QCoro::Task<> noteThread(QCoro::Task<> step, Threads resumedOn) {
    co_await std::move(step);
    resumedOn->push_back(QThread::currentThread());
}

// The jobs run on the store's own thread; what follows each step must run on the main
// thread again, and steps asked for together must each get their own answer.
TEST_F(KeychainStoreTest, AnswersOnTheMainThreadAndKeepsConcurrentStepsApart) {
    const Threads resumedOn = std::make_shared<std::vector<QThread*>>();
    const auto onThread = [resumedOn](QCoro::Task<> task) { return noteThread(std::move(task), resumedOn); };
    const auto keyOf = [](int i) { return QStringLiteral("key-%1").arg(i); };

    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 4; ++i)
        writes.push_back(onThread(store.write(keyOf(i), QStringLiteral("value-%1").arg(i))));
    for (QCoro::Task<>& write : writes)
        await(std::move(write));

    std::vector<QCoro::Task<std::optional<QString>>> reads;
    for (int i = 3; i >= 0; --i)
        reads.push_back(store.read(keyOf(i)));
    reads.push_back(store.read(QStringLiteral("never-written")));
    for (int i = 3; i >= 0; --i)
        EXPECT_EQ(await(std::move(reads[std::size_t(3 - i)])), QStringLiteral("value-%1").arg(i));
    EXPECT_EQ(await(std::move(reads.back())), std::nullopt);

    for (int i = 0; i < 4; ++i)
        await(onThread(store.remove(keyOf(i))));
    ASSERT_EQ(resumedOn->size(), 8u);
    for (std::size_t i = 0; i < resumedOn->size(); ++i)
        EXPECT_EQ(resumedOn->at(i), QCoreApplication::instance()->thread()) << "step " << i;
}

// The store's work goes on while the main thread is busy: here it turns no event loop
// at all and only takes the answers posted to it, as a start-up busy building the window
// does between its events.
TEST_F(KeychainStoreTest, WorksOnWhileTheMainThreadIsBusy) {
    await(store.write(QStringLiteral("busy"), QStringLiteral("value")));
    QCoro::Task<std::optional<QString>> reading = store.read(QStringLiteral("busy"));
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!reading.isReady() && !deadline.hasExpired()) {
        QThread::msleep(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    ASSERT_TRUE(reading.isReady());
    EXPECT_EQ(await(std::move(reading)), QStringLiteral("value"));
    await(store.remove(QStringLiteral("busy")));
}

} // namespace
