// The title-bar menu under a real X server, chosen from the keyboard as a user would:
// the menu button opens the native menu, Down moves to an entry, Return chooses it.
// Every entry is carried out and the client goes on running (the product entry once
// damaged the heap in the optimised build).

#include "host/title_bar_menu_host.h"
#include "platform/platform.h"
#include "services/app_commands.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fake_window_manager.h"
#include "support/fakes.h"
#include "widgets/varno_title_bar_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

void keys(const QStringList& names) {
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    args << names;
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << names.join(u' ').toStdString();
    spin(60ms);
}

class TitleBarMenuTest : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeWindowManager windows;
    QWidget window;
    TitleBarMenuHost host{&window};
    VarnoTitleBarMenuButton* button = nullptr;
    int reloads = 0;
    int signOuts = 0;

    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through tests/x11/on-desktop";
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        Platform::instance().windowManager = &windows;
        AppCommands::instance().setWebApp(&window, {{},
                                                     [this]() -> QCoro::Task<> {
                                                         ++reloads;
                                                         co_return;
                                                     },
                                                     [this]() -> QCoro::Task<> {
                                                         ++signOuts;
                                                         co_return;
                                                     }});
        host.install();
        button = new VarnoTitleBarMenuButton(false, Qt::black, true, &window);
        button->move(12, 8);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    }
    void TearDown() override {
        AppCommands::instance().releaseWebApp(&window);
        Platform::instance().windowManager = nullptr;
    }

    // Opens the menu with the button and walks down to the entry `id` from the keyboard;
    // the first Down reaches the top entry, and separators are passed over.
    void choose(const char* id) {
        QTest::mouseClick(button->button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return host.openMenu() && host.openMenu()->isVisible(); }));
        spin(100ms); // the menu takes the keyboard once it is mapped
        QStringList presses;
        bool found = false;
        for (QAction* action : host.openMenu()->actions()) {
            if (action->isSeparator())
                continue;
            presses << QStringLiteral("Down");
            if ((found = action->data().toString() == QLatin1String(id)))
                break;
        }
        ASSERT_TRUE(found) << id;
        presses << QStringLiteral("Return");
        keys(presses);
        ASSERT_TRUE(waitUntil([&] { return !host.openMenu(); }));
    }
};

TEST_F(TitleBarMenuTest, EveryEntryWorksFromTheKeyboard) {
    // The product entry: the about box, closed again from the keyboard.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose("varno");
        ASSERT_TRUE(waitUntil([&] { return host.aboutBox() && host.aboutBox()->isVisible(); }));
        spin(150ms);
        keys({QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return !host.aboutBox(); }));
    }

    // Escape chooses nothing.
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.openMenu() && host.openMenu()->isVisible(); }));
    spin(100ms);
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !host.openMenu(); }));
    spin(100ms);
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());

    // About, reload, sign out, help, contact, close: separators are passed over.
    choose("about");
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 1; }));
    EXPECT_EQ(platform.urlLauncher.opened.last().path(), QStringLiteral("/about"));
    choose("reload");
    ASSERT_TRUE(waitUntil([&] { return reloads == 1; }));
    choose("logout");
    ASSERT_TRUE(waitUntil([&] { return signOuts == 1; }));
    choose("help");
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 2; }));
    EXPECT_EQ(platform.urlLauncher.opened.last().path(), QStringLiteral("/guide"));
    choose("contact");
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 3; }));
    EXPECT_EQ(platform.urlLauncher.opened.last().path(), QStringLiteral("/contact"));
    choose("close");
    ASSERT_TRUE(waitUntil([&] { return windows.actions().contains(QStringLiteral("close")); }));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(signOuts, 1);
}

} // namespace
