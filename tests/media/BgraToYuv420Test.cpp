/*
 * Checks convertBgraToYuv420Bt709 against a floating-point BT.709 calculation. The convert helper
 * runs the converter on a QImage and returns its three planes, reference gives the expected values
 * for one colour, and the tests compare single samples of the two, first on flat images and then
 * on one whose pixels differ inside a chroma block.
 */
#include "media/BgraToYuv420.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesk::media;

namespace {

struct Planes {
    std::vector<std::uint8_t> y, u, v;
};

Planes convert(const QImage& image) {
    // Rows are packed without padding, so the strides passed below equal the plane widths.
    // Quarter-size chroma planes fit only while width and height are even.
    Planes p{std::vector<std::uint8_t>(std::size_t(image.width() * image.height())),
             std::vector<std::uint8_t>(std::size_t(image.width() * image.height() / 4)),
             std::vector<std::uint8_t>(std::size_t(image.width() * image.height() / 4))};
    convertBgraToYuv420Bt709(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), p.y.data(), image.width(),
                             p.u.data(), image.width() / 2, p.v.data(), image.width() / 2);
    return p;
}

// The BT.709 limited-range values of a colour, computed in floating point.
void reference(QRgb c, double& y, double& u, double& v) {
    const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    y = 16 + 219 * luma;
    // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both differences into
    // -0.5..0.5. A grey has no difference and gives 128.
    u = 128 + 224 * (b - luma) / 1.8556;
    v = 128 + 224 * (r - luma) / 1.5748;
}

TEST(BgraToYuv420Test, SolidColoursMatchTheBt709Matrix) {
    for (QRgb colour : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(48, 48, 48),
                        qRgb(200, 120, 30)}) {
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(colour);
        const Planes p = convert(image);
        double y, u, v;
        reference(colour, y, u, v);
        // Rounding to whole steps can cost 0.5 by itself, which leaves 0.1 for the converter's
        // arithmetic.
        EXPECT_NEAR(p.y[5], y, 0.6) << std::hex << colour;
        EXPECT_NEAR(p.u[3], u, 0.6) << std::hex << colour;
        EXPECT_NEAR(p.v[3], v, 0.6) << std::hex << colour;
    }
}

TEST(BgraToYuv420Test, ChromaIsTheMeanOfEachTwoByTwoBlock) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    image.setPixel(2, 0, qRgb(10, 10, 10));
    image.setPixel(3, 0, qRgb(10, 10, 10));
    image.setPixel(2, 1, qRgb(10, 10, 10));
    image.setPixel(3, 1, qRgb(10, 10, 10));
    const Planes p = convert(image);
    double y, u, v;
    // Gives about u 171 and v 179; sampling only the red left pixel would give u near 102.
    reference(qRgb(128, 0, 128), y, u, v); // the mean of red and blue
    EXPECT_NEAR(p.u[0], u, 1.0);
    EXPECT_NEAR(p.v[0], v, 1.0);
    EXPECT_EQ(p.u[1], 128);
    EXPECT_EQ(p.v[1], 128);
}

} // namespace
