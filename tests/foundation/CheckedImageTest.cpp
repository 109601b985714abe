#include "foundation/CheckedImage.h"
#include "foundation/InputLimits.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {

struct PixelSizeCase {
    const char* name;
    double width;
    double height;
    std::optional<QSize> expected;
};

void PrintTo(const PixelSizeCase& c, std::ostream* os) { *os << c.name; }

class CheckedPixelSize : public ::testing::TestWithParam<PixelSizeCase> {};

TEST_P(CheckedPixelSize, FollowsSideAndPixelCountLimits) {
    const auto& c = GetParam();
    EXPECT_EQ(checkedPixelSize(c.width, c.height), c.expected) << c.name;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Table, CheckedPixelSize, ::testing::Values(
    PixelSizeCase{"zero width", 0, 10, std::nullopt},
    PixelSizeCase{"zero height", 10, 0, std::nullopt},
    PixelSizeCase{"negative", -1, 10, std::nullopt},
    PixelSizeCase{"NaN", kNaN, 10, std::nullopt},
    PixelSizeCase{"infinite", 10, kInf, std::nullopt},
    PixelSizeCase{"side above limit", 262'144.5, 1, std::nullopt},
    PixelSizeCase{"largest side", 262'144, 1, QSize(262'144, 1)},
    PixelSizeCase{"exactly the pixel limit", 262'144, 512, QSize(262'144, 512)},
    PixelSizeCase{"one row over the pixel limit", 262'144, 513, std::nullopt},
    PixelSizeCase{"fractions round up", 0.5, 0.5, QSize(1, 1)},
    PixelSizeCase{"rounding up crosses the pixel limit", 262'144, 512.01, std::nullopt},
    PixelSizeCase{"tiny positive", 1e-300, 3.2, QSize(1, 4)}));

TEST(CheckedImage, SourceReadsHeaderSizeWithoutDecoding) {
    // A PNG that claims 100,000 x 1,000 pixels but holds one: the check only reads the
    // header, so it reports the claimed size; decoding it fails cleanly.
    const auto source = checkedImageSource(test::pngClaiming(100'000, 1'000));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pixelSize(), QSize(100'000, 1'000));
    EXPECT_EQ(source->format(), "png");
    EXPECT_FALSE(source->decode());
}

