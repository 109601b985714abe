/*
 * Drives the fill and eraser write functions on a blank model and reads the tool styles back,
 * without building a panel. A call takes the model, changes one or more linked style values, and
 * the selection queries then derive their marks from the same styles. Several tables run on one
 * model in sequence, so a rejected text is recognised by the value the previous case left behind.
 */
#include "InspectorFixtures.h"

#include "inspector/FillEraserWrites.h"
#include "layers/FillLayer.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Close enough to the palette's first entry to select it.
const CodableColor kFirstTile{1, 0.29, 0.26, 1};

TEST(FillPaletteTest, TileSelectionIgnoresAlphaAndEachTileDecidesAlone) {
    auto vm = test::blankModel();
    const auto& palette = fillPalette();
    const auto selectedCount = [&] {
        // Counts marked tiles by asking for each one separately, since nothing guarantees that at
        // most one is marked.
        int n = 0;
        for (const auto& tile : palette)
            n += isFillPaletteTileSelected(*vm, tile);
        return n;
    };
    vm->styles()->setFillColor(kFirstTile.withAlpha(0.5));
    EXPECT_TRUE(isFillPaletteTileSelected(*vm, palette[0]));
    EXPECT_EQ(selectedCount(), 1);

    vm->styles()->setFillColor({0.5, 0.5, 0.9, 1});
    EXPECT_EQ(selectedCount(), 0);

    // White is 0.03 away in each channel and the light grey is also within the tolerance, so both
    // tiles are marked together.
    vm->styles()->setFillColor({0.97, 0.97, 0.97, 1}); // between the light grey and white
    EXPECT_EQ(selectedCount(), 2);
}

TEST(FillPaletteTest, PickRestoresPaintingAndShowingEndsOnlyFullImageAndTransparency) {
    auto vm = test::blankModel();
    ToolStyleState& s = *vm->styles();
    s.setFillMode(FillMode::global);
    s.setFillRegionTransparent(true);
    s.setFillRegionAlpha(0.4);
    s.setFillRegionTolerance(60);
    // A pick resets more than the colour: region mode, no transparency, full alpha and a tolerance
    // of 15, whatever was set before.
    pickFillPaletteColor(*vm, fillPalette()[3]);
    EXPECT_EQ(s.fillColor(), fillPalette()[3]);
    EXPECT_EQ(s.fillMode(), FillMode::region);
    EXPECT_FALSE(s.fillRegionTransparent());
    EXPECT_DOUBLE_EQ(s.fillRegionAlpha(), 1.0);
    EXPECT_DOUBLE_EQ(s.fillRegionTolerance(), 15.0);

    struct Case {
        FillMode before, after;
    };
    // Activating the colour leaves global filling alone, unlike a pick from the palette.
    for (const Case c : {Case{FillMode::fullImage, FillMode::region}, Case{FillMode::region, FillMode::region},
                         Case{FillMode::global, FillMode::global}}) {
        s.setFillMode(c.before);
        s.setFillRegionTransparent(true);
        activateFillColor(*vm);
        EXPECT_EQ(s.fillMode(), c.after);
        EXPECT_FALSE(s.fillRegionTransparent());
    }
}

TEST(FillPanelTest, FieldsGlobalCheckboxAndPickedColours) {
    auto vm = test::blankModel();
    ToolStyleState& s = *vm->styles();
    struct Case {
        const char* text;
        double expected;
    };
    // Percent text lands on a grid of 0.05 between 0.05 and 1: 37 goes down to 0.35, 99 up to 1,
    // and 0 is raised to the lower bound.
    for (const Case c : {Case{"37", 0.35}, Case{"99", 1}, Case{"0", 0.05}, Case{"150", 1}}) {
        commitFillOpacityText(*vm, QString::fromLatin1(c.text));
        EXPECT_NEAR(s.fillRegionAlpha(), c.expected, 1e-9) << c.text;
    }
    // The order matters: "abc" changes nothing, so the 0 stored for "-5" must still be there.
    for (const Case c : {Case{"12.6", 13}, Case{"-5", 0}, Case{"abc", 0}}) {
        commitFillToleranceText(*vm, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(s.fillRegionTolerance(), c.expected) << c.text;
    }

    s.setFillMode(FillMode::fullImage);
    EXPECT_FALSE(isGlobalFillChecked(*vm));
    setGlobalFill(*vm, true);
    EXPECT_EQ(s.fillMode(), FillMode::global);
    EXPECT_TRUE(isGlobalFillChecked(*vm));
    // Unchecking leads to region mode, not back to the full-image mode that was set before the box
    // was checked.
    setGlobalFill(*vm, false);
    EXPECT_EQ(s.fillMode(), FillMode::region);

    // The picked alpha of 0.3 is dropped and the colour is stored opaque.
    setFillColorFromPicker(*vm, {0.2, 0.4, 0.6, 0.3});
    EXPECT_EQ(s.fillColor(), (CodableColor{0.2, 0.4, 0.6, 1}));
}

TEST(EraserPanelTest, PresetSelectionFieldAndDots) {
    auto vm = test::blankModel();
    ToolStyleState& s = *vm->styles();
    const auto selected = [&] {
        std::vector<double> out;
        for (double p : kEraserWidthPresets)
            if (isEraserPresetSelected(*vm, p))
                out.push_back(p);
        return out;
    };
    EXPECT_TRUE(selected().empty()); // the initial 10
    // A width less than half a point from a preset still marks it: 14.4 selects 14, while 14.5
    // selects nothing.
    s.setEraserWidth(14.4);
    EXPECT_EQ(selected(), std::vector<double>{14});
    s.setEraserWidth(14.5);
    EXPECT_TRUE(selected().empty());
    pickEraserPreset(*vm, 50);
    EXPECT_EQ(selected(), std::vector<double>{50});

    struct Case {
        const char* text;
        double expected;
    };
    // The cases build on each other: "x" is rejected and leaves the 6 that "6,2" stored. Widths
    // are whole numbers from 1 to 60.
    for (const Case c : {Case{"0", 1}, Case{"100", 60}, Case{"7.5", 8}, Case{"6,2", 6}, Case{"x", 6}}) {
        commitEraserWidthText(*vm, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(s.eraserWidth(), c.expected) << c.text;
    }

    // The dot is six tenths of the width, so 14 gives 8.4 and 50 gives 30.
    const double dots[] = {3.6, 8.4, 18, 30};
    for (std::size_t i = 0; i < kEraserWidthPresets.size(); ++i)
        EXPECT_NEAR(eraserPresetDotDiameter(kEraserWidthPresets[i]), dots[i], 1e-9);
}

} // namespace
} // namespace vesk
