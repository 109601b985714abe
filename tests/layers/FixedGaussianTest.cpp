#include "layers/FixedGaussian.h"
#include "layers/MosaicFilter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

int border(FixedGaussian::Edge edge) {
    return edge == FixedGaussian::Edge::repeated ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
}

cv::Mat randomImage(cv::RNG& rng, cv::Size size, int type) {
    cv::Mat image(size, type);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    // Flat runs of the brightest and darkest pixels too, where the sums reach their bounds.
    const int band = std::max(1, size.height / 4);
    image.rowRange(0, band).setTo(cv::Scalar::all(255));
    image.rowRange(size.height - band, size.height).setTo(cv::Scalar::all(0));
    return image;
}

// A picture like the screenshots the blurs are laid on: a desktop gradient, windows with
// title bars, text at several sizes, antialiased shapes, a photo of smooth shading with
// grain, and a corner that is partly transparent.
QImage screenshotLike() {
    QImage image(960, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient desktop(0, 0, 960, 600);
    desktop.setColorAt(0, QColor(32, 74, 135));
    desktop.setColorAt(1, QColor(196, 120, 60));
    p.fillRect(image.rect(), desktop);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(960);
    for (int w = 0; w < 4; ++w) {
        const QRect frame(30 + w * 170, 20 + w * 90, 480, 300);
        p.fillRect(frame, QColor(246, 246, 244));
        p.fillRect(frame.adjusted(0, 0, 0, -310), QColor(60 + w * 30, 64, 70));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Sans"), 10, QFont::Bold));
        p.drawText(frame.adjusted(12, 6, 0, 0), QStringLiteral("Window %1 — notes.txt").arg(w));
        p.setPen(QColor(30, 30, 30));
        for (int line = 0; line < 9; ++line) {
            p.setFont(QFont(QStringLiteral("Serif"), 8 + (line % 4) * 3, line % 3 == 0 ? QFont::Bold : QFont::Normal));
            p.drawText(frame.x() + 16, frame.y() + 60 + line * 30,
                       QStringLiteral("The quick brown fox %1 jumps over the lazy dog").arg(random.bounded(1000)));
        }
        p.setPen(QPen(QColor(200, 40, 40), 3));
        p.setBrush(QColor(40, 160, 90, 150));
        p.drawEllipse(QPointF(frame.right() - 90, frame.bottom() - 80), 60.5, 41.3);
    }
    for (int y = 330; y < 590; ++y) // the photo
        for (int x = 560; x < 950; ++x) {
            const double shade = 0.5 + 0.25 * std::sin(x / 37.0) * std::cos(y / 23.0) + 0.2 * std::sin((x + y) / 91.0);
            const int grain = random.bounded(-12, 13);
            const int v = std::clamp(static_cast<int>(shade * 255) + grain, 0, 255);
            image.setPixel(x, y, qRgb(v, std::clamp(v + 30 - x % 60, 0, 255), 255 - v));
        }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 460, 220, 140), QColor(255, 255, 255, 90));
    QPainterPath blob;
    blob.addEllipse(QRectF(20.25, 475.5, 150, 110));
    p.fillPath(blob, QColor(250, 200, 0, 200));
    return image;
}

} // namespace

// On a picture like those it blurs, large enough that OpenCV shares its own blur among
// its threads, the blur is OpenCV's at every pixel: the four channels a mosaic blurs and
// the alpha plane a shadow blurs, at either edge. And a mosaic's memo, while a box is
// dragged over the picture, gives what a blur without a memo gives, directly and on the
// reduced copy.
TEST(FixedGaussian, BlursAScreenshotAsOpenCvDoes) {
    const QImage shot = screenshotLike();
    const cv::Mat pixels(shot.height(), shot.width(), CV_8UC4, const_cast<uchar*>(shot.constBits()),
                         static_cast<std::size_t>(shot.bytesPerLine()));
    cv::Mat alpha;
    cv::extractChannel(pixels, alpha, 3);
    for (const auto& [taps, sigma] : {std::pair{0, 1.5}, {0, 6.5}, {49, 7.9}}) {
        SCOPED_TRACE(testing::Message() << taps << " taps, sigma " << sigma);
        const auto gaussian = FixedGaussian::of(taps, sigma);
        ASSERT_NE(gaussian, nullptr);
        for (const auto edge : {FixedGaussian::Edge::repeated, FixedGaussian::Edge::zero})
            for (const cv::Mat& image : {pixels, alpha}) {
                cv::Mat reference;
                cv::GaussianBlur(image, reference, cv::Size(taps, taps), sigma, sigma, border(edge));
                EXPECT_EQ(cv::norm(gaussian->blur(image, edge), reference, cv::NORM_INF), 0)
                    << image.channels() << " channels, edge " << int(edge);
            }
    }
    const QRect sourceRect = shot.rect().adjusted(10, 10, -10, -10), output = sourceRect.adjusted(40, 30, -40, -30);
    for (const double sigma : {6.0, 40.0}) {
        SCOPED_TRACE(sigma);
        MosaicFilter::BlurMemo memo;
        int partial = 0;
        for (int step = 0; step < 6; ++step) {
            QImage source = shot.copy();
            QPainter p(&source);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(230, 60, 40));
            p.setPen(QPen(Qt::black, 2));
            p.drawRoundedRect(QRectF(300 + 3.5 * step, 400 - step, 180, 90), 12, 12);
            p.end();
            const QImage kept = MosaicFilter::gaussianBlur(source, sourceRect, output, sigma, &memo);
            partial += memo.lastRunWasPartial() ? 1 : 0;
            ASSERT_EQ(kept, MosaicFilter::gaussianBlur(source, sourceRect, output, sigma)) << "step " << step;
        }
        EXPECT_EQ(partial, 5) << "every step after the first blurs again only around the box";
    }
}

