#include "platform/ui/webengine_rendering.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

#include <optional>

namespace webengine {

namespace {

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
    RenderingChoice choice{false, environment.chromiumFlags};
    const bool userChose = !environment.quickBackend.isEmpty() || !environment.rhiBackend.isEmpty() ||
                           userChoseGpu(environment.chromiumFlags);
    if (userChose || (environment.gpuDevice && !environment.softwareGl))
        return choice;
    choice.software = true;
    const QString flags = environment.chromiumFlags.trimmed();
    choice.chromiumFlags =
        flags.isEmpty() ? QStringLiteral("--disable-gpu") : flags + QStringLiteral(" --disable-gpu");
    return choice;
}

namespace {
bool software = false;
std::optional<QByteArray> userFlags; // set while the choice is in the environment
} // namespace

bool prepareRendering() {
    RenderingEnvironment environment;
    environment.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    environment.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    environment.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    environment.softwareGl = qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0;
    environment.gpuDevice = hasGpuDevice();
    const RenderingChoice choice = chooseRendering(environment);
    if (!choice.software)
        return false;
    software = true;
    userFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", choice.chromiumFlags.toUtf8());
    return true;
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
