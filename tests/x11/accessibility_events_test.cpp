// What a screen reader hears without moving the keyboard, and what it takes for the
// window: on a real X server with the accessibility bus switched on as a desktop does it
// (tests/x11/with-screen-reader), which switches the platform's bridge on.

#include "app/varno_main_window.h"
#include "i18n/interface_texts.h"
#include "platform/ui/webengine_accessibility.h"
#include "platform/ui/webengine_controller.h"
#include "screens/login_form.h"
#include "services/desktop_locale_service.h"
#include "webapp/download_bar.h"
#include "webapp/find_bar.h"
#include "webapp/web_comforts.h"

#include "support/await.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Before the engine starts, as the client's start does.
const bool pagesAccessible = [] {
    webengine::allowPageAccessibility();
    return true;
}();

// The bridge switches on once it has found the accessibility bus switched on.
bool bridgeActive() {
    return testing_support::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10));
}

// Accessibility events as the platform bridge would get them (it gets none meanwhile).
struct RecordedEvents {
    static inline QList<QPair<QPointer<QObject>, QAccessible::Event>> events;
    QAccessible::UpdateHandler before;
    RecordedEvents() {
        events.clear();
        before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            events.append({event->object(), event->type()});
        });
    }
    ~RecordedEvents() { QAccessible::installUpdateHandler(before); }
    static int count(QObject* object, QAccessible::Event type) {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const auto& e) { return e.first == object && e.second == type; }));
    }
};

// A screen reader speaks a notification as it comes into view (it passes over an alert
// that appears, and over alert events): each new message comes into view once.
TEST(LiveRegions, AnErrorIsANotificationThatComesIntoViewOnceEachTimeItIsShownOrChanges) {
    ASSERT_TRUE(bridgeActive()) << "the accessibility bus is not switched on";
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
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::ObjectShow), 1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(banner);
    EXPECT_EQ(iface->role(), QAccessible::Notification);
    EXPECT_EQ(iface->text(QAccessible::Name), "Invalid email or password.");

    state.error = QStringLiteral("Invalid 2FA code.");
    form->display(QStringLiteral("en"), state);
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::Alert), 2);
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::ObjectShow), 2);
    EXPECT_EQ(iface->text(QAccessible::Name), "Invalid 2FA code.");

    state.error.reset();
    form->display(QStringLiteral("en"), state);
    state.error = QStringLiteral("Invalid 2FA code.");
    form->display(QStringLiteral("en"), state); // the same message, shown again
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::Alert), 3);
    EXPECT_EQ(RecordedEvents::count(banner, QAccessible::ObjectShow), 3);
}

TEST(LiveRegions, AFinishedDownloadIsANotificationAnnouncedWhenItAppears) {
    ASSERT_TRUE(bridgeActive()) << "the accessibility bus is not switched on";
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
    EXPECT_EQ(RecordedEvents::count(bar, QAccessible::ObjectShow), 2);
}

// --- what the screen reader takes for the window ---

// The names in the tree below `iface`, as a screen reader's review walks it.
void collectNames(QAccessibleInterface* iface, QStringList& names, int depth = 0) {
    if (!iface || depth > 60)
        return;
    names << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), names, depth + 1);
}

// Every interface below the top-level one that a screen reader would take for a window.
void collectFrames(QAccessibleInterface* iface, QStringList& frames, int depth = 0) {
    for (int i = 0; iface && i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::Window || child->role() == QAccessible::Border)
            frames << QString::fromLatin1(child->object() ? child->object()->metaObject()->className() : "?");
        if (depth < 60)
            collectFrames(child, frames, depth + 1);
    }
}

TEST(TheWindow, IsTheOneFrameNamedVarnoAndActiveWhileFocused) {
    ASSERT_TRUE(bridgeActive()) << "the accessibility bus is not switched on";
    VarnoMainWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new QFrame(&window); // as the login card
    auto* line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    new QVBoxLayout(card);
    card->layout()->addWidget(new LoginForm(card));
    card->layout()->addWidget(line);
    layout->addWidget(card);
    window.resize(600, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), "Varno");
    EXPECT_TRUE(iface->state().active);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->role(), QAccessible::Separator);
    QStringList frames;
    collectFrames(iface, frames);
    EXPECT_TRUE(frames.isEmpty()) << frames.join(QLatin1Char(' ')).toStdString();
}

// With assistive technology on, the page's own tree is there, named, under the view; the
// bars drawn over the view are in the window's tree too, as containers, not frames.
TEST(TheWebPage, ItsTreeAndTheBarsOverItAreReachableFromTheWindow) {
    ASSERT_TRUE(pagesAccessible);
    ASSERT_TRUE(bridgeActive()) << "the accessibility bus is not switched on";
    FakePlatform platform;
    testing_support::await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
    QTemporaryDir folder;
    VarnoMainWindow window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    WebEngineController view(folder.path());
    layout->addWidget(view.widget());
    WebComforts comforts(view, folder.path());
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    testing_support::await(view.loadRequest(QUrl(QStringLiteral(
        "data:text/html,<title>Agenda</title><h1>Today</h1><a href='%23tea'>Tea with Ada</a>"
        "<input aria-label='New task'>"))));

    QStringList names;
    const auto reachable = [&](const QString& name) {
        return testing_support::waitUntil(
            [&] {
                names.clear();
                collectNames(QAccessible::queryAccessibleInterface(&window), names);
                return names.contains(name);
            },
            std::chrono::seconds(20));
    };
    for (const char* pageName : {"Agenda", "Today", "Tea with Ada", "New task"})
        EXPECT_TRUE(reachable(QString::fromLatin1(pageName))) << pageName << " in " << names.join('|').toStdString();

    comforts.findBar().open();
    EXPECT_TRUE(reachable(InterfaceTexts::t(QStringLiteral("en"), QStringLiteral("find_placeholder"))))
        << names.join('|').toStdString();
    comforts.downloadBar().showResult(QStringLiteral("/home/ada/Downloads/tasks.csv"), true);
    EXPECT_TRUE(reachable(comforts.downloadBar().message())) << names.join('|').toStdString();
    for (QWidget* bar : {static_cast<QWidget*>(&comforts.findBar()), static_cast<QWidget*>(&comforts.downloadBar())})
        EXPECT_NE(QAccessible::queryAccessibleInterface(bar)->role(), QAccessible::Border);
    QStringList frames;
    collectFrames(QAccessible::queryAccessibleInterface(&window), frames);
    EXPECT_TRUE(frames.isEmpty()) << frames.join(QLatin1Char(' ')).toStdString();
}

} // namespace
