/*
 * These tests cover the host that shows the client's title-bar menu as a native QMenu when a
 * "show" call arrives on the menu method channel. A request carries the entries, their labels, the
 * about text, the sign-out and dark flags, and an anchor rectangle. The host opens the menu at the
 * anchor's bottom-left and answers the call with the chosen entry's id, or with an invalid value
 * when the menu is dismissed or replaced. The fixture shows a real window, installs the host, and
 * drives menus with simulated clicks and keys. It ends with the whole path from the title-bar
 * button to the browser.
 */
#include "host/title_bar_menu_host.h"
#include "platform/method_channel.h"
#include "platform/title_bar_menu_request.h"
#include "services/client_commands.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fake_window_manager.h"
#include "support/fakes.h"
#include "widgets/varno_theme.h"
#include "widgets/varno_title_bar_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

const QString channel = QString::fromLatin1(TitleBarMenuRequest::channel);

// The client's title-bar menu, each label written as "[id]" so that the labels drawn are
// seen to be the request's.
QVariant request(bool showLogout, bool dark, QList<MenuEntry> items = {}) {
    TitleBarMenuRequest request;
    // With no entries given, the client's own English title-bar entries are used, and signedIn
    // decides whether sign-out is among them.
    if (items.isEmpty())
        items = ClientCommands::client().entries(CommandMenu::TitleBar, QStringLiteral("en"),
                                                 {.signedIn = showLogout});
    // Separators get no label; every other entry is labelled "[id]".
    for (const MenuEntry& item : items)
        if (!item.separator)
            request.labels.append({item.id, QStringLiteral("[%1]").arg(item.id)});
    request.items = items;
    request.aboutTitle = QStringLiteral("About Varno");
    request.aboutBody = QStringLiteral("Your intelligent agenda\n\nVersion 1.0.27");
    request.showLogout = showLogout;
    request.dark = dark;
    // The anchor runs from (40,9) to (70,39), so the menu is expected at (40,39) in window
    // coordinates.
    request.anchor = QRectF(QPointF(40, 9), QPointF(70, 39));
    return request.toArgument();
}

class TitleBarMenuHostTest : public ::testing::Test {
protected:
    QWidget window;
    TitleBarMenuHost host{&window};
    std::optional<QVariant> answer;

    void SetUp() override {
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        host.install();
    }

