/*
 * Tests the desktop frame's title bar against fakes. A fake window manager records window
 * operations and reports state changes, a local HTTP server serves as the service origin, and
 * method-channel handlers act as the native menu host. The fixture builds one frame in a shown
 * 1100x700 window with the light theme and English. Each test drives the frame with simulated
 * mouse, accessibility or window events, then waits for the recorded calls, labels or painted
 * pixels. The last two suites check the application-command registry and theme colour substitution
 * without a frame.
 */
#include "core/config.h"
#include "i18n/interface_texts.h"
#include "platform/method_channel.h"
#include "platform/ordered_arguments.h"
#include "platform/title_bar_menu_request.h"
#include "services/app_commands.h"
#include "services/auth_service.h"
#include "services/desktop_chrome_theme.h"
#include "services/desktop_locale_service.h"
#include "support/await.h"
#include "support/fake_window_manager.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "widgets/caption_icon_painter.h"
#include "widgets/delayed_tooltip.h"
#include "widgets/varno_caption_buttons.h"
#include "widgets/varno_desktop_frame.h"
#include "widgets/varno_theme.h"
#include "widgets/varno_title_bar.h"
#include "widgets/varno_title_bar_menu.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Converted once so that RecordedMenu's setHandler and TearDown's removeHandler use the same key.
const QString menuChannel = QString::fromLatin1(TitleBarMenuRequest::channel);

// A frame in a shown window, with the fakes it talks to.
class FrameTest : public ::testing::Test {
protected:
    FakePlatform platform;
    FakeWindowManager windowSystem;
    TestHttpServer service;
    // Reads service.origin(), so it depends on service being declared above it, because members
    // are built in declaration order.
    ServiceOriginOverride origin{service.origin()};
    AuthService session;
    // Declared after session, so it is destroyed before session; the frame it owns, which holds
    // &session, goes first.
    QWidget window;
    VarnoDesktopFrame* frame = nullptr;

    void SetUp() override {
        // Every request without a specific route gets 200 with an empty JSON object, so calls made
        // by the session or frame succeed.
        service.fallback([](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(200, Json::object());
        });
        // Set before the frame is built so the frame's window operations are recorded by
        // windowSystem rather than reaching a real window.
        Platform::instance().windowManager = &windowSystem;
        DesktopChromeTheme::instance().apply(QStringLiteral("light"));
        // Tooltip and label expectations start from English, whatever language an earlier test
        // left behind.
        await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
        // The window becomes the frame's parent and deletes it; the QLabel is the routed content.
        frame = new VarnoDesktopFrame(new QLabel(QStringLiteral("route")), &session, &window);
        window.resize(1100, 700);
        frame->resize(window.size());
        window.show();
        // grab() and simulated mouse events need the window to be on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Platform, MethodChannels and DesktopChromeTheme are process-wide, so they are reset here;
    // otherwise one test's fakes and handlers would reach the next. spin() drains events still
    // queued.
    void TearDown() override {
        Platform::instance().windowManager = nullptr;
        MethodChannels::instance().removeHandler(menuChannel);
        DesktopChromeTheme::instance().apply(QStringLiteral("light"));
        spin();
    }

    VarnoTitleBar* bar() const { return frame->titleBar(); }
    _WindowsWindowButtons* buttons() const { return bar()->captionButtons(); }
    _WinCaptionButton* middle() const { return buttons()->maximizeButton(); }
    // Renders the widget off screen and reads one pixel in that widget's own coordinates.
    QColor pixel(QWidget* w, QPoint at) const { return w->grab().toImage().pixelColor(at); }
};

TEST_F(FrameTest, MaximisingMakesTheBarCompactAndTheMiddleButtonRestores) {
    // Normal state: 12 px left and 10 px right margins. Maximised or full screen, both become 6.
    EXPECT_EQ(bar()->sideMargins(), QMargins(12, 0, 10, 0));
    EXPECT_EQ(middle()->kind(), _CaptionKind::maximize);
    EXPECT_EQ(middle()->tooltipText(), QStringLiteral("Maximize"));

    // A double click on the empty area asks the window system; its event redraws.
    QTest::mouseDClick(bar()->dragArea(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return frame->isMaximized(); }));
    // actions() lists the names of the recorded window-manager calls in order.
    EXPECT_EQ(windowSystem.actions(), QStringList{QStringLiteral("maximize")});
    EXPECT_EQ(bar()->sideMargins(), QMargins(6, 0, 6, 0));
    EXPECT_EQ(middle()->kind(), _CaptionKind::restore);
    EXPECT_EQ(middle()->tooltipText(), QStringLiteral("Restore"));
    // The tooltip is not rebuilt on a language change; the French text shows that it is looked up
    // when read.
    await(DesktopLocaleService::setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(middle()->tooltipText(), QStringLiteral("Restaurer")); // the current language when shown

    // While maximised, the middle button asks to unmaximise rather than to maximise again.
    QTest::mouseClick(middle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !frame->isMaximized(); }));
    EXPECT_EQ(windowSystem.actions(),
              (QStringList{QStringLiteral("maximize"), QStringLiteral("unmaximize")}));
    EXPECT_EQ(bar()->sideMargins(), QMargins(12, 0, 10, 0));
    EXPECT_EQ(middle()->kind(), _CaptionKind::maximize);
}

