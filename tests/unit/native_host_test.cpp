#include "host/desktop_menu_host.h"
#include "host/window_chrome_host.h"
#include "platform/method_channel.h"
#include "platform/ui/caption_appearance.h"
#include "services/desktop_chrome_theme.h"
#include "support/await.h"
#include "support/fakes.h"
#include "widgets/varno_theme.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

using testing_support::await;
using testing_support::waitUntil;

namespace {

struct RecordingAppearance final : CaptionAppearance {
    QList<bool>* applied;
    QList<QColor> edges;
    explicit RecordingAppearance(QList<bool>* out)
        : applied(out) {}
    void setCaptionDark(QWidget*, bool dark, QColor edge) override {
        applied->append(dark);
        edges.append(edge);
    }
};

QVariant call(const QString& method, const QVariant& argument) {
    return await(
        MethodChannels::instance().invokeMethod(QStringLiteral("varno/window_chrome"), method, argument));
}

TEST(WindowChromeHostTest, KeepsTheCaptionStateOnlyFromWellFormedRequests) {
    QWidget window;
    QList<bool> applied;
    RecordingAppearance appearance(&applied);
    FakePlatform platform;
    platform.caption(&appearance);
    WindowChromeHost host(&window);
    host.install();

    struct Case {
        const char* name;
        QString method;
        QVariant argument;
        bool darkAfter;
    };
    const QVariantMap darkOn{{QStringLiteral("dark"), true}};
    const QVariantMap darkOff{{QStringLiteral("dark"), false}};
    const Case cases[] = {
        {"dark", QStringLiteral("setCaptionDark"), darkOn, true},
        {"unknown method", QStringLiteral("setCaptionLight"), darkOff, true},
        {"not a map", QStringLiteral("setCaptionDark"), QVariant(false), true},
        {"not a boolean", QStringLiteral("setCaptionDark"),
         QVariantMap{{QStringLiteral("dark"), QStringLiteral("no")}}, true},
        {"no argument", QStringLiteral("setCaptionDark"), QVariant(), true},
        {"light", QStringLiteral("setCaptionDark"), darkOff, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(call(c.method, c.argument).isValid()) << c.name;
        EXPECT_EQ(host.captionDark(), c.darkAfter) << c.name;
    }
    EXPECT_EQ(applied, (QList<bool>{true, false}));
    // The border takes the frame's own colour, dark or light.
    EXPECT_EQ(appearance.edges, (QList<QColor>{VarnoTheme::chromeColors(true).background,
                                               VarnoTheme::chromeColors(false).background}));
}

TEST(WindowChromeHostTest, NativeCaptionColoursAreTheFramesInWindowsByteOrder) {
    const NativeCaption dark = nativeCaptionFor(true, QColor(0x13, 0x15, 0x2A));
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.borderColor, 0x2A1513u);
    EXPECT_EQ(dark.captionColor, 0x2A1513u);
    const NativeCaption light = nativeCaptionFor(false, QColor::fromRgba(0x80F4F5F7));
    EXPECT_FALSE(light.dark);
    EXPECT_EQ(light.borderColor, 0xF7F5F4u); // no alpha byte: DWM reads it as a colour
}

TEST(WindowChromeHostTest, FollowsTheChromeThemeAndLeavesWithTheHost) {
    DesktopChromeTheme::instance().apply(QStringLiteral("light"));
    {
        QWidget window;
        WindowChromeHost host(&window);
        host.install();
        DesktopChromeTheme::instance().apply(QStringLiteral("dark"));
        EXPECT_TRUE(waitUntil([&] { return host.captionDark(); }));
        DesktopChromeTheme::instance().apply(QStringLiteral("classic"));
        EXPECT_TRUE(waitUntil([&] { return !host.captionDark(); }));
    }
    EXPECT_FALSE(MethodChannels::instance().hasHandler(QStringLiteral("varno/window_chrome")));
}

TEST(DesktopMenuHostTest, PreferencesShortcutAsksTheClientToOpenSettings) {
    QWidget window;
    auto* field = new QLineEdit(&window); // the shortcut works while typing, too
    (new QVBoxLayout(&window))->addWidget(field);
    DesktopMenuHost host(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // Nobody listening yet: the press is simply lost.
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    testing_support::spin();

    QStringList methods;
    MethodChannels::instance().setHandler(QStringLiteral("varno/desktop_menu"),
                                          [&methods](QString method, QVariant) -> QCoro::Task<QVariant> {
                                              methods << method;
                                              co_return QVariant();
                                          });
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return methods.size() == 1; }));
    QTest::keyClick(field, Qt::Key_Comma); // a plain comma is text
    testing_support::spin();
    MethodChannels::instance().removeHandler(QStringLiteral("varno/desktop_menu"));
    EXPECT_EQ(methods, QStringList{QStringLiteral("openSettings")});
    EXPECT_EQ(field->text(), QStringLiteral(","));
}

} // namespace
