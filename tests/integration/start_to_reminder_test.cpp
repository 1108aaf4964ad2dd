// From the client's start to a reminder on the desktop: start-up sets the reminder passes
// going, the home screen brings the reminders in step with the service, and a task
// falling due reaches the session's notification server.

#include "app/start_up.h"
#include "app/varno_app.h"
#include "core/clock.h"
#include "core/durations.h"
#include "platform/linux/freedesktop_notifier.h"
#include "services/offline_cache.h"
#include "support/await.h"
#include "support/fake_webview_controller.h"
#include "support/fakes.h"
#include "support/notification_server.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace testing_support;
using Response = TestHttpServer::Response;
using namespace std::chrono_literals;

namespace {

const Json writeReport{
    {"id", 1}, {"title", "Write report"}, {"startTime", "10:00"}, {"scheduledDate", "2026-03-01"}};

QDateTime at(QTime time) {
    return QDateTime(QDate(2026, 3, 1), time);
}

class StartToReminderTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    EnvOverride localAppData{"LOCALAPPDATA", data.path()};
    EnvOverride home{"HOME", data.path()};
    FakePlatform platform;
    TestHttpServer server;
    ServiceOriginOverride origin{server.origin()};
    FakeWebViewFactory webViews;
    NotificationServer notifications;
    FreedesktopNotifier desktop;
    RunningClient client;

    StartToReminderTest() {
        Platform::instance().windowManager = &client.windowManager;
        Platform::instance().desktopNotifier = &desktop;
        // A saved session, which the service takes.
        platform.credentials.values["jwt_token"] = "tok";
        server.on("GET", "/api/user/profile", Response::json(200, {{"user", {{"id", 1}}}}));
        server.on("GET", "/api/user/access", Response::json(200, {{"hasAccess", true}}));
        server.on("GET", "/api/gcal/events", Response::json(200, {{"events", Json::array()}}));
    }
    ~StartToReminderTest() override { Clock::reset(); }

    void startToHome() {
        startup::run(&client, {});
        ASSERT_TRUE(waitUntil(
            [&] { return client.root && client.root->currentRoute() == QStringLiteral("/home"); }, 10s));
    }
};

// The passes that start-up sets going find a task of the offline copy once it falls due.
TEST_F(StartToReminderTest, ACachedTaskFallingDueWhileTheClientRunsIsReminded) {
    const Duration::Scale quick(0.01); // a reminder pass every 450 ms instead of 45 s
    Clock::setNow(at(QTime(9, 50)));
    // An earlier run cached the task; the service no longer lists it.
    await(OfflineCache::init());
    await(OfflineCache::cacheTasks(Json::array({writeReport})));
    server.on("GET", "/api/tasks", Response::json(200, {{"tasks", Json::array({writeReport})}}));
    startToHome();
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/tasks") >= 1; }));
    EXPECT_TRUE(notifications.bodies.isEmpty()); // five minutes before is 9:55

    Clock::setNow(at(QTime(9, 55, 30)));
    ASSERT_TRUE(waitUntil([&] { return notifications.bodies.size() == 1; }, 10s));
    EXPECT_TRUE(notifications.bodies[0].contains(QStringLiteral("Write report"))) << notifications.bodies[0].toStdString();
    EXPECT_FALSE(notifications.summaries[0].isEmpty());
}

// A task the service has, due now, is reminded once the home screen has synced: long
// before the next pass (45 s), which is not shortened here.
TEST_F(StartToReminderTest, ATaskTheServiceHasDueNowIsRemindedOnceTheHomeScreenHasSynced) {
    Clock::setNow(at(QTime(9, 55, 30)));
    server.on("GET", "/api/tasks", Response::json(200, {{"tasks", Json::array({writeReport})}}));
    startToHome();
    ASSERT_TRUE(waitUntil([&] { return notifications.bodies.size() == 1; }, 10s));
    EXPECT_TRUE(notifications.bodies[0].contains(QStringLiteral("Write report"))) << notifications.bodies[0].toStdString();
}

} // namespace
