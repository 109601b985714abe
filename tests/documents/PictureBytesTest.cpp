#include "documents/ImagePayloads.h"
#include "documents/PngData.h"
#include "layers/PasteImageLayer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Colours, some half see-through, so that premultiplying would show in the pixels.
QImage picture(int width, int height, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256, 60 + (x + y) % 196));
    return image;
}

QByteArray written(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The first pixel where the two differ, as text; empty when every pixel is the same.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(col).arg(row).arg(x.pixel(col, row), 8, 16).arg(y.pixel(col, row), 8, 16).toStdString();
    return {};
}

QByteArray payloadBytes(const LayerPtr& layer) {
    auto payload = PastePayload::fromLayer(static_cast<const PasteImageLayer&>(*layer));
    EXPECT_TRUE(payload);
    return payload ? payload->imagePNG : QByteArray();
}

} // namespace

// Saving again must not encode an unchanged picture again: moved and resized layers hold
// the very bytes of the first save, while a layer made afresh encodes its own.
TEST(PictureBytes, APastedPictureIsEncodedOnceForItsMovesAndResizes) {
    const QImage image = PasteImageLayer::rasterize(picture(64, 40));
    const auto layer = PasteImageLayer::make({image, QRectF(0, 0, 64, 40)});
    const QByteArray first = payloadBytes(layer);
    ASSERT_FALSE(first.isEmpty());

    const LayerPtr moved = layer->offsetBy(5, -3);
    const LayerPtr resized = static_cast<const PasteImageLayer&>(*moved).withRect(QRectF(1, 2, 128, 80));
    EXPECT_EQ(payloadBytes(moved).constData(), first.constData());
    EXPECT_EQ(payloadBytes(resized).constData(), first.constData());

    const auto afresh = PasteImageLayer::make(layer->fields());
    const QByteArray again = payloadBytes(afresh);
    EXPECT_NE(again.constData(), first.constData());
    EXPECT_EQ(again, first);

    // A turned picture is another picture.
    const LayerPtr turned = layer->oriented(1, false, QSizeF(200, 200));
    ASSERT_TRUE(turned);
    const auto turnedImage = PngData::decode(payloadBytes(turned));
    ASSERT_TRUE(turnedImage);
    EXPECT_EQ(turnedImage->size(), QSize(40, 64));
}

// PNG bytes read from a project are written back as they were; other image data the
// reader accepts is written as PNG of the same pixels.
TEST(PictureBytes, BytesReadFromAProjectAreWrittenBackAsTheyWere) {
    const QImage image = picture(33, 17);
    struct Case {
        const char* name;
        QByteArray stored;
        bool keptAsRead;
    };
    const Case cases[] = {
        {"PNG from another writer", written(image, "png", 0), true},
        {"PNG at the highest level", written(image, "png", 100), true},
        {"BMP", written(image.convertToFormat(QImage::Format_RGB32), "bmp"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = PastePayload{c.stored, QRectF(0, 0, 33, 17)}.makeLayer();
        ASSERT_TRUE(layer);
        const QByteArray saved = payloadBytes(*layer);
        EXPECT_EQ(saved == c.stored, c.keptAsRead);
        EXPECT_TRUE(saved.startsWith("\x89PNG"));
        const auto back = PngData::decode(saved);
        ASSERT_TRUE(back);
        const auto read = PngData::decode(c.stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(firstDifference(*back, *read), "");
    }
}

// Every picture a project writes comes back with its pixels and its colour space, whichever
// writer made the file.
TEST(PictureBytes, EncodedPicturesDecodeToTheirPixelsAndColourSpace) {
    struct Case {
        const char* name;
        QImage image;
    };
    QImage p3 = picture(31, 9);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QImage srgb = picture(31, 9, QImage::Format_ARGB32_Premultiplied);
    srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage grey(31, 9, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar(x * 8 + y);
    const Case cases[] = {
        {"ARGB32 without a colour space", picture(31, 9)},
        {"premultiplied sRGB", srgb},
        {"opaque RGB32", picture(31, 9, QImage::Format_RGB32)},
        {"Display P3", p3},
        {"grey", grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = PngData::encode(c.image);
        ASSERT_TRUE(bytes);
        const auto back = PngData::decode(*bytes);
        ASSERT_TRUE(back);
        if (c.image.colorSpace().isValid()) {
            EXPECT_EQ(back->colorSpace(), c.image.colorSpace());
        }
        if (c.image.format() == QImage::Format_Grayscale8) {
            EXPECT_TRUE(back->isGrayscale());
        }
        EXPECT_EQ(firstDifference(*back, c.image), "");
    }
}
