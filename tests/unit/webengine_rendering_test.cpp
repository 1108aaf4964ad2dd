// When the web engine draws in software: only without a GPU (or with software OpenGL
// asked for), and never against a choice the user made.

#include "platform/ui/webengine_rendering.h"

#include <gtest/gtest.h>

namespace {

using webengine::chooseRendering;
using webengine::RenderingEnvironment;

TEST(WebEngineRenderingTest, SoftwareOnlyWithoutAGpuAndWithoutAChoiceOfTheUser) {
    struct Case {
        const char* name;
        RenderingEnvironment environment;
        bool software;
        QString flags;
    };
    const auto noGpu = [](QString flags = {}) {
        RenderingEnvironment environment;
        environment.chromiumFlags = std::move(flags);
        environment.gpuDevice = false;
        return environment;
    };
    RenderingEnvironment withGpu;
    withGpu.chromiumFlags = QStringLiteral("--disable-background-networking");
    RenderingEnvironment softwareGlAsked = withGpu;
    softwareGlAsked.softwareGl = true;
    RenderingEnvironment quickChosen = noGpu();
    quickChosen.quickBackend = QStringLiteral("rhi");
    RenderingEnvironment rhiChosen = noGpu();
    rhiChosen.rhiBackend = QStringLiteral("opengl");

    const std::vector<Case> cases{
        {"no GPU", noGpu(), true, QStringLiteral("--disable-gpu")},
        {"no GPU, other switches kept", noGpu(QStringLiteral(" --disable-component-update ")), true,
         QStringLiteral("--disable-component-update --disable-gpu")},
        {"a GPU", withGpu, false, QStringLiteral("--disable-background-networking")},
        {"software OpenGL asked for", softwareGlAsked, true,
         QStringLiteral("--disable-background-networking --disable-gpu")},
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
        const webengine::RenderingChoice choice = chooseRendering(c.environment);
        EXPECT_EQ(choice.software, c.software) << c.name;
        EXPECT_EQ(choice.chromiumFlags, c.flags) << c.name;
    }
}

} // namespace
