#include "layers/FixedGaussian.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace vesk {
namespace {

using Weights = std::vector<std::uint16_t>;

// One row: out[i] = Σ weights[t] · in[i + t·step] over the taps t, for i < n; `in` holds
// n + 2·reach·step values. With `paired`, the two taps at the same distance are added
// before they are weighed, which stays within 16 bits when no weight but the centre's
// exceeds 128. Sums never exceed 255 · 256.
[[gnu::target_clones("avx2", "default")]] void weighRow(const std::uint8_t* in, std::uint16_t* out, int n,
                                                        const std::uint16_t* weights, int reach, int step,
                                                        bool paired) {
    const std::uint16_t centre = weights[reach];
    const std::uint8_t* middle = in + reach * step;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<std::uint16_t>(centre * middle[i]);
    for (int t = 0; t < reach; ++t) {
        const std::uint16_t w = weights[t];
        const std::uint8_t* a = in + t * step;
        const std::uint8_t* b = in + (2 * reach - t) * step;
        if (w == 0)
            continue;
        if (paired) {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<std::uint16_t>(out[i] + w * static_cast<std::uint16_t>(a[i] + b[i]));
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<std::uint16_t>(out[i] + w * a[i] + w * b[i]);
        }
    }
}

// One row of the column pass: out[i] = the rounded Σ weights[t] · rows[t][i] / 65536.
[[gnu::target_clones("avx2", "default")]] void weighColumn(const std::uint16_t* const* rows, std::uint8_t* out, int n,
                                                           const std::uint16_t* weights, int reach) {
    constexpr int kChunk = 512;
    std::uint32_t acc[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        const std::uint32_t centre = weights[reach];
        const std::uint16_t* middle = rows[reach] + start;
        for (int i = 0; i < m; ++i)
            acc[i] = centre * middle[i];
        for (int t = 0; t < reach; ++t) {
            const std::uint32_t w = weights[t];
            if (w == 0)
                continue;
            const std::uint16_t* a = rows[t] + start;
            const std::uint16_t* b = rows[2 * reach - t] + start;
            for (int i = 0; i < m; ++i)
                acc[i] += w * (static_cast<std::uint32_t>(a[i]) + b[i]);
        }
        for (int i = 0; i < m; ++i)
            out[start + i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (acc[i] + 32768) >> 16));
    }
}

int borderOf(FixedGaussian::Edge edge) {
    return edge == FixedGaussian::Edge::repeated ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
}

