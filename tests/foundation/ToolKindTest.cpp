/*
 * Checks the table of tools: raw values convert both ways and match exactly, and names, symbols
 * and default shortcuts are as expected. The list of all cases drives the loops, so its order
 * matters to the results.
 */
#include "foundation/ToolKind.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(ToolKind, RawValuesRoundTripInDeclaredOrder) {
    const auto all = ToolKinds::allCases();
    // Stops the test on a wrong count, before front() and back() read the list.
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all.front(), ToolKind::arrow);
    EXPECT_EQ(all.back(), ToolKind::chapter);
    for (ToolKind tool : all)
        EXPECT_EQ(ToolKinds::fromRaw(ToolKinds::toRaw(tool)), tool);
    EXPECT_EQ(ToolKinds::toRaw(ToolKind::cutout), "cutout");
}

TEST(ToolKind, RawValueMatchIsExact) {
    EXPECT_EQ(ToolKinds::fromRaw(u"Arrow"), std::nullopt);
    EXPECT_EQ(ToolKinds::fromRaw(u"arrow "), std::nullopt);
    EXPECT_EQ(ToolKinds::fromRaw(u""), std::nullopt);
}

TEST(ToolKind, MosaicAndBlurShareTheNameOnly) {
    EXPECT_EQ(ToolKinds::displayName(ToolKind::mosaic), "Blur");
    EXPECT_EQ(ToolKinds::displayName(ToolKind::blur), "Blur");
    EXPECT_NE(ToolKinds::symbolName(ToolKind::mosaic), ToolKinds::symbolName(ToolKind::blur));
}

TEST(ToolKind, SevenToolsHaveNoDefaultShortcut) {
    std::vector<ToolKind> without;
    for (ToolKind tool : ToolKinds::allCases())
        if (!ToolKinds::defaultShortcut(tool))
            without.push_back(tool);
    // Compared as a vector, so the tools must also come in the order of allCases().
    EXPECT_EQ(without, (std::vector<ToolKind>{ToolKind::blur, ToolKind::crop, ToolKind::cutout, ToolKind::simplify,
                                              ToolKind::spotlight, ToolKind::polygon, ToolKind::chapter}));
    EXPECT_EQ(ToolKinds::defaultShortcut(ToolKind::callout), "K");
}
