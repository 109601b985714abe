#include "documents/ImagePayloads.h"
#include "documents/PngData.h"
#include "layers/PasteImageLayer.h"
#include "layers/RegionFillLayer.h"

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

QByteArray maskBytes(const LayerPtr& layer) {
    auto payload = RegionFillPayload::fromLayer(static_cast<const RegionFillLayer&>(*layer));
    EXPECT_TRUE(payload);
    return payload ? payload->maskPNG : QByteArray();
}

} // namespace

// A fill's mask as well: its moves keep the bytes of the first save and so does the layer
// read back from them, while a recoloured or turned fill, a new layer, encodes its own.
TEST(PictureBytes, AFillMaskIsEncodedOnceForItsMovesAndWhenReadBack) {
    RegionFillLayer::Fields f;
    f.maskRect = QRectF(10, 20, 48, 32);
    f.mask = QImage(48, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            f.mask.scanLine(y)[x] = uchar((x * 5 + y * 3) % 256);
    f.color = CodableColor{0.2, 0.4, 0.6, 1};
    const auto layer = RegionFillLayer::make(f);
    const QByteArray first = maskBytes(layer);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(maskBytes(layer->offsetBy(4, -2)->offsetBy(1, 1)).constData(), first.constData());

    RegionFillLayer::Fields recoloured = f;
    recoloured.color = CodableColor{1, 0, 0, 1};
    const QByteArray again = maskBytes(RegionFillLayer::make(recoloured));
    EXPECT_NE(again.constData(), first.constData());
    EXPECT_EQ(again, first);
    const auto turned = PngData::decode(maskBytes(layer->oriented(1, false, QSizeF(200, 200))));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(32, 48));

    // Read back, the mask is the one saved and its bytes are written again as they were.
    auto payload = RegionFillPayload::fromLayer(*layer);
    ASSERT_TRUE(payload);
    const auto read = payload->makeLayer();
    ASSERT_TRUE(read);
    EXPECT_EQ(firstDifference(static_cast<const RegionFillLayer&>(**read).fields().mask, f.mask), "");
    EXPECT_EQ(maskBytes(*read).constData(), payload->maskPNG.constData());
    // A mask stored in another format is converted on reading, and written as its own PNG.
    const QByteArray rgb = written(f.mask.convertToFormat(QImage::Format_RGB32), "png");
    RegionFillPayload other = *payload;
    other.maskPNG = rgb;
    const auto converted = other.makeLayer();
    ASSERT_TRUE(converted);
    const QByteArray rewritten = maskBytes(*converted);
    EXPECT_NE(rewritten, rgb);
    const auto back = PngData::decode(rewritten);
    ASSERT_TRUE(back);
    EXPECT_EQ(firstDifference(*back, f.mask), "");
}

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
