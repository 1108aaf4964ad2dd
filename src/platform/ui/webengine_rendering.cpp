#include "platform/ui/webengine_rendering.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

#include <optional>
#include <utility>

namespace webengine {

namespace {

bool mentions(const QString& flags, const QString& flag) {
    return flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(flag);
}

// Switches through which the user already decided how the engine uses the GPU.
bool userChoseGpu(const QString& flags) {
    static const QStringList gpuSwitches{QStringLiteral("--disable-gpu"), QStringLiteral("--enable-gpu"),
                                         QStringLiteral("--use-gl"), QStringLiteral("--use-angle"),
                                         QStringLiteral("--ignore-gpu-blocklist")};
    const QStringList given = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& flag : given)
        for (const QString& gpuSwitch : gpuSwitches)
            if (flag == gpuSwitch || flag.startsWith(gpuSwitch + QLatin1Char('=')) ||
                flag.startsWith(gpuSwitch + QLatin1Char('-')))
                return true;
    return false;
}

bool hasGpuDevice() {
#ifdef Q_OS_LINUX
    // Mesa drives a GPU through a render node; the proprietary NVIDIA driver has its own.
    const QDir dri(QStringLiteral("/dev/dri"));
    if (!dri.entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty())
        return true;
    return QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
#else
    return true;
#endif
}

} // namespace

RenderingChoice chooseRendering(const RenderingEnvironment& environment) {
    RenderingChoice choice{false, environment.chromiumFlags, environment.xcbGlIntegration};
    const auto add = [&choice](const QString& flag) {
        const QString flags = choice.chromiumFlags.trimmed();
        choice.chromiumFlags = flags.isEmpty() ? flag : flags + QLatin1Char(' ') + flag;
    };
    // Nothing the client shows runs in an engine process without a sandbox (its network
    // service runs in the client), yet the engine keeps a zygote for such processes
    // (~20 MiB on the home screen); should one be needed, it is started directly. The
    // renderers' own zygote stays.
    if (environment.zygotes && !mentions(environment.chromiumFlags, QStringLiteral("--no-zygote")) &&
        !mentions(environment.chromiumFlags, QStringLiteral("--no-unsandboxed-zygote")))
        add(QStringLiteral("--no-unsandboxed-zygote"));
    const bool userChose = !environment.quickBackend.isEmpty() || !environment.rhiBackend.isEmpty() ||
                           userChoseGpu(environment.chromiumFlags);
    if (userChose || (environment.gpuDevice && !environment.softwareGl))
        return choice;
    choice.software = true;
    add(QStringLiteral("--disable-gpu"));
    if (choice.xcbGlIntegration.isEmpty())
        choice.xcbGlIntegration = QStringLiteral("none");
    return choice;
}

namespace {
bool software = false;
std::optional<QByteArray> userFlags; // set while the choice is in the environment
bool glIntegrationSet = false;       // QT_XCB_GL_INTEGRATION is ours until the application is made
} // namespace

bool prepareRendering() {
    RenderingEnvironment environment;
    environment.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    environment.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    environment.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    environment.xcbGlIntegration = qEnvironmentVariable("QT_XCB_GL_INTEGRATION");
    environment.softwareGl = qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0;
    environment.gpuDevice = hasGpuDevice();
#ifndef Q_OS_LINUX
    environment.zygotes = false;
#endif
    const RenderingChoice choice = chooseRendering(environment);
    if (choice.chromiumFlags != environment.chromiumFlags) {
        userFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", choice.chromiumFlags.toUtf8());
    }
    if (choice.xcbGlIntegration != environment.xcbGlIntegration) {
        qputenv("QT_XCB_GL_INTEGRATION", choice.xcbGlIntegration.toUtf8());
        glIntegrationSet = true;
    }
    software = choice.software;
    return software;
}

void applicationMade() {
    if (std::exchange(glIntegrationSet, false))
        qunsetenv("QT_XCB_GL_INTEGRATION");
}

void engineStarting() {
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void engineStarted() {
    if (!userFlags)
        return;
    if (userFlags->isEmpty())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", *userFlags);
    userFlags.reset();
}

} // namespace webengine
