#include "layers/FixedGaussian.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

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

} // namespace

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