// The weights OpenCV's blur gives an impulse, read from a probe whose row a holds the
// value a at one pixel: a weight w shows as (a · w + 128) >> 8 where the impulse falls on
// it, and only one w in 0…256 gives all 256 rows. Empty when none does.
Weights probedWeights(int taps, double sigma) {
    const int guess = taps > 0 ? taps / 2 : static_cast<int>(std::ceil(4 * sigma)) + 1;
    const int width = 4 * guess + 3, at = 2 * guess + 1;
    cv::Mat probe = cv::Mat::zeros(256, width, CV_8UC1);
    for (int a = 0; a < 256; ++a)
        probe.at<std::uint8_t>(a, at) = static_cast<std::uint8_t>(a);
    cv::Mat out;
    cv::GaussianBlur(probe, out, cv::Size(taps, 1), sigma, sigma, cv::BORDER_CONSTANT);
    Weights weights(static_cast<std::size_t>(2 * guess + 1));
    for (int t = 0; t <= 2 * guess; ++t) {
        const int x = at + guess - t;
        int found = -1;
        for (int w = 0; w <= 256 && found < 0; ++w) {
            bool all = true;
            for (int a = 0; a < 256 && all; ++a)
                all = out.at<std::uint8_t>(a, x) == ((a * w + 128) >> 8);
            if (all)
                found = w;
        }
        if (found < 0)
            return {};
        weights[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(found);
    }
    // Zero weights at the ends reach nothing.
    std::size_t cut = 0;
    while (cut + 1 < weights.size() / 2 + 1 && weights[cut] == 0 && weights[weights.size() - 1 - cut] == 0)
        ++cut;
    weights = Weights(weights.begin() + static_cast<std::ptrdiff_t>(cut), weights.end() - static_cast<std::ptrdiff_t>(cut));
    int sum = 0;
    for (std::uint16_t w : weights)
        sum += w;
    for (std::size_t t = 0; t < weights.size() / 2; ++t)
        if (weights[t] != weights[weights.size() - 1 - t])
            return {};
    return sum == 256 ? weights : Weights{};
}

// Whether the blur of test patterns (several sizes and channel counts, both edges) is
// OpenCV's to the bit.
bool givesOpenCvsBlur(const FixedGaussian& gaussian, int taps, double sigma) {
    const int r = gaussian.reach();
    cv::RNG rng(0x5eed);
    const std::pair<cv::Size, int> patterns[] = {
        {cv::Size(2 * r + 11, 2 * r + 9), CV_8UC4},
        {cv::Size(r + 5, 2 * r + 3), CV_8UC1},
        {cv::Size(3, 2), CV_8UC4},
        {cv::Size(1, 1), CV_8UC1},
    };
    for (const auto& [size, type] : patterns) {
        cv::Mat image(size, type);
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        // Long runs of full and empty pixels, where sums reach their bounds.
        image.rowRange(0, std::max(1, size.height / 3)).setTo(cv::Scalar::all(255));
        for (const FixedGaussian::Edge edge : {FixedGaussian::Edge::repeated, FixedGaussian::Edge::zero}) {
            cv::Mat reference;
            cv::GaussianBlur(image, reference, cv::Size(taps, taps), sigma, sigma, borderOf(edge));
            const cv::Mat ours = gaussian.blur(image, edge);
            if (cv::norm(ours, reference, cv::NORM_INF) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

FixedGaussian::FixedGaussian(std::vector<std::uint16_t> weights) : m_weights(std::move(weights)) {
    for (std::size_t t = 0; t < m_weights.size(); ++t)
        if (t != m_weights.size() / 2 && m_weights[t] > 128)
            m_paired = false;
}

std::shared_ptr<const FixedGaussian> FixedGaussian::of(int taps, double sigma) {
    if (!std::isfinite(sigma) || sigma <= 0 || taps < 0 || (taps > 0 && taps % 2 == 0) || taps > 4001 ||
        sigma > 1000)
        return nullptr;
    static std::mutex mutex;
    static std::map<std::pair<int, double>, std::shared_ptr<const FixedGaussian>> made;
    const std::pair key(taps, sigma);
    {
        const std::lock_guard lock(mutex);
        if (const auto kept = made.find(key); kept != made.end())
            return kept->second;
    }
    std::shared_ptr<const FixedGaussian> gaussian;
    if (Weights weights = probedWeights(taps, sigma); !weights.empty()) {
        auto candidate = std::make_shared<const FixedGaussian>(std::move(weights));
        if (givesOpenCvsBlur(*candidate, taps, sigma))
            gaussian = std::move(candidate);
    }
    const std::lock_guard lock(mutex);
    // A handful of deviations are in use at a time; a long session of many is let go.
    if (made.size() >= 256)
        made.clear();
    made.emplace(key, gaussian);
    return gaussian;
}

void FixedGaussian::sumRows(const cv::Mat& image, cv::Mat& sums, const cv::Rect& area, Edge edge) const {
    const cv::Rect r = area & cv::Rect(0, 0, image.cols, image.rows);
    if (r.empty())
        return;
    const int cn = image.channels(), reach = this->reach();
    const int n = r.width * cn;
    std::vector<std::uint8_t> padded;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* row = image.ptr<std::uint8_t>(y);
        const std::uint8_t* in = row + (r.x - reach) * cn;
        const int left = r.x - reach, right = r.x + r.width + reach; // the pixels read: [left, right)
        if (left < 0 || right > image.cols) {
            // The row's neighbours beyond the edge, laid out with it: the row's own pixels
            // in one copy (a whole blur pads every row, and a copy pixel by pixel cost as
            // much as the weighing), then the few beyond each edge.
            padded.resize(static_cast<std::size_t>(n + 2 * reach * cn));
            const int inFirst = std::max(left, 0), inEnd = std::min(right, image.cols);
            std::copy(row + inFirst * cn, row + inEnd * cn, padded.data() + (inFirst - left) * cn);
            const auto beyond = [&](int x) {
                std::uint8_t* to = padded.data() + (x - left) * cn;
                if (edge == Edge::repeated)
                    std::copy_n(row + std::clamp(x, 0, image.cols - 1) * cn, cn, to);
                else
                    std::fill_n(to, cn, std::uint8_t(0));
            };
            for (int x = left; x < inFirst; ++x)
                beyond(x);
            for (int x = inEnd; x < right; ++x)
                beyond(x);
            in = padded.data();
        }
        weighRow(in, sums.ptr<std::uint16_t>(y) + r.x * cn, n, m_weights.data(), reach, cn, m_paired);
    }
}

void FixedGaussian::sumColumns(const cv::Mat& sums, cv::Mat& out, const cv::Rect& area, Edge edge) const {
    const cv::Rect r = area & cv::Rect(0, 0, sums.cols, sums.rows);
    if (r.empty())
        return;
    const int cn = sums.channels(), reach = this->reach();
    const int n = r.width * cn;
    const std::vector<std::uint16_t> zeros(edge == Edge::zero ? static_cast<std::size_t>(n) : 0);
    std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(2 * reach + 1));
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int t = 0; t <= 2 * reach; ++t) {
            const int from = y + t - reach;
            if (from >= 0 && from < sums.rows)
                rows[static_cast<std::size_t>(t)] = sums.ptr<std::uint16_t>(from) + r.x * cn;
            else if (edge == Edge::repeated)
                rows[static_cast<std::size_t>(t)] = sums.ptr<std::uint16_t>(std::clamp(from, 0, sums.rows - 1)) + r.x * cn;
            else
                rows[static_cast<std::size_t>(t)] = zeros.data();
        }
        weighColumn(rows.data(), out.ptr<std::uint8_t>(y) + r.x * cn, n, m_weights.data(), reach);
    }
}

cv::Mat FixedGaussian::blur(const cv::Mat& image, Edge edge, cv::Mat* sums) const {
    cv::Mat own;
    cv::Mat& kept = sums ? *sums : own;
    kept.create(image.size(), CV_16UC(image.channels()));
    const cv::Rect whole(0, 0, image.cols, image.rows);
    sumRows(image, kept, whole, edge);
    cv::Mat out(image.size(), image.type());
    sumColumns(kept, out, whole, edge);
    return out;
}

} // namespace vesk
