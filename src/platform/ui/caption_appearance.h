#pragma once

#include <QColor>

class QWidget;

// What a window system that draws a native caption and border is told. Windows' DWM
// takes the dark-mode flag and the two colours as COLORREF values (0x00BBGGRR).
struct NativeCaption {
    bool dark = false;
    quint32 borderColor = 0;
    quint32 captionColor = 0;
};
// The frame's own colour on the border and the caption, so that the edge of the
// frameless window follows the chrome theme.
NativeCaption nativeCaptionFor(bool dark, QColor edge);

// Paints the native caption and border of a top-level window dark or light, in the
// frame's colour `edge`. Windows does it with DWM; where the system title bar is hidden
// and the client draws its own, there is nothing native to paint.
class CaptionAppearance {
public:
    virtual ~CaptionAppearance() = default;
    virtual void setCaptionDark(QWidget* window, bool dark, QColor edge) = 0;
};
