#include "platform/windows/dwm_caption_appearance.h"

#include <QWidget>

#include <windows.h>

#include <dwmapi.h>

namespace {

// Named by number: MinGW's and older SDKs' headers lack some of them.
constexpr DWORD immersiveDarkMode = 20;       // Windows 10 20H1 and later
constexpr DWORD immersiveDarkModeBefore = 19; // earlier Windows 10 builds
constexpr DWORD borderColor = 34;             // Windows 11
constexpr DWORD captionColor = 35;            // Windows 11

} // namespace

void DwmCaptionAppearance::setCaptionDark(QWidget* window, bool dark, QColor edge) {
    if (!window)
        return;
    const NativeCaption caption = nativeCaptionFor(dark, edge);
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    const BOOL on = caption.dark ? TRUE : FALSE;
    if (FAILED(DwmSetWindowAttribute(handle, immersiveDarkMode, &on, sizeof on)))
        DwmSetWindowAttribute(handle, immersiveDarkModeBefore, &on, sizeof on);
    const COLORREF border = caption.borderColor;
    DwmSetWindowAttribute(handle, borderColor, &border, sizeof border);
    const COLORREF title = caption.captionColor;
    DwmSetWindowAttribute(handle, captionColor, &title, sizeof title);
}
