#pragma once

class QWidget;

// Paints the native caption of a top-level window dark or light. Windows does it with
// DWM; where the system title bar is hidden and the client draws its own, there is
// nothing native to paint.
class CaptionAppearance {
public:
    virtual ~CaptionAppearance() = default;
    virtual void setCaptionDark(QWidget* window, bool dark) = 0;
};