TEST_F(FrameTest, InFullScreenTheMiddleButtonLeavesFullScreen) {
    // The first flag is maximised and the second is full screen, as the later report(true, false)
    // leading to isMaximized shows.
    windowSystem.report(false, true); // F11 or the window system
    ASSERT_TRUE(waitUntil([&] { return frame->isFullScreen(); }));
    EXPECT_EQ(bar()->sideMargins(), QMargins(6, 0, 6, 0));
    // Full screen uses the compact margins but keeps the maximise glyph.
    EXPECT_EQ(middle()->kind(), _CaptionKind::maximize);

    QTest::mouseClick(middle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !frame->isFullScreen(); }));
    EXPECT_EQ(windowSystem.actions(), QStringList{QStringLiteral("leaveFullScreen")});
    // Leaving full screen must not turn into a maximise.
    EXPECT_FALSE(windowSystem.maximized);
}

TEST_F(FrameTest, CaptionButtonsRunTheirWindowOperations) {
    struct Case {
        _WinCaptionButton* button;
        const char* operation;
    };
    // windowSystem.calls is cleared before each case, so each button must produce exactly its one
    // operation.
    for (const Case& c :
         {Case{buttons()->minimizeButton(), "minimize"}, Case{buttons()->closeButton(), "close"}}) {
        windowSystem.calls.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] {
            return windowSystem.actions() == QStringList{QString::fromLatin1(c.operation)};
        })) << c.operation
            << ": " << windowSystem.actions().join(u',').toStdString();
    }
    // A press that ends outside the button is no click.
    windowSystem.calls.clear();
    QTest::mousePress(buttons()->closeButton(), Qt::LeftButton);
    // The release lands 30 px left of the button's origin, outside it.
    QTest::mouseRelease(buttons()->closeButton(), Qt::LeftButton, {}, QPoint(-30, 10));
    spin();
    EXPECT_TRUE(windowSystem.actions().isEmpty());
}

