// The colour picker's state: what its field shows, when its popover is open, and what it
// hands its owner.
#include "video/effects/model/ChapterColorPickerModel.h"
#include "video/effects/model/PanelFunctions.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct ColorPickerState : testing::Test {
    ChapterColorPickerModel model;
    std::vector<CodableColor> picks;

    void SetUp() override {
        model.setColor({0.2, 0.4, 0.6, 1});
        QObject::connect(&model, &ChapterColorPickerModel::picked, [this](const CodableColor& c) { picks.push_back(c); });
    }
};

TEST_F(ColorPickerState, RefusedTextPutsTheCurrentCodeBackAndStaysOpen) {
    model.toggle();
    ASSERT_TRUE(model.isPresented());
    EXPECT_EQ(model.hexText(), QStringLiteral("#336699"));
    model.setHexText(QStringLiteral("zz"));
    EXPECT_FALSE(model.apply());
    EXPECT_EQ(model.hexText(), QStringLiteral("#336699"));
    EXPECT_TRUE(model.isPresented());
    EXPECT_TRUE(picks.empty());
}

TEST_F(ColorPickerState, AShortCodeIsPickedOnceShownWideAndCloses) {
    model.toggle();
    model.setHexText(QStringLiteral("abc"));
    EXPECT_TRUE(model.apply());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(hexString(picks[0]), QStringLiteral("#AABBCC"));
    EXPECT_EQ(model.hexText(), QStringLiteral("#AABBCC"));
    EXPECT_FALSE(model.isPresented());
}

TEST_F(ColorPickerState, APaletteCellPicksItsColourAndCloses) {
    model.toggle();
    model.pickPalette(9);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], ChapterColorPickerModel::palette()[9]);
    EXPECT_EQ(model.hexText(), hexString(ChapterColorPickerModel::palette()[9]));
    EXPECT_FALSE(model.isPresented());
    // The owner takes it; the cell then shows selected, and a near colour marks it too.
    model.setColor(picks[0]);
    EXPECT_TRUE(model.paletteEntryMatches(9));
    model.setColor({0.42 + 0.035, 0.46, 0.52, 1});
    EXPECT_TRUE(model.paletteEntryMatches(9));
    EXPECT_FALSE(model.paletteEntryMatches(8));
}

TEST_F(ColorPickerState, TheFieldFollowsTheOwnersColourAndForgetsUnappliedText) {
    model.toggle();
    model.setHexText(QStringLiteral("#11"));
    model.setColor({1, 0, 0, 1});
    EXPECT_EQ(model.hexText(), QStringLiteral("#FF0000"));
    // An outside close with typed text picks nothing; reopening shows the current code.
    model.setHexText(QStringLiteral("#00ff00"));
    model.dismiss();
    EXPECT_FALSE(model.isPresented());
    EXPECT_TRUE(picks.empty());
    model.toggle();
    EXPECT_EQ(model.hexText(), QStringLiteral("#FF0000"));
}

TEST_F(ColorPickerState, AnOutOfRangeColourShowsClampedAndIsNeverWrittenBack) {
    model.setColor({1.4, -0.2, 0.5, 1});
    model.toggle();
    EXPECT_EQ(model.hexText(), QStringLiteral("#FF0080"));
    model.dismiss();
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(model.color(), (CodableColor{1.4, -0.2, 0.5, 1}));
}

TEST_F(ColorPickerState, AnOwnerThatDropsThePickerWhileTakingThePickIsSafe) {
    auto* doomed = new ChapterColorPickerModel;
    QObject::connect(doomed, &ChapterColorPickerModel::picked, [doomed] { delete doomed; });
    doomed->toggle();
    doomed->pickPalette(0); // would touch the freed picker after the pick
    SUCCEED();
}

} // namespace
} // namespace vesk
