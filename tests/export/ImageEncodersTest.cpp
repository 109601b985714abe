/*
 * Runs the image encoders and reads their output back with independent decoders, one route per
 * format, to compare size, pixels, opacity and colour tag with the source. Most tests draw their
 * source with exportFixture, encode it through encodeExportImage or encodeImage, and hand the
 * bytes to decode. Lossless output is held to a largest channel difference and lossy output to a
 * PSNR floor. The remaining tests look at the bytes themselves: that they repeat over time, that
 * they grow with quality and that the TIFF compression tag is the one asked for.
 */
#include "export/ImageExport.h"
#include "export/encoders/ImageEncoder.h"
#include "export/pixels/FlattenImage.h"

#include "ExportDecoders.h"
#include "ExportFixtures.h"
#include "support/WaitUntil.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using test::Decoded;

namespace {

// Brings the readers to one result type, so that the tests can loop over formats. An empty result
// means the file could not be read.
std::optional<Decoded> decode(ImageExportFormat format, const QByteArray& bytes) {
    switch (format) {
    case ImageExportFormat::png: return test::decodeWithQt(bytes, "png");
    case ImageExportFormat::jpeg: return test::decodeWithQt(bytes, "jpeg");
    case ImageExportFormat::tiff: return test::decodeWithQt(bytes, "tiff");
    case ImageExportFormat::heic: return test::decodeHeic(bytes);
    case ImageExportFormat::jpeg2000: return test::decodeJpeg2000(bytes);
    case ImageExportFormat::openEXR: return test::decodeOpenExr(bytes);
    case ImageExportFormat::pdf: {
        int pages = 0;
        const auto page = test::renderPdf(bytes, &pages);
        // A file with more or fewer pages than one counts as unreadable, so callers need not check
        // the page count themselves.
        if (!page || pages != 1)
            return std::nullopt;
        // The rendered page carries no colour tag of the file, so it is reported as untagged.
        return Decoded{*page, false, 0};
    }
    }
    return std::nullopt;
}

// Looks at the alpha values and not at the format, because the decoders return an ARGB image even
// for a file without transparency.
bool isOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255)
                return false;
    return true;
}

TEST(ImageEncoders, EveryFormatIsAvailableHere) {
    const QStringList types = availableImageExportTypes();
    // The comparison covers the order of the types as well as their presence.
    EXPECT_EQ(types, (QStringList{"image/png", "image/jpeg", "image/heic", "image/tiff", "image/jp2", "image/x-exr",
                                  "application/pdf"}));
    EXPECT_EQ(ImageExportFormats::available(types).size(), 7u);
}

// Each format, with transparency kept and switched off: decoded by the format's own reader,
// the file has the image's size, is opaque and white where the image was transparent
// exactly when the format's rule flattens, holds the pixels (exactly for lossless formats),
// is tagged sRGB and stores none of the image's text.
TEST(ImageEncoders, EveryFormatRoundTripsWithItsOpacityRule) {
    const QImage source = test::exportFixture(96, 64, true);
    const QImage flat = *flattenImage(source);
    struct Expect {
        ImageExportFormat format;
        int maxChannel;   // largest difference allowed; -1 for a PSNR floor instead
        // Read only when maxChannel is negative; the zeros in the exact rows have no effect.
        double psnrFloor;
        bool tagged;
    };
    // OpenEXR holds linear light and is turned back into sRGB bytes by the decoder, so one level
    // of rounding is allowed although its pixels are not compressed with loss by design of the
    // test's lossy group.
    const Expect expectations[] = {
        {ImageExportFormat::png, 0, 0, true},
        {ImageExportFormat::jpeg, -1, 30, true},
        {ImageExportFormat::heic, -1, 30, true},
        {ImageExportFormat::tiff, 0, 0, true},
        {ImageExportFormat::jpeg2000, -1, 30, true},
        {ImageExportFormat::openEXR, 1, 0, true},
        // Qt 6.4's PDF engine has no colour spaces: DeviceRGB, which viewers show as sRGB.
        // Cairo's compositing of the soft mask onto white may round a level apart.
        {ImageExportFormat::pdf, 1, 0, false},
    };
    for (const Expect& e : expectations) {
        for (bool alpha : {true, false}) {
            const QString name = ImageExportFormats::label(e.format) + (alpha ? " with alpha" : " without alpha");
            SCOPED_TRACE(name.toStdString());
            const ImageExportOptions options{e.format, 85, alpha, ImageExportTIFFCompression::lzw};
            const auto bytes = encodeExportImage(source, options);
            ASSERT_TRUE(bytes) << bytes.error().domain.toStdString();
            EXPECT_FALSE(bytes->contains("SecretNote"));
            const auto decoded = decode(e.format, *bytes);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->image.size(), source.size());
            EXPECT_EQ(decoded->srgbTagged, e.tagged);

            // Depends on both the format and the switch: a format may flatten even with alpha
            // kept.
            const bool flattened = ImageExportFormats::flattens(e.format, alpha);
            // PDF pages are rendered onto white: compare them with the flattened image too.
            const QImage& expected = flattened || e.format == ImageExportFormat::pdf ? flat : source;
            if (flattened) {
                EXPECT_TRUE(isOpaque(decoded->image));
            } else if (e.format != ImageExportFormat::pdf) {
                // Pixel (2, 2) lies in the top-left quarter, 48 by 32 pixels here, which the
                // fixture clears completely.
                EXPECT_EQ(qAlpha(decoded->image.pixel(2, 2)), 0) << "transparency lost";
            }
            // The source is premultiplied and the decoded image is straight. The comparison uses
            // premultiplied values, so colour lost under full transparency is not counted as a
            // difference.
            const auto diff = test::compare(decoded->image, expected);
            if (e.maxChannel >= 0)
                EXPECT_LE(diff.maxChannel, e.maxChannel);
            else
                EXPECT_GE(diff.psnr, e.psnrFloor);
        }
    }
}

