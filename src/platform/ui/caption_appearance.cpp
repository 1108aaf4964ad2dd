/*
 * Builds a window's native caption settings, packing the frame colour into COLORREF for both
 * border and caption.
 */
#include "platform/ui/caption_appearance.h"

namespace {

quint32 colorRef(QColor color) {
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16;
}

} // namespace

NativeCaption nativeCaptionFor(bool dark, QColor edge) {
    return {dark, colorRef(edge), colorRef(edge)};
}
