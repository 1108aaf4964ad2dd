#include "widgets/caption_icon_painter.h"
#include "widgets/varno_caption_buttons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Each glyph rendered 20 times enlarged, so a point of its drawing table can be looked
// at in isolation: points on a described line or fill must be inked, points clear of
// every described shape (by more than half a stroke) must stay transparent.
constexpr int scale = 20;
const QColor ink = QColor::fromRgba(0xFF2B3245);

QImage render(_CaptionKind kind) {
    const QSizeF box = _CaptionIconPainter::boxSize(kind);
    QImage image((box * scale).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    _CaptionIconPainter(kind, ink).paint(painter, box);
    return image;
}

QColor at(const QImage& image, QPointF point) {
    const QPoint p = (point * scale).toPoint();
    return image.pixelColor(std::clamp(p.x(), 0, image.width() - 1),
                            std::clamp(p.y(), 0, image.height() - 1));
}

struct GlyphCase {
    const char* name;
    _CaptionKind kind;
    QSizeF box;
    std::vector<QPointF> inked;
    std::vector<QPointF> clear;
};

TEST(CaptionIconPainterTest, DrawsWhatTheGlyphTableDescribes) {
    const GlyphCase cases[] = {
        // A 1.3-high bar from y = 0.45 h across the full width.
        {"minimize",
         _CaptionKind::minimize,
         {11, 11},
         {{5.5, 5.6}, {0.2, 5.6}, {10.8, 5.6}, {5.5, 5.0}, {5.5, 6.2}},
         {{5.5, 4.6}, {5.5, 6.6}, {5.5, 1}, {5.5, 10}}},
        // The outline of (0.7, 0.7)-(w-0.7, h-0.7), 1.2 wide; the inside stays empty.
        {"maximize",
         _CaptionKind::maximize,
         {10, 10},
         {{5, 0.7}, {5, 9.3}, {0.7, 5}, {9.3, 5}},
         {{5, 5}, {3, 3}, {7, 7}, {5, 1.9}, {1.9, 5}}},
        // Back square (2.8, 0.5)-(9.0, 6.7), then front square (0.5, 2.8)-(6.7, 9.0):
        // both complete, so each one's edges also show inside the other.
        {"restore",
         _CaptionKind::restore,
         {10, 10},
         {{6, 0.5}, {9.0, 4}, {0.5, 6}, {4, 9.0}, {2.8, 4}, {4, 6.7}, {5, 2.8}, {6.7, 5}},
         {{1.5, 1.5}, {8.2, 8.2}, {4.75, 4.75}, {1.7, 6}, {7.8, 3.8}}},
        // Two diagonals from (0.8, 0.8) and (w-0.8, 0.8), crossing in the middle.
        {"close",
         _CaptionKind::close,
         {11, 11},
         {{5.5, 5.5}, {2, 2}, {9, 9}, {9, 2}, {2, 9}, {0.8, 0.8}, {10.2, 10.2}},
         {{5.5, 1.5}, {1.5, 5.5}, {9.5, 5.5}, {5.5, 9.5}, {0.05, 0.05}}},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(_CaptionIconPainter::boxSize(c.kind), c.box) << c.name;
        const QImage image = render(c.kind);
        for (const QPointF& p : c.inked) {
            const QColor got = at(image, p);
            EXPECT_GT(got.alpha(), 200) << c.name << " inked at " << p.x() << "," << p.y();
            EXPECT_EQ(got.rgb(), ink.rgb()) << c.name << " colour at " << p.x() << "," << p.y();
        }
        for (const QPointF& p : c.clear)
            EXPECT_EQ(at(image, p).alpha(), 0) << c.name << " clear at " << p.x() << "," << p.y();
    }
}

TEST(CaptionIconPainterTest, RepaintsOnlyWhenKindOrColourChange) {
    const _CaptionIconPainter base(_CaptionKind::close, Qt::white);
    EXPECT_FALSE(_CaptionIconPainter(_CaptionKind::close, Qt::white).shouldRepaint(base));
    EXPECT_TRUE(_CaptionIconPainter(_CaptionKind::minimize, Qt::white).shouldRepaint(base));
    EXPECT_TRUE(_CaptionIconPainter(_CaptionKind::close, Qt::black).shouldRepaint(base));
}

TEST(CaptionIconPainterTest, ButtonCentresItsGlyphRightOfItsMargin) {
    for (const _CaptionKind kind :
         {_CaptionKind::minimize, _CaptionKind::maximize, _CaptionKind::restore, _CaptionKind::close}) {
        _WinCaptionButton button(QStringLiteral("win_close"), {}, false, false, ink, kind);
        EXPECT_EQ(button.size(), QSize(40, 30)); // 2 px margin + a 38 by 30 box
        const QImage image = button.grab().toImage();
        // Whatever differs clearly from the untouched corner is glyph.
        const QColor ground = image.pixelColor(0, 0);
        QRect inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int diff = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                                 std::abs(c.blue() - ground.blue());
                if (diff > 90)
                    inked |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(inked.isEmpty());
        const QPointF centre = QRectF(inked).center();
        EXPECT_NEAR(centre.x(), 2 + 19, 1.0) << int(kind);
        if (kind != _CaptionKind::minimize) { // the bar sits a little above the middle
            EXPECT_NEAR(centre.y(), 15, 1.0) << int(kind);
        }
        EXPECT_LE(inked.width(), 12) << int(kind);
    }
}

} // namespace
