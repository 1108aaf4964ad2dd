#pragma once

#include <QString>

// How the web engine draws, chosen once before its first profile. Where the only OpenGL
// is a software rasterizer (no GPU device), drawing through it costs far more memory and
// time than the engine's own software compositing: the scene graph then draws in
// software and the engine runs with --disable-gpu. Whatever the user set for either
// stays as set.
namespace webengine {

struct RenderingEnvironment {
    QString chromiumFlags;   // QTWEBENGINE_CHROMIUM_FLAGS
    QString quickBackend;    // QT_QUICK_BACKEND
    QString rhiBackend;      // QSG_RHI_BACKEND
    bool softwareGl = false; // LIBGL_ALWAYS_SOFTWARE asks for a software rasterizer
    bool gpuDevice = true;   // a GPU the system's OpenGL can drive
};

struct RenderingChoice {
    bool software = false;
    QString chromiumFlags; // the value QTWEBENGINE_CHROMIUM_FLAGS gets
};

RenderingChoice chooseRendering(const RenderingEnvironment& environment);

// Reads the environment and the devices and makes the choice; true when the engine will
// draw in software. Call before the application object is made: the shared OpenGL
// context the engine otherwise needs is made with it.
bool prepareRendering();
// Around the engine's start (its first profile): the scene graph's drawing is set just
// before (the engine's own start-up routine sets OpenGL when the application is made),
// and QTWEBENGINE_CHROMIUM_FLAGS gets its earlier value back just after, once the
// engine has read it, so that programs the client starts do not inherit the choice.
void engineStarting();
void engineStarted();

} // namespace webengine
