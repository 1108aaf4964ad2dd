// What a screen reader hears without moving the keyboard: on a real X server with the
// platform's accessibility bridge switched on, as a screen reader switches it on.

#include "screens/login_form.h"
#include "webapp/download_bar.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

// Before the application object: the bridge reads it when it starts.
const bool bridgeOn = [] {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return true;
}();

// The bridge switches on once it has reached the accessibility bus (started on demand
// by the session bus).
bool bridgeActive() {
    return testing_support::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10));
}

// Accessibility events as the platform bridge gets them.
struct RecordedEvents {
    static inline QList<QPair<QPointer<QObject>, QAccessible::Event>> events;
    RecordedEvents() {
        events.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            events.append({event->object(), event->type()});
        });
    }
    ~RecordedEvents() { QAccessible::installUpdateHandler(nullptr); }
    static int count(QObject* object, QAccessible::Event type) {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const auto& e) { return e.first == object && e.second == type; }));
    }
};

TEST(LiveRegions, AnErrorIsAnAlertAnnouncedOnceEachTimeItIsShownOrChanges) {
    ASSERT_TRUE(bridgeOn);
    if (!bridgeActive())
        GTEST_SKIP() << "no accessibility bus on this session bus";
    QWidget window;
    auto* form = new LoginForm(&window);
    LoginFormState state;
    form->display(QStringLiteral("en"), state);
    window.resize(420, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecordedEvents recorded;
    QWidget* banner = form->findChild<QWidget*>(QStringLiteral("errorBanner"));

    state.error = QStringLiteral("Invalid email or password.");
    form->display(QStringLiteral("en"), state);
    form->display(QStringLiteral("en"), state); // drawn again, nothing new to say
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::Alert), 1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(banner);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), "Invalid email or password.");

    state.error = QStringLiteral("Invalid 2FA code.");
    form->display(QStringLiteral("en"), state);
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::Alert), 2);
    EXPECT_EQ(iface->text(QAccessible::Name), "Invalid 2FA code.");

    state.error.reset();
    form->display(QStringLiteral("en"), state);
    state.error = QStringLiteral("Invalid 2FA code.");
    form->display(QStringLiteral("en"), state); // the same message, shown again
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::Alert), 3);
}

TEST(LiveRegions, AFinishedDownloadIsANotificationAnnouncedWhenItAppears) {
    if (!bridgeActive())
        GTEST_SKIP() << "no accessibility bus on this session bus";
    QWidget page;
    page.resize(900, 600);
    auto* bar = new DownloadBar(&page);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    RecordedEvents recorded;
    bar->showResult(QStringLiteral("/home/ada/Downloads/tasks.csv"), true);
    EXPECT_EQ(RecordedEvents::count(bar, QAccessible::Alert), 1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    EXPECT_EQ(iface->role(), QAccessible::Notification);
    EXPECT_TRUE(iface->text(QAccessible::Name).contains(QStringLiteral("tasks.csv")));
    bar->showResult(QStringLiteral("/home/ada/Downloads/notes.csv"), false); // while the first is shown
    EXPECT_EQ(RecordedEvents::count(bar, QAccessible::Alert), 2);
}

} // namespace
