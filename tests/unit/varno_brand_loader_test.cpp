// The brand loader's variants, its fallback mark and its pulse.

#include "support/await.h"
#include "widgets/varno_brand_loader.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace testing_support;

namespace {

// Joins the text of every label the loader reports as visible, in the order given, so each case
// can compare the whole list in one QStringList equality.
QStringList texts(const VarnoBrandLoader& loader) {
    QStringList shown;
    for (QLabel* label : loader.visibleTexts())
        shown << label->text();
    return shown;
}

TEST(VarnoBrandLoaderTest, VariantsShowTheirTexts) {
    // In every case here a compact loader (the third option) has a 22 px ring and a 72 px tile,
    // and any other has 26 and 112. A non-compact loader keeps the name text, a compact one shows
    // no texts unless the second flag is set, and a non-empty first string is shown alone.
    struct Case {
        VarnoBrandLoader::Options options;
        QStringList expected;
        int ringSide;
    };
    const std::vector<Case> cases{
        {{QString(), true, false}, {"Varno", "Ton agenda intelligent"}, 26},
        {{QString(), false, false}, {"Varno"}, 26},
        {{QString(), false, true}, {}, 22},
        {{QString(), true, true}, {"Varno", "Ton agenda intelligent"}, 22},
        {{"Opening Varno…", false, true}, {"Opening Varno…"}, 22},
    };
    for (const auto& c : cases) {
        VarnoBrandLoader loader(c.options);
        // Sizing to the hint lays out the children, so the ring and the tile have their final
        // geometry before they are measured.
        loader.resize(loader.sizeHint());
        EXPECT_EQ(texts(loader), c.expected);
        EXPECT_EQ(loader.ring()->width(), c.ringSide);
        EXPECT_EQ(loader.logo()->tileRect().width(), c.options.compact ? 72 : 112);
    }
}

TEST(VarnoBrandLoaderTest, CompactWithoutTextsStacksTileGapsAndRing) {
    VarnoBrandLoader loader({QString(), false, true});
    loader.resize(loader.sizeHint());
    // tileRect is in the logo's own coordinates, so it is moved by the logo's position into the
    // loader's. QRect::bottom is inclusive, so bottom()+1 is the first row below the tile, and the
    // gap down to the ring must equal the two spacings 16 and 20.
    const QRect tile = loader.logo()->tileRect().translated(loader.logo()->pos());
    EXPECT_EQ(loader.ring()->y() - (tile.bottom() + 1), 16 + 20);
}

TEST(VarnoBrandLoaderTest, NewOptionsShowAtOnce) {
    VarnoBrandLoader loader({"Opening Varno…", false, true});
    // Each check follows its setOptions call with no event processing in between, so the new text,
    // or no text at all, must be in place as soon as the call returns.
    loader.setOptions({"Preparing your onboarding…", false, true});
    EXPECT_EQ(texts(loader), QStringList{"Preparing your onboarding…"});
    loader.setOptions({QString(), false, true});
    EXPECT_TRUE(texts(loader).isEmpty());
}

TEST(VarnoBrandLoaderTest, MissingMarkFallsBackToTheDrawnCalendar) {
    VarnoLogoTile shipped(112, 26, 16, 52);
    EXPECT_FALSE(shipped.usesFallback());
    // Both tiles get the same four sizes. Only the second names a resource that does not exist,
    // and it must switch to the drawn mark while keeping the same tile size.
    VarnoLogoTile missing(112, 26, 16, 52, ":/no/such/mark.png");
    EXPECT_TRUE(missing.usesFallback());
    EXPECT_EQ(missing.tileRect().size(), shipped.tileRect().size());
}

TEST(VarnoBrandLoaderTest, RingPulsesBetweenItsBoundsAndTheTileEntersOnce) {
    QWidget window;
    // The loader is parented to a window that is then shown, so its animations run while spin
    // turns the event loop.
    auto* loader = new VarnoBrandLoader({QString(), true, false}, &window);
    loader->resize(loader->sizeHint());
    window.show();
    // Starting low at 1 and high at 0 lets the first sample set both bounds.
    qreal low = 1, high = 0;
    // Sixty samples 45 ms apart cover about 2.7 s. The opacity must stay within 0.35 to 0.85, with
    // 1e-6 of slack, and must swing by more than 0.3. By then the tile's entrance has ended at
    // full opacity and unit scale.
    for (int i = 0; i < 60; ++i) {
        spin(std::chrono::milliseconds(45));
        low = std::min(low, loader->ring()->opacity());
        high = std::max(high, loader->ring()->opacity());
    }
    EXPECT_GE(low, 0.35 - 1e-6);
    EXPECT_LE(high, 0.85 + 1e-6);
    EXPECT_GT(high - low, 0.3);
    EXPECT_DOUBLE_EQ(loader->logo()->entranceOpacity(), 1.0);
    EXPECT_NEAR(loader->logo()->entranceScale(), 1.0, 1e-6);
}

} // namespace
