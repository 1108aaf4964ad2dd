// One QApplication for the whole test program, offscreen unless a display is asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Test programs run side by side, each case in a process of its own: every process gets
// a home, a runtime folder (the one-client socket, the web engine's) and a temporary
// folder of its own, so two cases never meet in a profile, a settings file or a socket.
// Shared resources are the session bus's names and the keyring, which take turns by name
// (tests/CMakeLists.txt).
class PrivateFolders {
public:
    PrivateFolders()
        : m_root(QDir::tempPath() + QStringLiteral("/varno-test-XXXXXX")) {
        if (!m_root.isValid())
            return;
        const QString root = m_root.path();
        for (const char* name : {"home", "run", "tmp"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
        qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qunsetenv(name);
    }

private:
    QTemporaryDir m_root;
};

} // namespace

int main(int argc, char** argv) {
    // Before anything reads the environment; removed after the application has ended.
    const PrivateFolders folders;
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