TEST_F(FrameTest, DraggingStartsPastTheDragDistanceNotOnThePress) {
    // The threshold comes from the platform's style hints, so the offsets below are relative to
    // it. With a distance of 10, moves of 5 and 9 px stay below it and 10 px starts the drag.
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    // With a distance of 2 or less, distance/2 and distance-1 would no longer be distinct moves
    // below the threshold.
    ASSERT_GT(distance, 2);
    // Builds the move event by hand so its button state carries Qt::LeftButton, as in a held drag.
    const auto moveTo = [](QWidget* handle, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), handle->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    };
    // Both the logo and the empty drag area act as handles.
    for (QWidget* handle : {bar()->logo(), bar()->dragArea()}) {
        windowSystem.drags = 0;
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(windowSystem.drags, 0);
        // A hand's jitter during a click is no drag.
        moveTo(handle, QPoint(5 + distance / 2, 5));
        moveTo(handle, QPoint(5, 5 + distance - 1));
        EXPECT_EQ(windowSystem.drags, 0);
        moveTo(handle, QPoint(5 + distance, 6));
        // A further 4 px past the threshold must not start a second drag for the same press.
        moveTo(handle, QPoint(5 + distance + 4, 6)); // one drag per press
        EXPECT_EQ(windowSystem.drags, 1);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5 + distance + 4, 6));
    }
    // A jittery double click still maximises, without a drag.
    windowSystem.drags = 0;
    windowSystem.calls.clear();
    QWidget* area = bar()->dragArea();
    // The move of 2 px right and 1 px down stays under the drag distance, so the press, move and
    // double click count as a double click.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 10));
    moveTo(area, QPoint(22, 11));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(22, 11));
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(21, 12));
    spin();
    EXPECT_EQ(windowSystem.drags, 0);
    EXPECT_TRUE(windowSystem.actions().contains(QStringLiteral("maximize"))) << windowSystem.actions().join(',').toStdString();
    // A click, and a movement without a button held, never hand over the pointer.
    windowSystem.drags = 0;
    QTest::mouseClick(bar()->logo(), Qt::LeftButton);
    // Sent with no button held, so it must not start a drag.
    QTest::mouseMove(bar()->dragArea(), QPoint(40, 10));
    EXPECT_EQ(windowSystem.drags, 0);
}

TEST_F(FrameTest, AccessibleLabelsFollowTheLanguageAsTheTooltipsDo) {
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // Returns "(none)" when no accessible interface exists, so a missing one fails the
        // comparison instead of dereferencing null.
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    struct Case {
        QWidget* button;
        const char* key;
    };
    const Case cases[] = {{buttons()->minimizeButton(), "win_minimize"},
                          {buttons()->maximizeButton(), "win_maximize"},
                          {buttons()->closeButton(), "win_close"},
                          {bar()->menuButton()->button(), "chrome_menu"}};
    for (const char* language : {"en", "fr", "de"}) {
        await(DesktopLocaleService::setLanguage(QString::fromLatin1(language)));
        for (const Case& c : cases)
            EXPECT_EQ(name(c.button), InterfaceTexts::t(QString::fromLatin1(language), QString::fromLatin1(c.key)))
                << language << " " << c.key;
    }
    // French and English must differ, or the loop above would not show that the labels switch.
    EXPECT_NE(InterfaceTexts::t(QStringLiteral("fr"), QStringLiteral("win_close")),
              InterfaceTexts::t(QStringLiteral("en"), QStringLiteral("win_close")));
    // The restore button's label replaces the maximise button's, in the language of now.
    windowSystem.report(true, false);
    ASSERT_TRUE(waitUntil([&] { return frame->isMaximized(); }));
    // The language is still "de" from the loop's last pass.
    EXPECT_EQ(name(buttons()->maximizeButton()), InterfaceTexts::t(QStringLiteral("de"), QStringLiteral("win_restore")));
    // A screen reader's press works as a click.
    windowSystem.calls.clear();
    // The accessibility press action goes through the same path as a mouse click.
    QAccessible::queryAccessibleInterface(buttons()->minimizeButton())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return windowSystem.actions().contains(QStringLiteral("minimize")); }));
    // Later tests expect English.
    await(DesktopLocaleService::setLanguage(QStringLiteral("en")));
}

