/*
 * Draws the four window caption glyphs with a QPainter, scaled to the box the caller passes, while
 * boxSize gives each glyph's natural box. paint saves and restores the painter's state, so the
 * pen, brush and antialiasing it sets do not leak to the caller.
 */
#include "widgets/caption_icon_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

QSizeF _CaptionIconPainter::boxSize(_CaptionKind kind) {
    switch (kind) {
    case _CaptionKind::maximize:
    case _CaptionKind::restore:
        return {10, 10};
    case _CaptionKind::minimize:
    case _CaptionKind::close:
        break;
    }
    return {11, 11};
}

void _CaptionIconPainter::paint(QPainter& painter, QSizeF size) const {
    const qreal w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](qreal width) {
        painter.setPen(QPen(m_color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    };
    switch (m_kind) {
    case _CaptionKind::minimize:
        // A filled bar 1.3 units tall just under the middle: in an 11-unit box it runs from 4.95
        // to 6.25.
        painter.fillRect(QRectF(QPointF(0, 0.45 * h), QPointF(w, 0.45 * h + 1.3)), m_color);
        break;
    case _CaptionKind::maximize:
        stroke(1.2);
        // Inset by 0.7 so the 1.2-wide pen, which is centred on the outline, stays inside the box.
        painter.drawRoundedRect(QRectF(QPointF(0.7, 0.7), QPointF(w - 0.7, h - 0.7)), 0.5, 0.5);
        break;
    case _CaptionKind::restore:
        stroke(1.15);
        // Back square first, then the front one; both complete, overlapping.
        painter.drawRoundedRect(QRectF(QPointF(0.28 * w, 0.5), QPointF(0.9 * w, 0.62 * h + 0.5)), 0.4, 0.4);
        painter.drawRoundedRect(QRectF(QPointF(0.5, 0.28 * h), QPointF(0.62 * w + 0.5, 0.9 * h)), 0.4, 0.4);
        break;
    case _CaptionKind::close:
        stroke(1.3);
        painter.drawLine(QPointF(0.8, 0.8), QPointF(w - 0.8, h - 0.8));
        painter.drawLine(QPointF(w - 0.8, 0.8), QPointF(0.8, h - 0.8));
        break;
    }
    painter.restore();
}
