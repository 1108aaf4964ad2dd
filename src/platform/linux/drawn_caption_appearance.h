#pragma once

#include "platform/ui/caption_appearance.h"

// The system title bar is hidden here and the frame draws its own caption, which
// follows the chrome theme directly: there is no native caption to paint.
class DrawnCaptionAppearance final : public CaptionAppearance {
public:
    void setCaptionDark(QWidget*, bool, QColor) override {}
};
