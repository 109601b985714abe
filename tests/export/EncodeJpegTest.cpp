/*
 * Checks encodeJpeg against a single writeJpeg pass at the same quality, on pictures with noise
 * added. Large 32-bit pictures must carry a restart interval, decode to the same pixels as the
 * single pass and stay within one percent of its size. Smaller pictures and other formats must
 * match it byte for byte, and a null picture must fail.
 */
#include "export/pixels/EncodeJpeg.h"

#include "ExportFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A capture with photographic noise over it, so that every 8x8 block has coefficients of
// its own and the DC values change from block to block.
QImage busyCapture(int width, int height, QImage::Format format) {
    QImage image = test::exportFixture(width, height, false).convertToFormat(QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so sizes and pixels can be reproduced.
    QRandomGenerator random(23);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = int(random.bounded(41)) - 20;
            const QRgb p = row[x];
            // Green moves against red and blue, so colour varies as well as brightness. The clamp
            // matters because qRgb keeps only the low 8 bits: 250 + 20 = 270 would wrap to 14.
            row[x] = qRgb(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) - d, 0, 255), std::clamp(qBlue(p) + d / 2, 0, 255));
        }
    }
    return image.convertToFormat(format);
}

QByteArray onePass(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeJpeg(image, quality, buffer));
    return bytes;
}

QImage decoded(const QByteArray& bytes) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(bytes, "jpeg"));
    return image;
}

// Looks for the JPEG marker that defines a restart interval, with its segment length. The explicit
// size of 4 is needed because the third byte is zero and would end a C string.
bool hasRestartInterval(const QByteArray& jpeg) { return jpeg.contains(QByteArray("\xFF\xDD\x00\x04", 4)); }

} // namespace

TEST(EncodeJpeg, ALargePictureDecodesToThePixelsOfOnePass) {
    // In 16-row strips, 1024 divides evenly into 64, while 1080 leaves 8 rows over, 703 leaves 15
    // and 300 leaves 12.
    struct Case {
        int width, height;
        QImage::Format format;
        int quality;
    };
    // Heights on and off the 16-row strips, an odd width, and the formats a flatten gives.
    for (const Case& c : {Case{1920, 1080, QImage::Format_RGB32, 80}, Case{1501, 703, QImage::Format_RGB32, 95},
                          Case{1024, 1024, QImage::Format_ARGB32_Premultiplied, 80}, Case{3840, 300, QImage::Format_ARGB32, 50}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " quality " << c.quality);
        QImage image = busyCapture(c.width, c.height, c.format);
        image.setColorSpace(QColorSpace::SRgb);
        image.setDotsPerMeterX(5906);
        image.setDotsPerMeterY(5906);
        const Result<QByteArray> jpeg = encodeJpeg(image, c.quality);
        ASSERT_TRUE(jpeg);
        const QByteArray whole = onePass(image, c.quality);
        EXPECT_TRUE(hasRestartInterval(*jpeg)) << "encoded in strips";
        const QImage ours = decoded(*jpeg);
        EXPECT_EQ(ours.size(), image.size());
        // Both sides go through the same decoder, so the comparison can be exact although JPEG is
        // lossy.
        EXPECT_EQ(ours, decoded(whole));
        EXPECT_GT(whole.size(), qsizetype(c.width) * c.height / 50) << "a busy picture";
        // The restart markers between strips are all it adds.
        EXPECT_LE(jpeg->size(), whole.size() + whole.size() / 100);

        // The header is the writer's: the same resolution and colour space come back.
        const QImage read = decoded(*jpeg), readWhole = decoded(whole);
        EXPECT_EQ(read.dotsPerMeterX(), readWhole.dotsPerMeterX());
        EXPECT_EQ(read.colorSpace(), readWhole.colorSpace());
    }
}

TEST(EncodeJpeg, SmallPicturesAndOtherFormatsAreTheWritersOwnBytes) {
    // The two 1600x1200 pictures have more pixels than the 1024x1024 case above, so it is their
    // format, not their size, that keeps them in one pass.
    for (const QImage& image : {busyCapture(640, 480, QImage::Format_RGB32), busyCapture(1600, 1200, QImage::Format_RGB888),
                                busyCapture(1600, 1200, QImage::Format_Grayscale8)}) {
        const Result<QByteArray> jpeg = encodeJpeg(image, 80);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(*jpeg, onePass(image, 80)) << "format " << image.format();
        EXPECT_FALSE(hasRestartInterval(*jpeg));
    }
    EXPECT_FALSE(encodeJpeg(QImage(), 80));
}