TEST_F(FrameTest, FollowsTheChromeTheme) {
    const QPoint inBar(bar()->dragArea()->geometry().center());
    struct Case {
        const char* theme;
        QRgb background;
    };
    // Dark appears twice, so switching away from it and back to it is both covered. Classic paints
    // the same background as light but does not count as dark.
    for (const Case& c : {Case{"dark", 0xFF111113}, Case{"classic", 0xFFFFFFFF}, Case{"dark", 0xFF111113},
                          Case{"light", 0xFFFFFFFF}}) {
        DesktopChromeTheme::instance().apply(QString::fromLatin1(c.theme));
        EXPECT_EQ(bar()->dark(), QByteArray(c.theme) == "dark") << c.theme;
        EXPECT_EQ(pixel(bar(), inBar).rgba(), c.background) << c.theme;
        // A point 3 px inside the frame's bottom-left corner checks that the frame's own
        // background follows the theme, not only the bar's.
        EXPECT_EQ(pixel(frame, QPoint(3, frame->height() - 3)).rgba(), c.background) << c.theme;
    }
}

TEST_F(FrameTest, SignOutIsOfferedOnlyWhileSignedIn) {
    VarnoTitleBarMenuButton* menu = bar()->menuButton();
    EXPECT_FALSE(menu->showLogout());
    // Signing in through applyOAuthSession must turn the sign-out entry on, and logout() must turn
    // it off again.
    ASSERT_TRUE(await(session.applyOAuthSession(Json{{"id", 7}}, QStringLiteral("T"), false)));
    EXPECT_TRUE(menu->showLogout());
    await(session.logout());
    EXPECT_FALSE(menu->showLogout());

    // With no content and no session, sign-out stays hidden and the empty content area has size
    // 0x0.
    VarnoDesktopFrame orphan(nullptr, nullptr); // no session above it
    EXPECT_FALSE(orphan.titleBar()->menuButton()->showLogout());
    EXPECT_EQ(orphan.content()->size(), QSize(0, 0));
}

TEST_F(FrameTest, GainingFocusDeliversTheWaitingLinkOnceFromTheShownFrame) {
    int polls = 0;
    // The hook is static and shared by every frame, and it is cleared at the end so other tests do
    // not call into the local counter.
    VarnoDesktopFrame::setFocusGainedHook([&polls] { ++polls; });
    // The hidden second frame also hears the window event; polls staying at 1 shows that only the
    // shown frame calls the hook.
    auto* leaving = new VarnoDesktopFrame(nullptr, &session, &window);
    leaving->hide(); // a route being replaced
    Q_EMIT windowSystem.windowEvent(WindowEvent::Blur);
    Q_EMIT windowSystem.windowEvent(WindowEvent::Focus);
    EXPECT_EQ(polls, 1);
    VarnoDesktopFrame::setFocusGainedHook({});
    Q_EMIT windowSystem.windowEvent(WindowEvent::Focus);
    EXPECT_EQ(polls, 1);
}

