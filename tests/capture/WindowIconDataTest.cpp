// _NET_WM_ICON comes from another client: its sizes are checked before a pixel is read.
#include "platform/x11/X11WindowIcons.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

using x11::X11WindowIcons::chooseIcon;

// One icon of `side` × `side` pixels, all `argb`.
void appendIcon(std::vector<std::uint32_t>& words, std::uint32_t side, std::uint32_t argb) {
    // The layout of the property: width, height, then the pixels row by row, with the next icon
    // following directly.
    words.push_back(side);
    words.push_back(side);
    words.insert(words.end(), std::size_t(side) * side, argb);
}

// The sides are 48, 16 and 64 away from 64, so the 48 icon wins. It comes back at its own size,
// not scaled to 64, and its opaque pixels are the same premultiplied or not.
TEST(WindowIconData, ChoosesTheIconNearestTheWantedSize) {
    std::vector<std::uint32_t> words;
    appendIcon(words, 16, 0xFFFF0000);
    appendIcon(words, 48, 0xFF00FF00);
    appendIcon(words, 128, 0xFF0000FF);
    const QImage icon = chooseIcon(words, 64);
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(icon.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(WindowIconData, RefusesWhatDoesNotFitAndKeepsTheIconsBeforeIt) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        QSize expected; // 0 × 0: no icon
    };
    std::vector<std::uint32_t> goodThenTruncated;
    appendIcon(goodThenTruncated, 8, 0xFF112233);
    goodThenTruncated.insert(goodThenTruncated.end(), {64, 64, 0xFFFFFFFF, 0xFFFFFFFF}); // 64 × 64 claimed, 2 given
    std::vector<std::uint32_t> tooLarge{2048, 2048};
    tooLarge.resize(2 + 2048, 0xFFFFFFFF);
    // 65535 * 65535 is 4294836225, which overflows a signed 32-bit int to a negative number, so a
    // check done in int could let the first case through.
    const Case cases[] = {
        {"65535 x 65535 in 16 bytes", {65535, 65535, 0xFFFFFFFF, 0xFFFFFFFF}, QSize(0, 0)},
        {"a truncated icon after a good one", goodThenTruncated, QSize(8, 8)},
        {"an empty property", {}, QSize(0, 0)},
        {"a lone width", {16}, QSize(0, 0)},
        {"a zero side", {0, 16}, QSize(0, 0)},
        {"a side beyond the limit", tooLarge, QSize(0, 0)},
    };
    for (const Case& c : cases) {
        const QImage icon = chooseIcon(c.words, 64);
        EXPECT_EQ(icon.size(), c.expected) << c.name;
        // Only the case with an 8 × 8 icon gets here; a null image has no pixel to read.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(icon.pixel(0, 0), 0xFF112233u) << c.name;
        }
    }
}

} // namespace
} // namespace vesk