TEST(CheckedImage, SourceRefusesWhatIsNotAnAllowedImage) {
    EXPECT_FALSE(checkedImageSource(QByteArray()));
    EXPECT_FALSE(checkedImageSource(QByteArray("{\"not\":\"an image\"}")));
    EXPECT_FALSE(checkedImageSource(test::pngClaiming(262'145, 1)));    // a side too long
    EXPECT_FALSE(checkedImageSource(test::pngClaiming(262'144, 513)));  // too many pixels
    EXPECT_TRUE(checkedImageSource(test::pngClaiming(262'144, 512)));
}

TEST(CheckedImage, SourceRefusesDataAboveTheCap) {
    // A real image followed by padding: over 256 MiB it is refused before it is read.
    QByteArray data = test::pngClaiming(1, 1);
    const qsizetype imageSize = data.size();
    data.resize(InputLimits::kMaxImageDataBytes + 1);
    std::fill(data.begin() + imageSize, data.end(), '\0');
    EXPECT_FALSE(checkedImageSource(data));
    data.resize(InputLimits::kMaxImageDataBytes);
    EXPECT_TRUE(checkedImageSource(data));
}

TEST(CheckedImage, DecodeGivesFullSizePixels) {
    QImage image(7, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    image.setPixelColor(6, 2, Qt::green);
    const auto decoded = decodeCheckedImage(test::encodeImage(image, "png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(7, 3));
    EXPECT_EQ(decoded->devicePixelRatio(), 1.0);
    EXPECT_EQ(decoded->pixelColor(6, 2), QColor(Qt::green));
    EXPECT_FALSE(decodeCheckedImage(QByteArray("garbage")));
}

TEST(CheckedImage, DecodesImagesLargerThanQtsOwnDefaultAllocationLimit) {
    // 6000 x 6000 at 4 bytes a pixel is 144 MB: within our limits, above Qt's default.
    const auto decoded = decodeCheckedImage(test::gifScreen(6000, 6000));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(6000, 6000));
}

TEST(CheckedImage, AGifIsCheckedAtTheSizeOfTheScreenItDecodesOnto) {
    // One pixel on a 65535 x 2360 screen: Qt's reader reports the pixel's size, its
    // decoder allocates (and clears) the whole screen, 154 million pixels.
    EXPECT_FALSE(checkedImageSource(test::gifScreen(65'535, 2'360)));
    EXPECT_FALSE(decodeCheckedImage(test::gifScreen(65'535, 2'360)));
    // 11585 x 11585 is just within the pixel limit.
    EXPECT_TRUE(checkedImageSource(test::gifScreen(11'585, 11'585)));
    const auto small = decodeCheckedImage(test::gifScreen(300, 200));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(300, 200));
}

TEST(CheckedImage, DecodeAppliesTheStoredOrientation) {
    // A TIFF stored 4 x 2 with the orientation "rotate 90°": decoded upright it is 2 x 4,
    // while the source (no orientation) keeps the stored size.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    const QByteArray tiff = test::encodeImage(image, "tiff", QImageIOHandler::TransformationRotate90);
    const auto source = checkedImageSource(tiff);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pixelSize(), QSize(4, 2));
    const auto upright = decodeCheckedImage(tiff);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(2, 4));
    EXPECT_EQ(upright->pixelColor(1, 0), QColor(Qt::red)); // top-left turned to the top-right
    const auto stored = source->decode(false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), QSize(4, 2));
}

// Data counts as an image only when it starts with a format's signature; then the reader
// of that format reads its header.
struct SignatureCase {
    const char* format;   // written with QImageWriter
    const char* expected; // the format recognised; null: not an image to us
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.format; }

class ImageSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(ImageSignature, NamesTheFormatThatReadsTheHeader) {
    const QSize size(5, 3);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray bytes = test::encodeImage(image, GetParam().format);
    ASSERT_FALSE(bytes.isEmpty()) << "no writer for " << GetParam().format;
    const char* recognised = imageFormatFromSignature(bytes);
    if (!GetParam().expected) {
        EXPECT_EQ(recognised, nullptr);
        EXPECT_FALSE(checkedImageSource(bytes));
        return;
    }
    ASSERT_NE(recognised, nullptr);
    EXPECT_STREQ(recognised, GetParam().expected);
    const auto source = checkedImageSource(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pixelSize(), size);
    EXPECT_EQ(probeImagePixelSize(bytes), size);
    ASSERT_TRUE(source->decode());
    EXPECT_EQ(source->decode()->size(), size);
}

INSTANTIATE_TEST_SUITE_P(, ImageSignature, ::testing::Values(
    SignatureCase{"png", "png"}, SignatureCase{"jpeg", "jpeg"}, SignatureCase{"bmp", "bmp"},
    SignatureCase{"tiff", "tiff"}, SignatureCase{"webp", "webp"}, SignatureCase{"ico", "ico"},
    SignatureCase{"ppm", "ppm"},
    SignatureCase{"pgm", "pgm"}, SignatureCase{"pbm", "pbm"}, SignatureCase{"xpm", "xpm"},
    SignatureCase{"xbm", "xbm"},
    // No signature: a reader would have to guess from the content.
    SignatureCase{"wbmp", nullptr}),
    [](const auto& info) { return std::string(info.param.format); });

TEST(ImageSignatureOnly, DataThatOnlyStartsLikeAnImageIsNoImage) {
    EXPECT_STREQ(imageFormatFromSignature(test::gifScreen(2, 2)), "gif");
    for (const QByteArray& data : {QByteArray("BM"), QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray("P6 x"),
                                   QByteArray("RIFF\0\0\0\0WEBPVP8 "), QByteArray("{}"), QByteArray()}) {
        EXPECT_FALSE(checkedImageSource(data)) << data.toHex().constData();
        EXPECT_FALSE(probeImagePixelSize(data)) << data.toHex().constData();
    }
    EXPECT_EQ(imageFormatFromSignature(QByteArray("{}")), nullptr);
    EXPECT_EQ(imageFormatFromSignature(QByteArray("RIFF\0\0\0\0WAVE")), nullptr);
}

} // namespace
