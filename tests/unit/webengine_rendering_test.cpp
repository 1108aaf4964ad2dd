// When the web engine draws in software: only without a GPU (or with software OpenGL
// asked for), and never against a choice the user made; then the window system loads no
// OpenGL unless the user chose its integration. On Linux the engine's processes without a
// sandbox have no zygote of their own.

#include "platform/ui/webengine_rendering.h"

#include <gtest/gtest.h>

namespace {

using webengine::chooseRendering;
using webengine::RenderingEnvironment;

// When software drawing is chosen, --disable-gpu goes at the end of the flags, trimmed and joined
// with single spaces, and the integration becomes "none" unless the user chose one. A scene-graph
// or graphics-API choice, or a GPU switch already present, keeps drawing on the GPU and leaves the
// flags alone.
TEST(WebEngineRenderingTest, SoftwareOnlyWithoutAGpuAndWithoutAChoiceOfTheUser) {
    struct Case {
        const char* name;
        RenderingEnvironment environment;
        bool software;
        QString flags;
        // Defaults to empty, meaning no integration is set, as the "a GPU" row expects.
        QString glIntegration = QString();
    };
    // The zygote switch has its own table below.
    const auto noGpu = [](QString flags = {}) {
        RenderingEnvironment environment;
        environment.chromiumFlags = std::move(flags);
        environment.gpuDevice = false;
        environment.zygotes = false;
        return environment;
    };
    RenderingEnvironment withGpu;
    withGpu.zygotes = false;
    withGpu.chromiumFlags = QStringLiteral("--disable-background-networking");
    // Asking for software OpenGL switches to software drawing even with a GPU present.
    RenderingEnvironment softwareGlAsked = withGpu;
    softwareGlAsked.softwareGl = true;
    RenderingEnvironment quickChosen = noGpu();
    quickChosen.quickBackend = QStringLiteral("rhi");
    RenderingEnvironment rhiChosen = noGpu();
    rhiChosen.rhiBackend = QStringLiteral("opengl");
    RenderingEnvironment glIntegrationChosen = noGpu();
    glIntegrationChosen.xcbGlIntegration = QStringLiteral("xcb_egl");
    RenderingEnvironment glIntegrationWithGpu = withGpu;
    glIntegrationWithGpu.xcbGlIntegration = QStringLiteral("xcb_glx");

    // In the second row the input " --disable-component-update " comes back trimmed, with "
    // --disable-gpu" added after a single space.
    const std::vector<Case> cases{
        {"no GPU", noGpu(), true, QStringLiteral("--disable-gpu"), QStringLiteral("none")},
        {"no GPU, other switches kept", noGpu(QStringLiteral(" --disable-component-update ")), true,
         QStringLiteral("--disable-component-update --disable-gpu"), QStringLiteral("none")},
        {"no GPU, window system's OpenGL chosen", glIntegrationChosen, true, QStringLiteral("--disable-gpu"),
         QStringLiteral("xcb_egl")},
        {"a GPU, window system's OpenGL chosen", glIntegrationWithGpu, false,
         QStringLiteral("--disable-background-networking"), QStringLiteral("xcb_glx")},
        {"a GPU", withGpu, false, QStringLiteral("--disable-background-networking")},
        {"software OpenGL asked for", softwareGlAsked, true,
         QStringLiteral("--disable-background-networking --disable-gpu"), QStringLiteral("none")},
        {"scene graph chosen", quickChosen, false, QString()},
        {"graphics API chosen", rhiChosen, false, QString()},
        {"GPU off already", noGpu(QStringLiteral("--disable-gpu")), false, QStringLiteral("--disable-gpu")},
        {"compositing switch", noGpu(QStringLiteral("--disable-gpu-compositing")), false,
         QStringLiteral("--disable-gpu-compositing")},
        {"GL implementation chosen", noGpu(QStringLiteral("--use-gl=egl")), false,
         QStringLiteral("--use-gl=egl")},
        {"GPU raster asked for", noGpu(QStringLiteral("--enable-gpu-rasterization")), false,
         QStringLiteral("--enable-gpu-rasterization")},
        {"blocklist ignored", noGpu(QStringLiteral("--ignore-gpu-blocklist")), false,
         QStringLiteral("--ignore-gpu-blocklist")},
    };
    for (const Case& c : cases) {
        // Each field is compared separately and tagged with the case name, so one failing row does
        // not hide the others.
        const webengine::RenderingChoice choice = chooseRendering(c.environment);
        EXPECT_EQ(choice.software, c.software) << c.name;
        EXPECT_EQ(choice.chromiumFlags, c.flags) << c.name;
        EXPECT_EQ(choice.xcbGlIntegration, c.glIntegration) << c.name;
    }
}

// On a system with zygotes, --no-unsandboxed-zygote is appended unless it is already there as a
// whole token, so "--no-zygote-sandbox" does not count. When --no-zygote and --no-sandbox are
// given, nothing is added. With software drawing, the zygote switch comes before --disable-gpu.
// Without zygotes, nothing is added.
TEST(WebEngineRenderingTest, TheUnsandboxedZygoteGoesUnlessTheUserChoseZygotes) {
    struct Case {
        const char* name;
        QString flags;
        bool zygotes;
        bool gpu;
        QString expected;
    };
    const std::vector<Case> cases{
        {"no switches", QString(), true, true, QStringLiteral("--no-unsandboxed-zygote")},
        {"other switches kept", QStringLiteral("--lang=fr "), true, true,
         QStringLiteral("--lang=fr --no-unsandboxed-zygote")},
        {"with software drawing", QString(), true, false,
         QStringLiteral("--no-unsandboxed-zygote --disable-gpu")},
        {"no zygote at all", QStringLiteral("--no-zygote --no-sandbox"), true, true,
         QStringLiteral("--no-zygote --no-sandbox")},
        {"switch given", QStringLiteral("--no-unsandboxed-zygote"), true, true,
         QStringLiteral("--no-unsandboxed-zygote")},
        {"a similar switch is not it", QStringLiteral("--no-zygote-sandbox"), true, true,
         QStringLiteral("--no-zygote-sandbox --no-unsandboxed-zygote")},
        {"a system without zygotes", QString(), false, true, QString()},
    };
    for (const Case& c : cases) {
        // Only the flags, the zygote flag and the GPU device are set. Everything else keeps its
        // default, so the software rule applies only to the row without a GPU.
        RenderingEnvironment environment;
        environment.chromiumFlags = c.flags;
        environment.zygotes = c.zygotes;
        environment.gpuDevice = c.gpu;
        EXPECT_EQ(chooseRendering(environment).chromiumFlags, c.expected) << c.name;
    }
}

} // namespace
