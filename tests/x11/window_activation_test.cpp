// Raising the window for a later start on a real X server: the window comes to the
// front with the launch's startup id on it, and ending a launch's feedback is harmless.

#include "platform/ui/window_activation.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

QString property(QWidget& window, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

TEST(WindowActivation, TheLaterStartsLaunchBringsTheWindowForward) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through tests/x11/on-desktop";
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWidget ours, other;
    ours.setWindowTitle(QStringLiteral("client"));
    ours.resize(400, 300);
    other.resize(400, 300);
    ours.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    ours.showMinimized();
    spin(std::chrono::milliseconds(200));

    const QString startupId = QStringLiteral("launcher-1-host-varno-0_TIME4242");
    window_activation::activate(&ours, QString(), startupId);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &ours && !ours.isMinimized(); }));
    EXPECT_TRUE(property(ours, "_NET_STARTUP_ID").contains(startupId)) << property(ours, "_NET_STARTUP_ID").toStdString();

    // The later start's own launch feedback ends; nothing else changes.
    window_activation::finishStartup(startupId);
    window_activation::finishStartup(QStringLiteral("with \"quotes\" and \\ backslash_TIME1"));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(QApplication::activeWindow(), &ours);
}

// Every launch id reaches the window, whatever its time: mutter under XWayland hands out
// ids ending in "_TIME0" and activates the window that carries one, while it refuses an
// activation request stamped with the client's last input. A start that brings only an
// activation token hands that on. A window hidden since start comes up with it.
TEST(WindowActivation, TheWindowCarriesEveryLaunchIdWhateverItsTime) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through tests/x11/on-desktop";
    QGuiApplication::setQuitOnLastWindowClosed(false);
    struct Case {
        QString activationToken;
        QString startupId;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("ab0da052-5c1e-4b8a-9b55-52f5a3d0e6e1_TIME0"),
         QStringLiteral("ab0da052-5c1e-4b8a-9b55-52f5a3d0e6e1_TIME0"),
         QStringLiteral("ab0da052-5c1e-4b8a-9b55-52f5a3d0e6e1_TIME0")},
        {QString(), QStringLiteral("launcher-7-host-varno-0"), QStringLiteral("launcher-7-host-varno-0")},
        {QStringLiteral("wayland-launcher-token-1"), QString(), QStringLiteral("wayland-launcher-token-1")},
        {QString(), QStringLiteral("launcher-8-host-varno-0_TIME5151"), QStringLiteral("launcher-8-host-varno-0_TIME5151")},
    };
    for (const Case& c : cases) {
        QWidget window; // never shown before, as after a start at log-in
        window.resize(300, 200);
        window_activation::activate(&window, c.activationToken, c.startupId);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.expected.toStdString();
        EXPECT_TRUE(property(window, "_NET_STARTUP_ID").contains(QStringLiteral("\"%1\"").arg(c.expected)))
            << property(window, "_NET_STARTUP_ID").toStdString();
    }
}

} // namespace