TEST(ImageEncoders, OpaqueImagesComeOutExactAndOpaqueWhereLossless) {
    const QImage source = test::exportFixture(33, 21, false);
    for (ImageExportFormat format : {ImageExportFormat::png, ImageExportFormat::tiff, ImageExportFormat::pdf}) {
        SCOPED_TRACE(ImageExportFormats::label(format).toStdString());
        const auto bytes = encodeImage(source, format, 85, ImageExportTIFFCompression::packBits);
        ASSERT_TRUE(bytes);
        const auto decoded = decode(format, *bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(test::compare(decoded->image, source).maxChannel, 0);
    }
    const auto lossless = encodeImage(source, ImageExportFormat::jpeg2000, 100, ImageExportTIFFCompression::lzw);
    ASSERT_TRUE(lossless);
    // Quality 100 makes JPEG 2000 lossless, so the images must be equal. The source is opaque, so
    // converting it from premultiplied to straight changes no value.
    EXPECT_EQ(decode(ImageExportFormat::jpeg2000, *lossless)->image, source.convertToFormat(QImage::Format_ARGB32));
}

// Every format labels its pixels sRGB (or, for PDF, leaves them to be shown as sRGB), so an
// image in a wider space comes out converted: its colours look as they did, not oversaturated.
TEST(ImageEncoders, WideGamutImagesAreWrittenInSrgb) {
    QImage source = test::exportFixture(96, 64, false);
    // Setting the colour space only relabels the image and leaves its numbers alone. The
    // conversion below changes the numbers, and those are what the files must hold.
    source.setColorSpace(QColorSpace::DisplayP3);
    const QImage expected = source.convertedToColorSpace(QColorSpace::SRgb).convertToFormat(QImage::Format_ARGB32);
    // Guards the test itself: if both versions were nearly the same, an encoder that skipped the
    // conversion would pass unnoticed.
    ASSERT_GT(test::compare(source, expected).maxChannel, 20) << "the fixture shows no difference between the spaces";
    for (ImageExportFormat format : ImageExportFormats::allCases()) {
        SCOPED_TRACE(ImageExportFormats::label(format).toStdString());
        const auto bytes = encodeImage(source, format, 95, ImageExportTIFFCompression::lzw);
        ASSERT_TRUE(bytes);
        const auto decoded = decode(format, *bytes);
        ASSERT_TRUE(decoded);
        const auto diff = test::compare(decoded->image, expected);
        if (ImageExportFormats::isLossy(format))
            EXPECT_GE(diff.psnr, 32);
        else
            EXPECT_LE(diff.maxChannel, 1);
    }
}

// No format stamps the time of writing or a random identifier: an export made a second
// later is the same file.
TEST(ImageEncoders, EqualImagesGiveEqualBytesAtAnyTime) {
    const QImage source = test::exportFixture(40, 30, true);
    std::vector<QByteArray> first;
    for (ImageExportFormat format : ImageExportFormats::allCases())
        first.push_back(*encodeImage(source, format, 85, ImageExportTIFFCompression::lzw));
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Waits for the clock to reach another second, because a time stamp in whole seconds would be
    // the same in two files written back to back.
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() != second; }, std::chrono::seconds(3)));
    for (std::size_t i = 0; i < first.size(); ++i) {
        const ImageExportFormat format = ImageExportFormats::allCases()[i];
        EXPECT_EQ(*encodeImage(source, format, 85, ImageExportTIFFCompression::lzw), first[i])
            << ImageExportFormats::label(format).toStdString();
    }
    // The PDF still reads as one page of the image.
    int pages = 0;
    // Relies on PDF being the last entry of allCases, the order in which `first` was filled.
    ASSERT_TRUE(test::renderPdf(first.back(), &pages));
    EXPECT_EQ(pages, 1);
}

