// One QApplication for the whole test program, offscreen unless a display is asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine reads these when it starts; as root it cannot use its sandbox.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update");
    // The test programs live away from the client, and its dictionaries with it.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", VARNO_DICTIONARIES_DIR);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varno-tests"));
    QApplication::setOrganizationName(QStringLiteral("Varno"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test set going as it ended (a listener closing on the next turn, an object
    // deleted later) finishes before the program ends, as it would in the client, so the
    // leak checker of the sanitizer build reports only what is really left behind.
    QTimer::singleShot(30, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