TEST_F(FrameTest, CaptionButtonHoverFadesInAndItsTooltipWaits) {
    _WinCaptionButton* close = buttons()->closeButton();
    _WinCaptionButton* minimize = buttons()->minimizeButton();
    // The hover fades in over 90 ms and the tooltip waits 500 ms.
    EXPECT_EQ(close->hoverAnimation()->duration(), 90);
    EXPECT_EQ(close->toolTip()->timer()->interval(), 500);
    EXPECT_EQ(close->backgroundColor().alpha(), 0);

    QTest::mouseMove(close);
    ASSERT_TRUE(waitUntil([&] { return close->hovered(); }));
    EXPECT_TRUE(close->toolTip()->timer()->isActive());
    ASSERT_TRUE(waitUntil([&] { return close->hoverAnimation()->state() == QAbstractAnimation::Stopped; }));
    // The close button has its own hover colour, unlike the minimise button, which uses the light
    // chrome palette's hover colour.
    EXPECT_EQ(close->backgroundColor(), QColor::fromRgba(0x14EF4444));

    QTest::mouseMove(minimize);
    ASSERT_TRUE(waitUntil([&] { return minimize->hovered() && !close->hovered(); }));
    // Leaving the close button stops its pending tooltip.
    EXPECT_FALSE(close->toolTip()->timer()->isActive());
    ASSERT_TRUE(
        waitUntil([&] { return minimize->hoverAnimation()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(minimize->backgroundColor(), VarnoTheme::chromeColors(false).hover);
    EXPECT_EQ(minimize->backgroundColor(), QColor::fromRgba(0xFFF5F3FF));
}

// --- The title-bar menu button ---

struct RecordedMenu {
    // One entry per "show" request, in arrival order.
    QList<QVariant> arguments;
    QVariant answer;
    // When set, the handler throws VarnoError to act as a host that refuses to show the menu.
    bool fail = false;

    // The handler captures this, so the RecordedMenu must outlive every click it answers. Nothing
    // here removes it again; TearDown does.
    RecordedMenu() {
        MethodChannels::instance().setHandler(
            menuChannel, [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                EXPECT_EQ(method, QStringLiteral("show"));
                arguments << argument;
                if (fail)
                    throw VarnoError(VarnoError::Kind::Channel, "host refused");
                co_return answer;
            });
    }
};

TEST_F(FrameTest, MenuIsAskedForWithItsArgumentsInOrderAndTheButtonsRectangle) {
    RecordedMenu host;
    VarnoTitleBarMenuButton* menu = bar()->menuButton();
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.arguments.size() == 1; }));
    ASSERT_EQ(host.arguments[0].metaType(), QMetaType::fromType<OrderedArguments>());
    // OrderedArguments keeps insertion order, so the key order below can be checked.
    const OrderedArguments args = host.arguments[0].value<OrderedArguments>();

    QStringList keys;
    for (const auto& entry : args)
        keys << entry.first;
    // First the label texts, then the about texts, the flags, the button's rectangle and the drawn
    // items. start_at_login has a label but is not among the drawn rows below.
    EXPECT_EQ(keys, (QStringList{"varno", "about", "reload", "logout", "help", "contact", "keep_running",
                                 "start_at_login", "close",
                                 "aboutTitle", "aboutBody", "showLogout", "dark", "anchorLeft", "anchorTop",
                                 "anchorRight", "anchorBottom", "items"}));
    const QVariant argument = host.arguments[0];
    const auto value = [&](const char* key) {
        return argumentValue(argument, QString::fromLatin1(key));
    };
    EXPECT_EQ(value("about").toString(), QStringLiteral("About us"));
    EXPECT_EQ(value("help").toString(), QStringLiteral("Help Center"));
    EXPECT_EQ(value("aboutTitle").toString(), QStringLiteral("About Varno"));
    EXPECT_EQ(value("aboutBody").toString(), QStringLiteral("Your intelligent agenda\n\nVersion ") + QString::fromLatin1(Config::clientVersion));
    EXPECT_EQ(value("showLogout"), QVariant(false));
    EXPECT_EQ(value("dark"), QVariant(false));
    // What the menu draws: the title bar's rows, sign-out left out for a signed-out user.
    QStringList drawn;
    for (const MenuEntry& item : TitleBarMenuRequest::fromArgument(argument).items)
        drawn << (item.separator ? QStringLiteral("-") : item.id);
    // Separators are recorded as "-". Because the user is signed out, logout is absent.
    EXPECT_EQ(drawn, (QStringList{"varno", "-", "about", "reload", "-", "help", "contact", "-", "keep_running",
                                  "-", "close"}));
    // The anchor is the button's rectangle in window coordinates, 30x30 px.
    const QPointF topLeft = menu->button()->mapTo(&window, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(value("anchorLeft").toDouble(), topLeft.x());
    EXPECT_DOUBLE_EQ(value("anchorTop").toDouble(), topLeft.y());
    EXPECT_DOUBLE_EQ(value("anchorRight").toDouble() - value("anchorLeft").toDouble(), 30);
    EXPECT_DOUBLE_EQ(value("anchorBottom").toDouble() - value("anchorTop").toDouble(), 30);
    // 12 matches the bar's left margin; the x must lie past that plus 22 more.
    EXPECT_GT(topLeft.x(), 12 + 22); // right of the logo

    // Labels are looked up at every opening.
    await(DesktopLocaleService::setLanguage(QStringLiteral("fr")));
    DesktopChromeTheme::instance().apply(QStringLiteral("dark"));
    // The second opening must carry French labels and dark true, because both are read again at
    // every opening.
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.arguments.size() == 2; }));
    EXPECT_EQ(argumentValue(host.arguments[1], QStringLiteral("about")).toString(),
              QStringLiteral("À propos"));
    EXPECT_EQ(argumentValue(host.arguments[1], QStringLiteral("dark")), QVariant(true));
}