// The blur is OpenCV's to the bit, for the deviations and kernel sizes the mosaic and the
// shadows use, of images larger and smaller than the kernel, with one or four channels,
// at either edge.
TEST(FixedGaussian, BlursAsOpenCvDoes) {
    cv::RNG rng(38);
    struct Kernel {
        int taps;
        double sigma;
    };
    std::vector<Kernel> kernels = {{0, 4.0}, {0, 0.5}, {0, 0.05}, {0, 1.3}};
    for (double sigma : {0.3, 0.7, 1.0, 2.5, 5.0, 7.77, 10.0, 15.9, 30.0})
        kernels.push_back({2 * static_cast<int>(std::ceil(3 * sigma)) + 1, sigma});
    for (int i = 0; i < 12; ++i) {
        const double sigma = rng.uniform(0.2, 16.0);
        kernels.push_back({2 * static_cast<int>(std::ceil(3 * sigma)) + 1, sigma});
    }
    for (const auto& [taps, sigma] : kernels) {
        SCOPED_TRACE(testing::Message() << taps << " taps, sigma " << sigma);
        const auto gaussian = FixedGaussian::of(taps, sigma);
        ASSERT_NE(gaussian, nullptr);
        for (const cv::Size size : {cv::Size(97, 61), cv::Size(5, 140), cv::Size(2, 3)})
            for (const int type : {CV_8UC4, CV_8UC1})
                for (const auto edge : {FixedGaussian::Edge::repeated, FixedGaussian::Edge::zero}) {
                    SCOPED_TRACE(testing::Message() << size << " type " << type << " edge " << int(edge));
                    const cv::Mat image = randomImage(rng, size, type);
                    cv::Mat reference;
                    cv::GaussianBlur(image, reference, cv::Size(taps, taps), sigma, sigma, border(edge));
                    EXPECT_EQ(cv::norm(gaussian->blur(image, edge), reference, cv::NORM_INF), 0);
                }
    }
}

// After a change to a rectangle, summing again the rows of the change within the kernel's
// reach of it, then the columns within reach of it, gives the whole blur of the new image.
TEST(FixedGaussian, AChangeSummedAgainAroundItGivesTheWholeBlur) {
    cv::RNG rng(83);
    const double sigma = 9.5;
    const int taps = 2 * static_cast<int>(std::ceil(3 * sigma)) + 1;
    const auto gaussian = FixedGaussian::of(taps, sigma);
    ASSERT_NE(gaussian, nullptr);
    const int r = gaussian->reach();
    cv::Mat image = randomImage(rng, cv::Size(160, 120), CV_8UC4);
    cv::Mat sums;
    cv::Mat out = gaussian->blur(image, FixedGaussian::Edge::repeated, &sums);
    const cv::Rect whole(0, 0, image.cols, image.rows);
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        const int x = rng.uniform(-10, image.cols), y = rng.uniform(-10, image.rows);
        const cv::Rect changed = cv::Rect(x, y, rng.uniform(1, 40), rng.uniform(1, 40)) & whole;
        if (changed.empty())
            continue;
        rng.fill(image(changed), cv::RNG::UNIFORM, 0, 256);
        gaussian->sumRows(image, sums, cv::Rect(changed.x - r, changed.y, changed.width + 2 * r, changed.height),
                          FixedGaussian::Edge::repeated);
        gaussian->sumColumns(sums, out, cv::Rect(changed.x - r, changed.y - r, changed.width + 2 * r, changed.height + 2 * r),
                             FixedGaussian::Edge::repeated);
        cv::Mat reference;
        cv::GaussianBlur(image, reference, cv::Size(taps, taps), sigma, sigma, cv::BORDER_REPLICATE);
        ASSERT_EQ(cv::norm(out, reference, cv::NORM_INF), 0);
    }
}

TEST(FixedGaussian, RefusesUnusableKernels) {
    EXPECT_EQ(FixedGaussian::of(4, 2.0), nullptr); // even
    EXPECT_EQ(FixedGaussian::of(5, 0.0), nullptr);
    EXPECT_EQ(FixedGaussian::of(5, std::nan("")), nullptr);
    EXPECT_EQ(FixedGaussian::of(-3, 1.0), nullptr);
}

} // namespace vesk
