#pragma once

#include <QString>

// How the web engine draws, chosen once before its first profile. Where the only OpenGL
// is a software rasterizer (no GPU device), drawing through it costs far more memory and
// time than the engine's own software compositing: the scene graph then draws in
// software, the engine runs with --disable-gpu and, on X11, the window system
// integration loads no OpenGL at all (it would load Mesa's rasterizer and LLVM for
// nothing: ~150 ms at start and ~26 MiB). Whatever the user set for any of them stays
// as set. On Linux the engine also does without the zygote of its unsandboxed processes.
namespace webengine {

struct RenderingEnvironment {
    QString chromiumFlags;    // QTWEBENGINE_CHROMIUM_FLAGS
    QString quickBackend;     // QT_QUICK_BACKEND
    QString rhiBackend;       // QSG_RHI_BACKEND
    QString xcbGlIntegration; // QT_XCB_GL_INTEGRATION
    bool softwareGl = false;  // LIBGL_ALWAYS_SOFTWARE asks for a software rasterizer
    bool gpuDevice = true;    // a GPU the system's OpenGL can drive
    bool zygotes = true;      // the engine forks its processes from zygotes (Linux)
};

struct RenderingChoice {
    bool software = false;
    QString chromiumFlags;    // the value QTWEBENGINE_CHROMIUM_FLAGS gets
    QString xcbGlIntegration; // the value QT_XCB_GL_INTEGRATION gets
};

RenderingChoice chooseRendering(const RenderingEnvironment& environment);

// Reads the environment and the devices and makes the choice; true when the engine will
// draw in software. Call before the application object is made: the shared OpenGL
// context the engine otherwise needs is made with it.
bool prepareRendering();
// Right after the application object is made: the window system integration has read
// QT_XCB_GL_INTEGRATION, which gets its earlier value back (the user's browser, started
// by the client, may be a Qt program).
void applicationMade();
// Around the engine's start (its first profile): the scene graph's drawing is set just
// before (the engine's own start-up routine sets OpenGL when the application is made),
// and QTWEBENGINE_CHROMIUM_FLAGS gets its earlier value back just after, once the
// engine has read it, so that programs the client starts do not inherit the choice.
void engineStarting();
void engineStarted();

} // namespace webengine
