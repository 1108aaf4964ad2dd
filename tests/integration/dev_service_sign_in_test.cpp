// Sign-in, sign-up and sign-out end to end against the real stand-in service.

#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/records.h"
#include "support/await.h"
#include "support/dev_service_process.h"
#include "support/fakes.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace testing_support;

namespace {

// Fixture for sign-in tests against a separately started service process. Members are built in
// declaration order: the process, then the fake platform that holds the credentials the session
// writes, then the origin override, then the session.
class DevServiceSignInTest : public ::testing::Test {
protected:
    // The process starts when the fixture is built, and SetUp checks `ok()` before any test body
    // runs.
    DevServiceProcess service;
    FakePlatform platform;
    // This is optional so the override can be built in SetUp, once the running process can report
    // its origin.
    std::optional<ServiceOriginOverride> origin;
    // Declared last, so it is destroyed first, while the platform fake, the origin override and
    // the process still exist.
    AuthService session;

    void SetUp() override {
        // A fatal assertion in SetUp makes gtest skip the test body, so no test talks to a process
        // that failed to start.
        ASSERT_TRUE(service.ok()) << "varno-dev-service did not start";
        origin.emplace(service.origin());
    }
    // Turns the event loop for 100 ms, so events still queued by the test are handled before the
    // members are destroyed.
    void TearDown() override { spin(std::chrono::milliseconds(100)); }
};

TEST_F(DevServiceSignInTest, DemoAccountSignsInSeesTodayAndSignsOut) {
    const Json r = await(session.login("demo@varno.test", "demo1234"));
    ASSERT_EQ(r, Json({{"success", true}, {"error", nullptr}}));
    EXPECT_EQ(session.email(), QStringLiteral("demo@varno.test"));
    EXPECT_FALSE(session.pendingFirstRunOnboarding()); // onboarding completed
    // The stored token is kept so it can be put back after logout. That proves the service itself
    // no longer accepts it.
    const auto token = platform.credentials.values.at("jwt_token");

    const auto tasks = await(ApiService::getTasks());
    ASSERT_TRUE(tasks.has_value());
    int today = 0;
    // Each task adds the bool as 0 or 1, so `today` counts the tasks scheduled for today's date.
    for (const Json& task : (*tasks)["tasks"])
        today += records::isScheduledFor(task, records::today());
    EXPECT_GE(today, 5);
    EXPECT_EQ(await(ApiService::fetchUserTheme()), QStringLiteral("light"));
    EXPECT_EQ(await(ApiService::checkAccess()), Json({{"hasAccess", true}}));

    const QDateTime now = QDateTime::currentDateTime();
    const Json events = await(ApiService::getCalendarEvents(records::timestamp(now.addDays(-7)),
                                                            records::timestamp(now.addDays(30))));
    EXPECT_GE(events.size(), 5u);
    const Json nextHours = await(
        ApiService::getCalendarEvents(records::timestamp(now), records::timestamp(now.addSecs(6 * 3600))));
    // The six-hour window lies inside the window from -7 to +30 days, so it must return strictly
    // fewer events than the wide query.
    EXPECT_LT(nextHours.size(), events.size());

    await(session.logout());
    EXPECT_FALSE(session.isAuthenticated());
    EXPECT_FALSE(platform.credentials.has("jwt_token"));
    // The service revoked the old token.
    platform.credentials.values["jwt_token"] = token;
    // The old token was put back by hand, past the client's own sign-out, so a `nullopt` here can
    // only come from the service refusing it.
    EXPECT_EQ(await(ApiService::checkAccess()), std::nullopt);
}

TEST_F(DevServiceSignInTest, TwoFactorAccountAsksForTheCode) {
    // A correct password without a code only asks for the second factor and writes no token.
    EXPECT_EQ(await(session.login("twofa@varno.test", "demo1234")), Json({{"require2FA", true}}));
    EXPECT_FALSE(platform.credentials.has("jwt_token"));

    // The third argument carries the code. A wrong code gives back the service's error text and no
    // success.
    EXPECT_EQ(await(session.login("twofa@varno.test", "demo1234", QStringLiteral("000000"))),
              Json({{"success", false}, {"error", "Invalid two-factor code"}}));
    EXPECT_EQ(await(session.login("twofa@varno.test", "demo1234", QStringLiteral("123456"))),
              Json({{"success", true}, {"error", nullptr}}));
    EXPECT_EQ(session.username(), QStringLiteral("Two Factor"));
}

TEST_F(DevServiceSignInTest, NewAccountOpensOnTheOnboardingAndCannotBeCreatedTwice) {
    EXPECT_EQ(await(session.registerAccount("fresh@varno.test", "Fresh", "longenough")),
              Json({{"success", true}}));
    EXPECT_TRUE(session.pendingFirstRunOnboarding());
    EXPECT_TRUE(await(ApiService::userNeedsOnboarding()));

    // A second session object, so the duplicate-email refusal comes from the service and not from
    // the state of `session`.
    AuthService other;
    EXPECT_EQ(await(other.registerAccount("fresh@varno.test", "Again", "longenough")),
              Json({{"success", false}, {"error", "An account with this email already exists"}}));
    // A wrong password on an account that exists gets the generic message, the same whatever part
    // was wrong.
    EXPECT_EQ(await(other.login("fresh@varno.test", "wrong-one")),
              Json({{"success", false}, {"error", "Invalid email or password"}}));
}

} // namespace