TEST_F(FrameTest, MenuChoicesAreCarriedOut) {
    RecordedMenu host;
    QObject home; // the screen that shows the web application
    QStringList ran;
    // The entries are an empty first field, then reload and sign-out; each records its name in
    // ran.
    AppCommands::instance().setWebApp(&home, {{},
                                              [&ran]() -> QCoro::Task<> {
                                                  ran << QStringLiteral("reload");
                                                  co_return;
                                              },
                                              [&ran]() -> QCoro::Task<> {
                                                  ran << QStringLiteral("logout");
                                                  co_return;
                                              }});
    VarnoTitleBarMenuButton* menu = bar()->menuButton();
    const QString originText = service.origin();
    struct Case {
        QVariant answer;
        bool signedIn;
        QStringList hooks;
        QStringList window;
        QStringList opened;
    };
    // Each case gives the menu's answer, the signed-in flag, and the expected hooks run, window
    // operations and opened URLs. Help, about and contact open pages under the test server's
    // origin.
    const Case cases[] = {
        {QStringLiteral("help"), false, {}, {}, {originText + "/guide"}},
        {QStringLiteral("about"), false, {}, {}, {originText + "/about"}},
        {QStringLiteral("contact"), true, {}, {}, {originText + "/contact"}},
        {QStringLiteral("reload"), false, {"reload"}, {}, {}},
        {QStringLiteral("logout"), true, {"logout"}, {}, {}},
        {QStringLiteral("logout"), false, {}, {}, {}}, // not offered to a signed-out user
        {QStringLiteral("close"), false, {}, {"close"}, {}},
        {QStringLiteral("varno"), true, {}, {}, {}},
        {QVariant(), true, {}, {}, {}},             // dismissed
        {QStringLiteral("Help"), true, {}, {}, {}}, // identifiers compare exactly
        {QStringLiteral("open"), true, {}, {}, {}}, // the tray's entries are not the title bar's
        {QStringLiteral("quit"), true, {}, {}, {}},
        {QVariant(true), true, {}, {}, {}}, // not an identifier
    };
    for (const Case& c : cases) {
        ran.clear();
        windowSystem.calls.clear();
        platform.urlLauncher.opened.clear();
        // Only the signed-in flag changes per case.
        menu->setState(false, Qt::black, c.signedIn);
        host.answer = c.answer;
        const qsizetype before = host.arguments.size();
        QTest::mouseClick(menu->button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return host.arguments.size() == before + 1; }));
        // The chosen command runs after the menu answers, so the test waits 30 ms before checking
        // its effects.
        spin(std::chrono::milliseconds(30));
        QStringList opened;
        for (const QUrl& url : platform.urlLauncher.opened)
            opened << url.toString();
        const std::string name = c.answer.toString().toStdString() + (c.signedIn ? " signed in" : "");
        EXPECT_EQ(ran, c.hooks) << name;
        EXPECT_EQ(windowSystem.actions(), c.window) << name;
        EXPECT_EQ(opened, c.opened) << name;
    }
    // The singleton must not keep the local home object after this test.
    AppCommands::instance().releaseWebApp(&home);
}

