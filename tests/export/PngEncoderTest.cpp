/*
 * Encodes generated images to PNG and checks the result by decoding it and by looking at the bytes
 * themselves. Pixels are compared with what Qt's own writer produces, through two independent
 * decoders, while the number of rows per band and the number of threads vary. Other tests walk the
 * chunks of the file to see which colour type and which extra data were written.
 */
#include "export/png/PngEncoder.h"

#include "ExportDecoders.h"
#include "ExportFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

using namespace vesk;

namespace {

// Skips the 8-byte signature, then steps from chunk to chunk. Each has a 4-byte big-endian length,
// a 4-byte type, the data and a 4-byte checksum, hence 12 plus the length. IHDR has 13 bytes of
// data, so the next chunk starts at 8 + 25 = 33. The uchar casts keep bytes above 127 from turning
// negative.
QStringList chunkTypes(const QByteArray& png) {
    QStringList types;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = (quint32(uchar(png[at])) << 24) | (quint32(uchar(png[at + 1])) << 16)
                               | (quint32(uchar(png[at + 2])) << 8) | quint32(uchar(png[at + 3]));
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return types;
}

// Noise with every alpha level, so filters, bands and unpremultiplying all show.
QImage noisyImage(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The seed depends only on the size, so a failing case shows the same noise on the next run.
    // About a quarter of the pixels are an opaque gradient and the rest are random in all four
    // channels.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.bounded(4) == 0 ? qRgba(x & 255, y & 255, 90, 255) : random.generate());
    return image.convertToFormat(format);
}

// Straight ARGB values, pixel for pixel (QImage's own comparison also weighs the tag).
bool samePixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return false;
    // Compares only the four bytes of each pixel in a row, so a different row stride would not
    // matter.
    for (int row = 0; row < x.height(); ++row)
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

QByteArray qtPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

TEST(PngEncoder, DecodesToExactlyWhatQtsOwnWriterGivesAcrossBandSplits) {
    struct Case {
        const char* name;
        int width, height, bandRows, threads;
        QImage::Format format;
    };
    // Rows per band decide the splits: 22 rows in bands of 7 make 7, 7, 7 and 1, and 23 rows in
    // bands of 23 make one. A row of 9000 pixels takes 36000 bytes, more than the 32768 bytes
    // deflate can look back.
    const Case cases[] = {
        {"1 x 1", 1, 1, 0, 0, QImage::Format_ARGB32},
        {"odd width, premultiplied", 37, 19, 0, 0, QImage::Format_ARGB32_Premultiplied},
        {"opaque 32-bit", 64, 48, 0, 0, QImage::Format_RGB32},
        {"another pixel format", 21, 13, 0, 0, QImage::Format_RGBA8888},
        {"one row per band", 45, 23, 1, 4, QImage::Format_ARGB32},
        {"a last band of one row", 45, 22, 7, 3, QImage::Format_ARGB32_Premultiplied},
        {"a single band", 45, 23, 23, 2, QImage::Format_ARGB32},
        {"one thread: one pass", 45, 23, 0, 1, QImage::Format_ARGB32},
        {"one thread, premultiplied", 37, 19, 5, 1, QImage::Format_ARGB32_Premultiplied},
        {"rows longer than the window", 9000, 5, 1, 4, QImage::Format_ARGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = noisyImage(c.width, c.height, c.format);
        const auto ours = encodePng(source, {.bandRows = c.bandRows, .threads = c.threads});
        ASSERT_TRUE(ours);
        // The reference also goes through a PNG file, so a premultiplied source is compared after
        // Qt's own conversion to straight alpha and not with its stored values.
        const QImage expected = test::decodeWithQt(qtPng(source), "png")->image;
        const auto withQt = test::decodeWithQt(*ours, "png");
        ASSERT_TRUE(withQt);
        EXPECT_TRUE(samePixels(withQt->image, expected));
        const auto withLibpng = test::decodePngWithLibpng(*ours);
        ASSERT_TRUE(withLibpng);
        EXPECT_TRUE(samePixels(*withLibpng, expected));
    }
}

TEST(PngEncoder, SameBytesWhateverTheNumberOfThreadsTheBandsRunOn) {
    const QImage source = noisyImage(300, 200, QImage::Format_ARGB32);
    // The band height stays at 9 in both calls, giving 22 full bands and one of 2 rows. Only the
    // thread count differs, so the order in which bands finish must not reach the output.
    const auto two = encodePng(source, {.bandRows = 9, .threads = 2});
    const auto many = encodePng(source, {.bandRows = 9, .threads = 5});
    ASSERT_TRUE(two && many);
    EXPECT_EQ(*two, *many);
}

TEST(PngEncoder, WritesRgbUnlessSomePixelIsTransparentAndOnlyPixelsTagAndResolution) {
    QImage opaque = test::exportFixture(40, 30, false); // ARGB32 premultiplied, all opaque
    opaque.setDotsPerMeterX(5669);
    opaque.setDotsPerMeterY(5669);
    const QImage transparent = test::exportFixture(40, 30, true);
    struct Case {
        const char* name;
        QImage image;
        bool keepAlpha;
        char colourType;
    };
    const Case cases[] = {
        {"opaque with an alpha channel", opaque, true, 2},
        {"transparent", transparent, true, 6},
        {"transparent without alpha", transparent.convertToFormat(QImage::Format_RGB32), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = encodePng(c.image, {.keepAlpha = c.keepAlpha});
        ASSERT_TRUE(png);
        // Byte 25 is the colour type: 8 for the signature, 8 for the chunk's length and type, 8
        // for width and height, and 1 for the bit depth. 2 means RGB and 6 means RGB with alpha.
        EXPECT_EQ((*png)[25], c.colourType);
        const QStringList types = chunkTypes(*png);
        EXPECT_EQ(types.first(), "IHDR");
        EXPECT_EQ(types.last(), "IEND");
        // A closed list, so a text, time or colour profile chunk would fail here.
        for (const QString& type : types)
            EXPECT_TRUE(type == "IHDR" || type == "sRGB" || type == "pHYs" || type == "IDAT" || type == "IEND")
                << type.toStdString();
        EXPECT_FALSE(png->contains("SecretNote"));
        const auto decoded = test::decodeWithQt(*png, "png");
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->srgbTagged);
    }
    // pHYs stores whole pixels per metre, so the value comes back without rounding.
    const QImage read = QImage::fromData(*encodePng(opaque), "png");
    EXPECT_EQ(read.dotsPerMeterX(), 5669);
    EXPECT_EQ(read.dotsPerMeterY(), 5669);
}

TEST(PngEncoder, EmptyImageFails) {
    EXPECT_FALSE(encodePng(QImage()));
    // Qt treats an image with no width as null, whatever height was asked for.
    EXPECT_FALSE(encodePng(QImage(0, 5, QImage::Format_ARGB32)));
}

} // namespace
