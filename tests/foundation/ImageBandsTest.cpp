/*
 * Checks the row-band helpers: forEach, which splits rows into ranges, and the image copy and
 * opacity scan. Images are made large enough for several bands as well as small, and filled so
 * that a lost, repeated or shifted row changes the outcome. Expected copies come from
 * QImage::copy, and the opacity test changes a single pixel at a time.
 */
#include "foundation/ImageBands.h"

#include <QColorSpace>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vesk;

namespace {

// Noise over every byte of every row, padding included where the format has it: a copy
// that drops or shifts a band of rows shows.
QImage noise(int width, int height, QImage::Format format, quint32 seed) {
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        // Runs over bytesPerLine and not over the pixels: an RGB888 row 37 pixels wide has 111
        // bytes of colour and one of padding.
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(random.generate());
    }
    return image;
}

// Well past two bands of rows, so that the copy and the scan run on several threads.
constexpr int kLargeWidth = 1999;
constexpr int kLargeHeight = 1601;

} // namespace

TEST(ImageBands, EveryRowIsWorkedOnceWhateverTheBandSize) {
    // The edge cases are no rows at all, a single row, rows each twice the size of a band, and
    // rows of zero bytes, where a division by the row size would fail.
    for (const auto& [height, rowBytes] : std::vector<std::pair<int, qint64>>{
             {0, 4000}, {1, 4000}, {7, ImageBands::kBandBytes * 2}, {5001, 4000}, {3, 0}}) {
        // Atomic because the callback may run on several threads at once. A count of 0 means a gap
        // between ranges, 2 an overlap.
        std::vector<std::atomic<int>> seen(std::size_t(std::max(height, 0)));
        ImageBands::forEach(height, rowBytes, [&](int first, int end) {
            // The range is half open and must not be empty. A failed assertion leaves only this
            // callback, not the test.
            ASSERT_LT(first, end);
            for (int y = first; y < end; ++y)
                ++seen[std::size_t(y)];
        });
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(seen[std::size_t(y)].load(), 1) << "height " << height << " row " << y;
    }
}

TEST(ImageBands, ACopyIsWhatQImageCopyGives) {
    // Four, three and one bytes a pixel, so the row sizes and the padding differ.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888, QImage::Format_Indexed8}) {
        for (const QSize size : {QSize(kLargeWidth, kLargeHeight), QSize(37, 11)}) {
            QImage image = noise(size.width(), size.height(), format, 7);
            if (format == QImage::Format_Indexed8) {
                QList<QRgb> table;
                // The noise uses every byte value as an index, so the table needs all 256 entries.
                // Each entry differs, alpha included: 255 becomes red 255, green 0, blue 127,
                // alpha 170.
                for (int i = 0; i < 256; ++i)
                    table << qRgba(i, 255 - i, i / 2, 255 - i / 3);
                image.setColorTable(table);
            }
            // These values all differ from a new image's defaults, so a property the copy leaves
            // behind is noticed.
            image.setDevicePixelRatio(2);
            image.setColorSpace(QColorSpace::DisplayP3);
            image.setDotsPerMeterX(5000);
            image.setDotsPerMeterY(6000);
            image.setOffset(QPoint(3, -4));
            image.setText(QStringLiteral("Title"), QStringLiteral("kept"));

            const QImage copied = ImageBands::copied(image);
            const QImage expected = image.copy();
            ASSERT_FALSE(copied.isNull());
            // constBits does not detach, so equal pointers would mean shared pixels.
            EXPECT_NE(copied.constBits(), image.constBits()) << "a copy of its own, not a shared one";
            EXPECT_EQ(copied, expected) << "format " << format << " width " << size.width();
            EXPECT_EQ(copied.devicePixelRatio(), expected.devicePixelRatio());
            EXPECT_EQ(copied.colorSpace(), expected.colorSpace());
            EXPECT_EQ(copied.dotsPerMeterX(), expected.dotsPerMeterX());
            EXPECT_EQ(copied.dotsPerMeterY(), expected.dotsPerMeterY());
            EXPECT_EQ(copied.offset(), expected.offset());
            EXPECT_EQ(copied.text(QStringLiteral("Title")), QStringLiteral("kept"));
        }
    }
    EXPECT_TRUE(ImageBands::copied(QImage()).isNull());
}

TEST(ImageBands, OpacityIsFoundInEveryRowAndColumn) {
    QImage opaque(kLargeWidth, kLargeHeight, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(10, 200, 30));
    EXPECT_TRUE(ImageBands::isOpaque(opaque));
    EXPECT_TRUE(ImageBands::isOpaque(opaque.convertToFormat(QImage::Format_ARGB32)));
    EXPECT_TRUE(ImageBands::isOpaque(opaque.convertToFormat(QImage::Format_RGBA8888)));
    EXPECT_TRUE(ImageBands::isOpaque(QImage(5, 5, QImage::Format_RGB32))); // no alpha: whatever its bytes
    EXPECT_TRUE(ImageBands::isOpaque(QImage()));

    // One pixel only just short of opaque, at the corners and in the middle of a late band.
    for (const QPoint at : {QPoint(0, 0), QPoint(kLargeWidth - 1, kLargeHeight - 1), QPoint(kLargeWidth / 2, kLargeHeight * 3 / 4)}) {
        // With the large size the points are (0,0), (1998,1600) and (999,1200); a scan that skips
        // the first or last row or column misses one of them.
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
            // A conversion to the same format may share its pixels with the original, but
            // setPixelColor detaches first, so the opaque image stays intact for the next round.
            QImage image = opaque.convertToFormat(format);
            // Alpha 254 is one step below opaque, so a scan that tests only for clearly
            // transparent pixels fails.
            image.setPixelColor(at, QColor(10, 200, 30, 254));
            EXPECT_FALSE(ImageBands::isOpaque(image)) << "format " << format << " at " << at.x() << "," << at.y();
        }
    }
}
