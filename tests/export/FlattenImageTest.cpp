/*
 * Checks flattenImage, which lays an image on white, in two ways. Its result is compared pixel for
 * pixel with a plain single-painter version across several formats, along with the size, colour
 * space and resolution. A second test follows the pixel memory of an opaque image, which the
 * result may share with its source as long as neither is written to.
 */
#include "export/pixels/FlattenImage.h"

#include "ExportFixtures.h"

#include <QColorSpace>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

using namespace vesk;

namespace {

// The flatten every export was made with: one painter over a white bitmap.
QImage flattenedByOnePainter(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        // Both rectangles are given in pixels, so a source with a device pixel ratio of 2 still
        // fills the whole bitmap and is not drawn at half size.
        painter.drawImage(flat.rect(), image, image.rect());
    }
    flat.setColorSpace(image.colorSpace());
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    return flat;
}

// A capture-like picture with noise in its alpha where it is not opaque, large enough to
// be drawn in several bands.
QImage capture(bool transparent) {
    QImage image = test::exportFixture(2111, 1303, transparent);
    if (transparent) {
        // The fixed seed gives the same noise on each run, so a failing pixel can be found again.
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); y += 3) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); x += 5) {
                const int a = int(random.bounded(256));
                // The new alpha is multiplied into the colours, since a premultiplied pixel may
                // not hold a channel larger than its alpha. Alpha runs from 0 to 255, both ends
                // included.
                row[x] = qPremultiply(qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), a));
            }
        }
    }
    image.setDevicePixelRatio(2);
    image.setColorSpace(QColorSpace::DisplayP3);
    // The two resolutions differ so that a mix-up of the axes would show.
    image.setDotsPerMeterX(5906);
    image.setDotsPerMeterY(3937);
    return image;
}

} // namespace

TEST(FlattenImage, GivesThePixelsOfOnePainterOverWhite) {
    for (const bool transparent : {true, false}) {
        const QImage source = capture(transparent);
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB32,
                                            QImage::Format_RGBA8888, QImage::Format_RGB888}) {
            // RGB32 and RGB888 have no alpha, so those two rounds test an opaque image even when
            // the source is transparent.
            QImage image = source.convertToFormat(format);
            image.setDevicePixelRatio(source.devicePixelRatio());
            const Result<QImage> flat = flattenImage(image);
            ASSERT_TRUE(flat);
            const QImage expected = flattenedByOnePainter(image);
            EXPECT_EQ(flat->format(), QImage::Format_RGB32);
            EXPECT_EQ(flat->size(), image.size());
            EXPECT_EQ(flat->devicePixelRatio(), 1.0);
            EXPECT_EQ(*flat, expected) << "format " << format << (transparent ? " transparent" : " opaque");
            EXPECT_EQ(flat->colorSpace(), image.colorSpace());
            EXPECT_EQ(flat->dotsPerMeterX(), image.dotsPerMeterX());
            EXPECT_EQ(flat->dotsPerMeterY(), image.dotsPerMeterY());
        }
    }
}

TEST(FlattenImage, AnOpaqueImageSharesItsPixelsUntilEitherIsWritten) {
    QImage image = capture(false);
    const QImage before = image.copy();
    Result<QImage> flat = flattenImage(image);
    ASSERT_TRUE(flat);
    // constBits does not detach, so equal addresses mean shared memory. The source is in a format
    // with alpha, so its opacity has to be found in the pixels.
    EXPECT_EQ(flat->constBits(), image.constBits()) << "no copy of an opaque picture";

    // Writing to the flattened image leaves the source as it was, and the other way round.
    flat->setPixel(5, 5, qRgb(1, 2, 3));
    EXPECT_EQ(image, before);
    EXPECT_EQ(flat->pixel(5, 5), qRgb(1, 2, 3));
    const QImage flatBefore = flat->copy();
    image.fill(Qt::black);
    EXPECT_EQ(*flat, flatBefore);

    // It outlives the image it was made from.
    std::optional<QImage> kept;
    {
        // A deep copy that dies with this block, leaving the flattened image to keep the pixels
        // alive. Passing `before` itself would prove nothing, as it lives on.
        const QImage own = before.copy();
        Result<QImage> made = flattenImage(own);
        ASSERT_TRUE(made);
        kept = std::move(*made);
    }
    EXPECT_EQ(*kept, flattenedByOnePainter(before));
}
