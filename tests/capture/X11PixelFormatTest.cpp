/*
 * Checks how raw X image bytes become opaque RGB32 pixels, how a scale is read from X resources
 * and how display names become ids. For the conversion, `layout` builds a pixel layout from depth,
 * byte order and masks, each FormatCase pairs one with its bytes, and a single parameterized test
 * runs them all against the same two expected colours.
 */
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::x11 {
namespace {

// Two pixels, pure red then a blue-green, in the byte layout the case describes.
struct FormatCase {
    const char* name;
    PixelLayout layout;
    std::vector<std::uint8_t> bytes;
    // Replaced only where the format cannot hold the colour exactly, as in 5-6-5.
    QRgb second = 0xFF0080FF;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class PixelConversion : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelConversion, GivesOpaqueRgb32) {
    const FormatCase& c = GetParam();
    const int bytesPerPixel = c.layout.bitsPerPixel / 8;
    auto image = convertToRgb32(c.bytes.data(), 2, 1, 2 * bytesPerPixel, c.layout);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->format(), QImage::Format_RGB32);
    EXPECT_EQ(image->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(1, 0), c.second);
}

PixelLayout layout(int bpp, bool msb, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    PixelLayout l;
    // 32-bit pixels carry 24 bits of colour; the other sizes use all their bits.
    l.depth = bpp == 32 ? 24 : bpp;
    l.bitsPerPixel = bpp;
    l.msbFirst = msb;
    l.redMask = r;
    l.greenMask = g;
    l.blueMask = b;
    return l;
}

// Bytes are in memory order: FF 80 00 00 reads as 0x000080FF with the low byte first.
INSTANTIATE_TEST_SUITE_P(, PixelConversion, ::testing::Values(
    // The usual depth-24 layout: the top byte is 0 on the wire.
    FormatCase{"hostOrderWithEmptyTopByte", layout(32, false, 0xFF0000, 0xFF00, 0xFF), {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x80, 0x00, 0x00}},
    FormatCase{"swappedMasks", layout(32, false, 0xFF, 0xFF00, 0xFF0000), {0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x00}},
    FormatCase{"bigEndianServer", layout(32, true, 0xFF0000, 0xFF00, 0xFF), {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF}},
    FormatCase{"packed24", layout(24, false, 0xFF0000, 0xFF00, 0xFF), {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00}},
    // 5-6-5: green 0x80 is 32 of 63, which reads back as 130 (0x82).
    FormatCase{"rgb565", layout(16, false, 0xF800, 0x07E0, 0x001F), {0x00, 0xF8, 0x1F, 0x04}, 0xFF0082FF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelLayout, RefusesColourMappedVisuals) {
    PixelLayout l = layout(8, false, 0, 0, 0);
    l.trueColor = false;
    const std::uint8_t bytes[2] = {1, 2};
    EXPECT_FALSE(convertToRgb32(bytes, 2, 1, 2, l).has_value());
}

TEST(PixelLayout, HostOrderDetection) {
    // Byte order and masks must both match: the second layout differs only in order, the third
    // only in masks.
    EXPECT_TRUE(layout(32, false, 0xFF0000, 0xFF00, 0xFF).isHostRgb32());
    EXPECT_FALSE(layout(32, true, 0xFF0000, 0xFF00, 0xFF).isHostRgb32());
    EXPECT_FALSE(layout(32, false, 0xFF, 0xFF00, 0xFF0000).isHostRgb32());
}

TEST(XftScale, KeepsFractionsAndIgnoresNonsense) {
    // The scale is the dpi over 96: 144 gives 1.5. Unreadable or implausibly small values fall
    // back to 1.
    EXPECT_DOUBLE_EQ(xftScaleFromResources("Xft.antialias:\t1\nXft.dpi:\t144\n"), 1.5);
    EXPECT_DOUBLE_EQ(xftScaleFromResources("Xft.dpi: 120"), 1.25);
    EXPECT_DOUBLE_EQ(xftScaleFromResources("Xft.dpi:\tabc\n"), 1.0);
    EXPECT_DOUBLE_EQ(xftScaleFromResources("Xft.dpi:\t5\n"), 1.0);
    EXPECT_DOUBLE_EQ(xftScaleFromResources(""), 1.0);
}

TEST(DisplayId, StableNonZeroAndNameDependent) {
    EXPECT_EQ(displayIdForName("DP-1"), displayIdForName("DP-1"));
    EXPECT_NE(displayIdForName("DP-1"), displayIdForName("DP-2"));
    // A fixed number also catches a changed algorithm, which comparing two calls cannot.
    EXPECT_EQ(displayIdForName(""), 2166136261u);
}

} // namespace
} // namespace vesk::x11