TEST_F(FrameTest, MenuDoesNothingWhenTheHostFailsOrNoScreenShowsTheWebApp) {
    RecordedMenu host;
    // The answer "help" would open a page; with the host failing, nothing may open.
    host.fail = true;
    host.answer = QStringLiteral("help");
    QTest::mouseClick(bar()->menuButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.arguments.size() == 1; }));
    spin();
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());

    // On the login screen nobody takes the web application's commands.
    host.fail = false;
    // No screen has registered, so reload and logout must complete without effect.
    ASSERT_FALSE(AppCommands::instance().hasWebApp());
    bar()->menuButton()->setState(false, Qt::black, true);
    for (const char* id : {"reload", "logout"}) {
        host.answer = QString::fromLatin1(id);
        // The await returning shows that a choice with no registered web app does not throw.
        await(bar()->menuButton()->_open());
    }

    // No handler at all: the click is lost quietly.
    MethodChannels::instance().removeHandler(menuChannel);
    QTest::mouseClick(bar()->menuButton()->button(), Qt::LeftButton);
    spin();

    // An address that does not parse opens nothing.
    await(AppCommands::instance().openServicePage(QStringLiteral("/gu ide")));
    await(AppCommands::instance().openServicePage(QStringLiteral(":99999/guide")));
    EXPECT_TRUE(platform.urlLauncher.opened.isEmpty());
}

TEST_F(FrameTest, MenuIsNotAskedForBeforeTheButtonIsLaidOut) {
    RecordedMenu host;
    // Never shown or laid out, so it has no position to anchor a menu to.
    VarnoTitleBarMenuButton loose(false, Qt::black, false); // never shown
    loose.button()->click();
    await(loose._open());
    EXPECT_TRUE(host.arguments.isEmpty());
}

// The title-bar menu, the tray and the desktop menu reach the screen that shows the web
// application through the application's commands.
TEST(AppCommandsTest, TheNewestScreenHoldsTheWebApplicationsCommandsUntilItEnds) {
    // first counts calls to the older screen's commands and second counts calls to the newer
    // one's.
    int first = 0, second = 0;
    auto counter = [](int* n) {
        return [n]() -> QCoro::Task<> {
            ++*n;
            co_return;
        };
    };
    AppCommands& commands = AppCommands::instance();
    QObject older, newer;
    commands.setWebApp(&older, {{}, counter(&first), counter(&first)});
    // The newest registration replaces the older one.
    commands.setWebApp(&newer, {{}, counter(&second), {}}); // a second home screen takes over
    // Releasing an owner that no longer holds the commands leaves the current holder in place.
    commands.releaseWebApp(&older);                          // the older one ending leaves it be
    EXPECT_TRUE(commands.hasWebApp());
    await(commands.reload());
    await(commands.signOut()); // the newer screen has no sign-out: nothing runs
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    {
        QObject gone;
        // The registration ends when the owning QObject is destroyed at the end of the block.
        commands.setWebApp(&gone, {{}, counter(&first), counter(&first)});
    } // commands never outlive the screen that gave them
    EXPECT_FALSE(commands.hasWebApp());
    await(commands.reload());
    await(commands.signOut());
    EXPECT_EQ(first, 0);
}

// Style sheets name the theme's colours; what a sheet says besides is left alone.
TEST(ThemeTest, StyleSheetsTakeTheThemesColoursByName) {
    const struct {
        const char* css;
        const char* expected;
    } cases[] = {
        {"color: @violet;", "color: #6c63ff;"},
        {"color: @violetHover; border-color: @violet;", "color: #5148e0; border-color: #6c63ff;"},
        {"width:calc(100% - 16px);color:@white", "width:calc(100% - 16px);color:#ffffff"},
        {"@media print { a { color: @ink } }", "@media print { a { color: #111827 } }"},
        {"no colour here", "no colour here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarnoTheme::themed(QString::fromLatin1(c.css)), QString::fromLatin1(c.expected)) << c.css;
}

} // namespace