TEST(ImageEncoders, Jpeg2000AtFullQualityIsBitExactWithItsAlpha) {
    // Straight (not premultiplied) pixels, every alpha level, so nothing hides behind
    // rounding; more than one tile across and down.
    QImage source(1100, 1030, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255, (x + y) & 255));
    // The source pixel at (200, 56), for example, has alpha (200 + 56) & 255 = 0 but colour 120,
    // 168, 240. Quality 100 has to keep even such colours under full transparency.
    const auto bytes = encodeImage(source, ImageExportFormat::jpeg2000, 100, ImageExportTIFFCompression::lzw);
    ASSERT_TRUE(bytes);
    const auto decoded = test::decodeJpeg2000(*bytes);
    ASSERT_TRUE(decoded);
    // Plain equality on straight pixels is stricter than test::compare, which would pass over
    // colour hidden by zero alpha.
    EXPECT_TRUE(decoded->image == source) << "not bit-exact";
}

TEST(ImageEncoders, LowerQualityNeverMakesLargerLossyFiles) {
    const QImage source = test::exportFixture(160, 120, false);
    for (ImageExportFormat format : {ImageExportFormat::jpeg, ImageExportFormat::heic, ImageExportFormat::jpeg2000}) {
        SCOPED_TRACE(ImageExportFormats::label(format).toStdString());
        qsizetype previous = 0;
        // The qualities must stay in ascending order, as each size is checked against the one
        // before it. Equal sizes pass.
        for (int quality : {0, 25, 50, 75, 85, 99, 100}) {
            const auto bytes = encodeImage(source, format, quality, ImageExportTIFFCompression::lzw);
            ASSERT_TRUE(bytes) << quality;
            EXPECT_GE(bytes->size(), previous) << "quality " << quality;
            previous = bytes->size();
        }
    }
}

TEST(ImageEncoders, QualityAndTiffCompressionReachTheEncoders) {
    struct Case {
        ImageExportFormat format;
        int quality;
        ImageExportTIFFCompression compression;
        // Lossy formats get the quality as a fraction, so 85 becomes 0.85, and TIFF gets its
        // compression number. The other formats get neither, whatever quality is passed in.
        ImageExportProperties properties;
    };
    const Case cases[] = {
        {ImageExportFormat::jpeg, 0, ImageExportTIFFCompression::none, {0.0, std::nullopt}},
        {ImageExportFormat::heic, 100, ImageExportTIFFCompression::none, {1.0, std::nullopt}},
        {ImageExportFormat::jpeg2000, 85, ImageExportTIFFCompression::none, {0.85, std::nullopt}},
        {ImageExportFormat::tiff, 10, ImageExportTIFFCompression::packBits, {std::nullopt, 32773}},
        {ImageExportFormat::png, 10, ImageExportTIFFCompression::packBits, {}},
        {ImageExportFormat::openEXR, 10, ImageExportTIFFCompression::none, {}},
        {ImageExportFormat::pdf, 10, ImageExportTIFFCompression::none, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportProperties(c.format, c.quality, c.compression), c.properties)
            << ImageExportFormats::label(c.format).toStdString();

    const QImage source = test::exportFixture(40, 30, true);
    for (ImageExportTIFFCompression compression : ImageExportTIFFCompressions::allCases()) {
        const auto bytes = encodeImage(source, ImageExportFormat::tiff, 85, compression);
        ASSERT_TRUE(bytes);
        // The enum's values are the numbers written to the TIFF tag, so a plain cast is enough to
        // compare them. Renumbering the enum would break this.
        EXPECT_EQ(test::tiffCompressionTag(*bytes), int(compression));
        EXPECT_EQ(test::compare(decode(ImageExportFormat::tiff, *bytes)->image, source).maxChannel, 0);
    }
    // PNG ignores the quality entirely.
    EXPECT_EQ(*encodeImage(source, ImageExportFormat::png, 0, ImageExportTIFFCompression::lzw),
              *encodeImage(source, ImageExportFormat::png, 100, ImageExportTIFFCompression::lzw));
}

TEST(ImageEncoders, OddAndTinySizesEncodeOrFailCleanly) {
    // At 1x1 the fixture's halves and eighths round down to zero, so its panel and cleared quarter
    // vanish. That is why the size is compared here and not the transparency.
    for (const QSize size : {QSize(1, 1), QSize(3, 5), QSize(67, 45), QSize(2, 1)}) {
        for (bool alpha : {false, true}) {
            const QImage source = test::exportFixture(size.width(), size.height(), alpha);
            for (ImageExportFormat format : ImageExportFormats::allCases()) {
                SCOPED_TRACE(ImageExportFormats::label(format).toStdString() + " " + std::to_string(size.width()) + "x"
                             + std::to_string(size.height()));
                const auto bytes = encodeImage(source, format, 90, ImageExportTIFFCompression::lzw);
                ASSERT_TRUE(bytes);
                const auto decoded = decode(format, *bytes);
                ASSERT_TRUE(decoded);
                // For PDF this also fixes the page size: rendered at 72 dpi, a page must measure
                // one point per pixel, so 67x45 pixels need a page of 67 by 45 points.
                EXPECT_EQ(decoded->image.size(), size);
            }
        }
    }
    // A null image has no pixels to encode and must come back as an error, not as an empty file.
    EXPECT_FALSE(encodeImage(QImage(), ImageExportFormat::png, 85, ImageExportTIFFCompression::lzw));
}

} // namespace
