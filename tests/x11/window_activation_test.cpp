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

} // namespace
