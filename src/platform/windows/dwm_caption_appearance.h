#pragma once

#include "platform/ui/caption_appearance.h"

// The window's caption and border through DWM: immersive dark mode, and on Windows 11 the
// border and caption colours. Older systems ignore what they do not know.
class DwmCaptionAppearance final : public CaptionAppearance {
public:
    void setCaptionDark(QWidget* window, bool dark, QColor edge) override;
};