    // Asks for the menu the way the client does and waits until it is on screen.
    QMenu* open(bool showLogout, bool dark, QList<MenuEntry> items = {}) {
        answer.reset();
        // A coroutine that is started without being awaited: the call stays pending while the menu
        // is open, and its result lands in answer once the menu closes.
        [](TitleBarMenuHostTest* t, QVariant argument) -> QCoro::Task<> {
            t->answer =
                co_await MethodChannels::instance().invokeMethod(channel, QStringLiteral("show"), argument);
        }(this, request(showLogout, dark, std::move(items)));
        EXPECT_TRUE(waitUntil([&] { return host.openMenu() && host.openMenu()->isVisible(); }));
        return host.openMenu();
    }
    static QStringList labels(QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    // Finds an entry by the id kept in its action data, not by its drawn label.
    static QAction* item(QMenu* menu, const QString& id) {
        for (QAction* action : menu->actions())
            if (action->data().toString() == id)
                return action;
        return nullptr;
    }
    void choose(QMenu* menu, const QString& id) {
        QAction* action = item(menu, id);
        ASSERT_NE(action, nullptr) << id.toStdString();
        // Clicks the centre of the entry as the menu laid it out.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

TEST_F(TitleBarMenuHostTest, ShowsTheItemsUnderTheAnchorAndAnswersTheChoice) {
    QMenu* menu = open(true, false);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (QStringList{"[varno]", "-", "[about]", "[reload]", "[logout]", "-", "[help]",
                                         "[contact]", "-", "[keep_running]", "-", "[close]"}));
    EXPECT_EQ(menu->pos(), window.mapToGlobal(QPoint(40, 39)));
    choose(menu, QStringLiteral("help"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QVariant(QStringLiteral("help")));
    EXPECT_TRUE(waitUntil([&] { return !host.openMenu(); }));
}

TEST_F(TitleBarMenuHostTest, SignOutOnlyWhenOfferedAndDarkWhenAsked) {
    QMenu* menu = open(false, true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(item(menu, QStringLiteral("logout")), nullptr);
    // The twelve entries minus sign-out leave eleven.
    EXPECT_EQ(labels(menu).size(), 11);
    const QImage look = menu->grab().toImage();
    // A pixel near the bottom centre of the grabbed menu, compared with the dark theme's menu
    // background.
    const QColor middle = look.pixelColor(look.width() / 2, look.height() - 4);
    EXPECT_EQ(middle.rgb(), VarnoTheme::chromeColors(true).menuBackground.rgb());
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(TitleBarMenuHostTest, DismissingAnswersNothing) {
    QMenu* menu = open(true, false);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // A dismissed menu answers with an invalid QVariant.
    EXPECT_FALSE(answer->isValid());

    // A second request while a menu is open dismisses the first one.
    QMenu* first = open(true, false);
    std::optional<QVariant> firstAnswer;
    // A guarded pointer, so the comparison below stays valid even after the first menu has been
    // deleted.
    const QPointer<QMenu> firstMenu(first);
    answer.reset();
    // This second request's result goes into firstAnswer. The pending result of the earlier call
    // still goes into answer, and the replacement dismisses that call with an invalid value.
    [](std::optional<QVariant>* out) -> QCoro::Task<> {
        *out = co_await MethodChannels::instance().invokeMethod(channel, QStringLiteral("show"),
                                                                request(true, false));
    }(&firstAnswer);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->isValid());
    // Waits for the replacement menu, which is a different object from the first.
    ASSERT_TRUE(waitUntil([&] { return host.openMenu() && host.openMenu() != firstMenu; }));
    choose(host.openMenu(), QStringLiteral("contact"));
    ASSERT_TRUE(waitUntil([&] { return firstAnswer.has_value(); }));
    EXPECT_EQ(*firstAnswer, QVariant(QStringLiteral("contact")));
}

TEST_F(TitleBarMenuHostTest, ProductEntryShowsTheAboutBox) {
    QMenu* menu = open(true, false);
    ASSERT_NE(menu, nullptr);
    // Choosing the product entry both answers its id and shows an about box with the request's
    // title and body.
    choose(menu, QStringLiteral("varno"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QVariant(QStringLiteral("varno")));
    auto* about = qobject_cast<QMessageBox*>(host.aboutBox());
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Varno"));
    EXPECT_EQ(about->text(), QStringLiteral("Your intelligent agenda\n\nVersion 1.0.27"));
    about->close();
}

// Entries are drawn with the state the request gives them; what cannot be chosen is not
// answered.
TEST_F(TitleBarMenuHostTest, DrawsEachEntrysState) {
    // Entries that set heading, checkable, checked and enabled explicitly, with no sign-out entry.
    const QList<MenuEntry> items{
        {.id = QStringLiteral("varno"), .heading = true},
        {.separator = true},
        {.id = QStringLiteral("keep"), .checkable = true, .checked = true},
        {.id = QStringLiteral("start"), .checkable = true},
        {.id = QStringLiteral("help"), .enabled = false},
        {.id = QStringLiteral("close")},
    };
    QMenu* menu = open(false, false, items);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (QStringList{"[varno]", "-", "[keep]", "[start]", "[help]", "[close]"}));
    // A heading entry is drawn bold.
    EXPECT_TRUE(item(menu, QStringLiteral("varno"))->font().bold());
    EXPECT_FALSE(item(menu, QStringLiteral("close"))->font().bold());
    QAction* keep = item(menu, QStringLiteral("keep"));
    QAction* start = item(menu, QStringLiteral("start"));
    EXPECT_TRUE(keep->isCheckable() && keep->isChecked());
    EXPECT_TRUE(start->isCheckable() && !start->isChecked());
    EXPECT_FALSE(item(menu, QStringLiteral("close"))->isCheckable());
    EXPECT_FALSE(item(menu, QStringLiteral("help"))->isEnabled());

    choose(menu, QStringLiteral("help")); // disabled: the menu stays open
    spin();
    // No answer arrives, because a disabled entry cannot be chosen.
    EXPECT_FALSE(answer.has_value());
    choose(menu, QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QVariant(QStringLiteral("start")));
}

TEST_F(TitleBarMenuHostTest, OtherMethodsHaveNoAnswer) {
    // Any method other than "show" answers with an invalid value and opens nothing.
    const QVariant none =
        await(MethodChannels::instance().invokeMethod(channel, QStringLiteral("hide"), QVariant()));
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(host.openMenu(), nullptr);
}

// The whole way: the title-bar button, the native menu, and the chosen page in the
// system browser.
TEST_F(TitleBarMenuHostTest, ChoosingContactFromTheButtonOpensThePageInTheBrowser) {
    // The fake platform records the addresses the client asks the URL launcher to open.
    FakePlatform platform;
    // German is set so the labels come from the locale, which turns contact into "Kontakt";
    // English is put back at the end.
    await(DesktopLocaleService::setLanguage(QStringLiteral("de")));
    auto* button = new VarnoTitleBarMenuButton(false, Qt::black, false, &window);
    // Placed at the same point as the anchor in the other tests, and the menu is expected at the
    // same spot.
    button->move(40, 9);
    button->show();
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.openMenu() && host.openMenu()->isVisible(); }));
    QMenu* menu = host.openMenu();
    EXPECT_EQ(item(menu, QStringLiteral("contact"))->text(), QStringLiteral("Kontakt"));
    EXPECT_EQ(menu->pos(), window.mapToGlobal(QPoint(40, 39)));
    choose(menu, QStringLiteral("contact"));
    ASSERT_TRUE(waitUntil([&] { return platform.urlLauncher.opened.size() == 1; }));
    // Choosing contact from the button's menu goes all the way to the URL launcher with the
    // contact page's path.
    EXPECT_EQ(platform.urlLauncher.opened[0].path(), QStringLiteral("/contact"));
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
}

} // namespace
