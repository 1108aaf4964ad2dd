#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

// The glyphs of the caption buttons, in this order.
enum class _CaptionKind { minimize, maximize, restore, close };

// Draws one caption glyph in one colour, in the glyph's own box from its top-left corner.
class _CaptionIconPainter {
public:
    _CaptionIconPainter(_CaptionKind kind, QColor color)
        : m_kind(kind)
        , m_color(color) {}

    // 10 by 10 for maximise and restore, 11 by 11 for minimise and close.
    static QSizeF boxSize(_CaptionKind kind);

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const _CaptionIconPainter& old) const {
        return old.m_kind != m_kind || old.m_color != m_color;
    }

    _CaptionKind kind() const { return m_kind; }
    QColor color() const { return m_color; }

private:
    _CaptionKind m_kind;
    QColor m_color;
};
