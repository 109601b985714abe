/*
 * Checks quarter turns and mirroring by following single pixels from source to result. Small
 * images whose pixels carry their own index cover the combinations for several pixel sizes, and a
 * larger image is compared with the coordinate formula. The remaining tests cover what has to
 * travel with the pixels, such as colour table and resolution, and which images are refused.
 */
#include "export/pixels/RotateImagePixels.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vesk;

namespace {

// A 3 by 2 image whose every pixel carries its own index (0…5) in every byte, so a
// turned image can be read back as the list of source indexes.
QImage indexedImage(QImage::Format format) {
    QImage image(3, 2, format);
    // Filling the whole pixel with one value makes the check independent of channel order and byte
    // order. The pixel at x 1, y 1 gets 1 * 3 + 1 = 4.
    const int bytes = image.depth() / 8;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::memset(image.scanLine(y) + x * bytes, y * 3 + x, static_cast<std::size_t>(bytes));
    return image;
}

// Source indexes of the image, row by row; -1 where a pixel's bytes disagree.
std::vector<int> indexes(const QImage& image) {
    std::vector<int> out;
    const int bytes = image.depth() / 8;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = image.constScanLine(y) + x * bytes;
            // Bytes that disagree mean a pixel was put together from parts of several source
            // pixels, which a wrong pixel size in the copy would cause.
            bool same = true;
            for (int i = 1; i < bytes; ++i)
                same = same && p[i] == p[0];
            out.push_back(same ? p[0] : -1);
        }
    return out;
}

// The expected lists fix the order of the two steps: mirror left to right first, then turn
// clockwise. For one turn with mirroring, 0 1 2 / 3 4 5 becomes 2 1 0 / 5 4 3 and then 5 2 / 4 1 /
// 3 0. Turning first would give 0 3 / 1 4 / 2 5.
struct TurnCase {
    int quarterTurns;
    bool mirrored;
    QSize size;
    std::vector<int> expected; // source index of each destination pixel, row by row
};

// Source:  0 1 2
//          3 4 5
const TurnCase kTurns[] = {
    {0, false, {3, 2}, {0, 1, 2, 3, 4, 5}},
    {1, false, {2, 3}, {3, 0, 4, 1, 5, 2}}, // top-left goes to the top-right corner
    {2, false, {3, 2}, {5, 4, 3, 2, 1, 0}},
    {3, false, {2, 3}, {2, 5, 1, 4, 0, 3}},
    {0, true, {3, 2}, {2, 1, 0, 5, 4, 3}},
    {1, true, {2, 3}, {5, 2, 4, 1, 3, 0}},
    {2, true, {3, 2}, {3, 4, 5, 0, 1, 2}}, // the editor's vertical flip
    {3, true, {2, 3}, {0, 3, 1, 4, 2, 5}},
    {5, false, {2, 3}, {3, 0, 4, 1, 5, 2}}, // counts wrap
    {-1, false, {2, 3}, {2, 5, 1, 4, 0, 3}},
};

} // namespace

TEST(RotateImagePixels, EveryTurnAndMirrorForEveryPixelSize) {
    // These formats take 1, 2, 4, 8 and 16 bytes per pixel.
    const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_RGB16, QImage::Format_ARGB32,
                                      QImage::Format_RGBA64, QImage::Format_RGBA32FPx4};
    for (QImage::Format format : formats) {
        const QImage source = indexedImage(format);
        for (const TurnCase& c : kTurns) {
            SCOPED_TRACE(testing::Message() << "format " << format << " turns " << c.quarterTurns << " mirrored "
                                            << c.mirrored);
            const auto turned = rotateImagePixels(source, c.quarterTurns, c.mirrored);
            ASSERT_TRUE(turned);
            EXPECT_EQ(turned->format(), format);
            EXPECT_EQ(turned->size(), c.size);
            EXPECT_EQ(indexes(*turned), c.expected);
        }
    }
}

// Large enough to cross several tiles of the quarter-turn loop, with a padded stride.
TEST(RotateImagePixels, QuarterTurnsMatchTheDirectMapping) {
    // Both sides are below 256, so red holds x and green holds y without wrapping, and no two
    // pixels are equal.
    QImage source(203, 131, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x, y, (x * 7 + y) & 0xff, 255));
    for (int turns : {1, 3}) {
        const auto turned = rotateImagePixels(source, turns, false);
        ASSERT_TRUE(turned);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // A clockwise turn sends the first row to the last column, so (0, 0) goes to (130,
                // 0). Three turns send the first column to the last row, so it goes to (0, 202).
                const QPoint to = turns == 1 ? QPoint(source.height() - 1 - y, x) : QPoint(y, source.width() - 1 - x);
                ASSERT_EQ(turned->pixel(to), source.pixel(x, y)) << x << "," << y << " turns " << turns;
            }
    }
}

TEST(RotateImagePixels, KeepsColourTableColourSpaceAndResolution) {
    QImage source(4, 2, QImage::Format_Indexed8);
    source.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    source.fill(0);
    // One pixel with index 1 is blue among red ones, so its new place can be checked after the
    // turn.
    source.setPixel(0, 0, 1);
    source.setColorSpace(QColorSpace::DisplayP3);
    source.setDotsPerMeterX(1000);
    source.setDotsPerMeterY(2000);
    source.setDevicePixelRatio(2);

    const auto turned = rotateImagePixels(source, 1, false);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->colorTable(), source.colorTable());
    EXPECT_EQ(turned->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // A quarter turn swaps the axes, and the two resolutions have to swap with them.
    EXPECT_EQ(turned->dotsPerMeterX(), 2000);
    EXPECT_EQ(turned->dotsPerMeterY(), 1000);
    EXPECT_EQ(turned->devicePixelRatio(), 2);
    // The source is 2 high, so (0, 0) moves to x = 2 - 1 - 0 = 1 in the top row.
    EXPECT_EQ(turned->pixel(1, 0), qRgb(0, 0, 255));
}

TEST(RotateImagePixels, RefusesPartialBytePixelsOddSizesAndEmptyImages) {
    // The two Mono formats pack eight pixels into a byte, and the other three take 3 bytes per
    // pixel.
    const QImage::Format refused[] = {QImage::Format_Mono, QImage::Format_MonoLSB, QImage::Format_RGB888,
                                      QImage::Format_BGR888, QImage::Format_ARGB8565_Premultiplied};
    for (QImage::Format format : refused) {
        SCOPED_TRACE(format);
        QImage image(4, 4, format);
        image.fill(0);
        EXPECT_EQ(rotateImagePixels(image, 1, false), std::nullopt);
    }
    EXPECT_EQ(rotateImagePixels(QImage(), 1, false), std::nullopt);
}
