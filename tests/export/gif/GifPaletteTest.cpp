#include "export/gif/GifPalette.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace {

QRgb mapped(GifPalette& palette, QRgb colour) { return palette.colours()[palette.nearest(colour)]; }

// The colours of a screen recording's flat areas: black, dark greys, a few tints, white.
const QRgb kFlatColours[] = {qRgb(0, 0, 0),       qRgb(28, 28, 28),    qRgb(41, 41, 41),  qRgb(255, 255, 255),
                             qRgb(10, 132, 255),  qRgb(255, 59, 48),   qRgb(52, 199, 89), qRgb(128, 128, 128),
                             qRgb(250, 250, 250), qRgb(1, 2, 3)};

TEST(GifPaletteTest, ColoursThatFitTheTableComeOutExactly) {
    // A few colours, then a full table of 255.
    for (const int extra : {0, 245}) {
        GifColorHistogram histogram;
        for (const QRgb colour : kFlatColours)
            histogram.add(colour, 1000);
        for (int i = 0; i < extra; ++i)
            histogram.add(qRgb(64 + i % 128, 200 - i / 2, 90 + i % 7), 1 + i % 5);
        ASSERT_LE(histogram.size(), 255u);
        auto palette = GifPalette::fromHistogram(histogram, 4);
        ASSERT_TRUE(palette.has_value());
        EXPECT_EQ(palette->colourCount(), int(histogram.size()));
        histogram.forEach([&](QRgb colour, std::int64_t) {
            EXPECT_EQ(mapped(*palette, colour), colour | 0xff000000u)
                << qRed(colour) << "," << qGreen(colour) << "," << qBlue(colour) << " with " << extra << " extra";
        });
    }
}

TEST(GifPaletteTest, ColoursCoveringLargeAreasStayExactWhenTheTableIsFull) {
    // Many thousands of colours (a photograph, a gradient) around flat black and dark grey
    // areas, each a few per cent of the picture, at the quantizer's speeds.
    struct Case {
        int colours;
        std::int64_t flatWeight;
        int speed;
    };
    const Case cases[] = {{20'000, 10'000, 1}, {20'000, 10'000, 4}, {20'000, 10'000, 10}, {200'000, 300'000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours at speed " + std::to_string(c.speed));
        GifColorHistogram histogram;
        quint32 seed = 12345;
        const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < c.colours; ++i)
            histogram.add(qRgb(int(next() & 255), int(next() & 255), int(next() & 255)), 1 + next() % 100);
        histogram.add(qRgb(0, 0, 0), c.flatWeight);
        histogram.add(qRgb(28, 28, 28), c.flatWeight);
        auto palette = GifPalette::fromHistogram(histogram, c.speed);
        ASSERT_TRUE(palette.has_value());
        EXPECT_EQ(mapped(*palette, qRgb(0, 0, 0)), qRgb(0, 0, 0));
        EXPECT_EQ(mapped(*palette, qRgb(28, 28, 28)), qRgb(28, 28, 28));
    }
}

} // namespace
