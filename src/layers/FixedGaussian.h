#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

// The Gaussian blur of 8-bit images that cv::GaussianBlur gives a matrix of its own, to
// the bit, worked out here so that it can be worked out for a part of an image, and from
// row sums kept from an earlier run, without handing small images to a thread pool.
//
// OpenCV blurs 8-bit matrices in fixed point: each row is weighed by the kernel in 1/256
// (exact sums in 16 bits), then each column of those sums by the kernel again, rounded
// to 8 bits once at the end. The kernel's weights are read from OpenCV's own blur of a
// probe, and a blur of a test pattern is checked against OpenCV's before a kernel is
// handed out, so a kernel that would not give OpenCV's pixels is never used.
class FixedGaussian {
public:
    // What lies beyond the image's edge: its edge pixels repeated (BORDER_REPLICATE), or
    // nothing (BORDER_CONSTANT with 0).
    enum class Edge { repeated, zero };

    // The blur cv::GaussianBlur gives with a square kernel of `taps` taps (odd) and the
    // deviation `sigma` on both axes. Null when OpenCV's blur is not reproduced: the
    // caller then blurs with OpenCV. Kernels are kept once made.
    static std::shared_ptr<const FixedGaussian> of(int taps, double sigma);

    // How far the kernel reaches on each side of its centre.
    int reach() const { return static_cast<int>(m_weights.size() / 2); }

    // `sums` (CV_16U, the channels and size of `image`) within `area` becomes the row sums
    // of `image` (CV_8U, any channel count) there: each pixel its row neighbours weighed.
    void sumRows(const cv::Mat& image, cv::Mat& sums, const cv::Rect& area, Edge edge) const;
    // `out` (CV_8U, the channels and size of `sums`) within `area` becomes the blur whose
    // row sums `sums` holds: each pixel its column neighbours' sums weighed and rounded.
    void sumColumns(const cv::Mat& sums, cv::Mat& out, const cv::Rect& area, Edge edge) const;
    // The whole blur of `image`; `sums`, when given, is left with its row sums.
    cv::Mat blur(const cv::Mat& image, Edge edge, cv::Mat* sums = nullptr) const;

    explicit FixedGaussian(std::vector<std::uint16_t> weights);

private:
    std::vector<std::uint16_t> m_weights; // in 1/256, summing to 256, symmetric
    bool m_paired = true;                 // every weight but the centre's at most 128
};

} // namespace vesk
