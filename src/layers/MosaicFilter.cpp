#include "layers/MosaicFilter.h"

#include "layers/FixedGaussian.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::MosaicFilter {
namespace {

// A premultiplied 32-bit view of the image, shared with it when the format already fits.
QImage premultiplied(const QImage& source) {
    if (source.format() == QImage::Format_ARGB32_Premultiplied)
        return source;
    return source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A read-only matrix over `rect` of a premultiplied image; no pixels are copied.
cv::Mat viewOf(const QImage& image, const QRect& rect) {
    const uchar* origin = image.constBits() + static_cast<qsizetype>(rect.y()) * image.bytesPerLine() + rect.x() * 4;
    return cv::Mat(rect.height(), rect.width(), CV_8UC4, const_cast<uchar*>(origin),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

QImage imageOf(const cv::Mat& mat) {
    QImage out(mat.cols, mat.rows, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    for (int y = 0; y < mat.rows; ++y)
        std::copy_n(mat.ptr<uchar>(y), static_cast<std::size_t>(mat.cols) * 4, out.scanLine(y));
    return out;
}

// What a memo may hold, its pixels and their blur together: a small blur of a whole 5K
// screenshot would otherwise keep twice the screenshot alive with its layer.
constexpr qint64 kMemoBytes = 32LL * 1024 * 1024;

// How far the kernel of a Gaussian of `sigma` reaches on each side of its centre: three
// deviations, beyond which its weights are lost in 8-bit rounding. The kernel is sized
// here rather than left to OpenCV, so that a partial blur knows exactly how far around a
// change it must blur again.
int kernelReach(double sigma) { return static_cast<int>(std::ceil(sigma * 3)); }

cv::Rect grown(const cv::Rect& r, int by) { return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); }

// The smallest rectangle that holds every pixel where `a` and `b` (the same size, four
// bytes a pixel) differ; empty when they are the same.
cv::Rect changedRect(const cv::Mat& a, const cv::Mat& b) {
    int top = -1, bottom = -1, left = a.cols, right = -1;
    const std::size_t rowBytes = static_cast<std::size_t>(a.cols) * 4;
    for (int y = 0; y < a.rows; ++y) {
        const auto* pa = a.ptr<std::uint32_t>(y);
        const auto* pb = b.ptr<std::uint32_t>(y);
        if (std::memcmp(pa, pb, rowBytes) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int l = 0;
        while (l < left && pa[l] == pb[l])
            ++l;
        left = l;
        int r = a.cols - 1;
        while (r > right && pa[r] == pb[r])
            --r;
        right = r;
    }
    if (top < 0)
        return {};
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

int tapsFor(double sigma) { return 2 * kernelReach(sigma) + 1; }

void blurWhole(const cv::Mat& input, cv::Mat& output, double sigma) {
    const int taps = tapsFor(sigma);
    cv::GaussianBlur(input, output, cv::Size(taps, taps), sigma, sigma, cv::BORDER_REPLICATE);
}

// Whether a memo of `input` keeps its row sums too, two bytes a channel beside the pixels
// and their blur.
bool keepsSums(const cv::Mat& input) { return 4 * static_cast<qint64>(input.total()) * 4 <= kMemoBytes; }

// Up to this many pixels, a memo's whole blur is worked out here, on this thread, which
// keeps the row sums a later partial blur starts from; beyond, OpenCV's threads blur it.
constexpr qint64 kOwnWholeBlurPixels = 1 << 20;

} // namespace

struct BlurMemo::State {
    double sigma = 0;
    cv::Mat input;  // what was blurred, a matrix of its own
    cv::Mat output; // its blur
    // The row sums of `input` (see FixedGaussian), when known.
    cv::Mat sums;
};

BlurMemo::BlurMemo() = default;
BlurMemo::~BlurMemo() = default;
BlurMemo::BlurMemo(BlurMemo&&) noexcept = default;
BlurMemo& BlurMemo::operator=(BlurMemo&&) noexcept = default;

struct BlurMemoAccess {
    // `input` (a matrix of its own, four bytes a pixel) blurred with its edge pixels
    // repeated outwards. A pixel's blur depends only on the input within the kernel's
    // reach, so where the input is the memo's but for one rectangle, only the pixels
    // within reach of it are blurred again. With OpenCV's blur worked out here
    // (FixedGaussian), the memo keeps the row sums of its input: the rows of the change
    // are summed again within the kernel's reach of it, then the columns within reach of
    // it. Otherwise the pixels within reach are blurred from a copy of the input that
    // reaches as far again around them (OpenCV's blur of a part of a larger matrix does
    // not give the same bits as its blur of the whole, its blur of a matrix of its own
    // does). The result is the memo's own matrix: read it before the memo is used again.
    static cv::Mat blur(const cv::Mat& input, double sigma, BlurMemo* memo) {
        cv::Mat output;
        if (!memo) {
            blurWhole(input, output, sigma);
            return output;
        }
        memo->m_lastRunWasPartial = false;
        const auto gaussian = FixedGaussian::of(tapsFor(sigma), sigma);
        std::unique_ptr<BlurMemo::State> state = std::move(memo->m_state);
        if (state && state->sigma == sigma && state->input.size() == input.size() &&
            state->input.type() == input.type()) {
            const cv::Rect whole(0, 0, input.cols, input.rows);
            const cv::Rect changed = changedRect(input, state->input);
            const int reach = kernelReach(sigma) + 1;
            const cv::Rect redo = changed.empty() ? cv::Rect() : grown(changed, reach) & whole;
            // Past half the area, the copy and the second reach cost about what a whole
            // blur does.
            if (2 * static_cast<qint64>(redo.area()) <= static_cast<qint64>(whole.area())) {
                if (!redo.empty() && gaussian && keepsSums(input)) {
                    constexpr auto edge = FixedGaussian::Edge::repeated;
                    if (state->sums.empty()) {
                        state->sums.create(input.size(), CV_16UC(input.channels()));
                        gaussian->sumRows(state->input, state->sums, whole, edge);
                    }
                    const cv::Rect rows(changed.x - reach, changed.y, changed.width + 2 * reach, changed.height);
                    gaussian->sumRows(input, state->sums, rows & whole, edge);
                    gaussian->sumColumns(state->sums, state->output, redo, edge);
                    state->input = input;
                } else if (!redo.empty()) {
                    const cv::Rect read = grown(redo, reach) & whole;
                    cv::Mat part;
                    blurWhole(input(read).clone(), part, sigma);
                    part(cv::Rect(redo.tl() - read.tl(), redo.size())).copyTo(state->output(redo));
                    state->input = input;
                    state->sums.release();
                }
                memo->m_lastRunWasPartial = true;
                output = state->output;
                memo->m_state = std::move(state);
                return output;
            }
        }
        cv::Mat sums;
        if (gaussian && static_cast<qint64>(input.total()) <= kOwnWholeBlurPixels)
            output = gaussian->blur(input, FixedGaussian::Edge::repeated, keepsSums(input) ? &sums : nullptr);
        else
            blurWhole(input, output, sigma);
        if (2 * static_cast<qint64>(input.total()) * 4 <= kMemoBytes)
            memo->m_state.reset(new BlurMemo::State{sigma, input, output, sums});
        return output;
    }
};

QImage gaussianBlur(const QImage& source, const QRect& sourceRect, const QRect& outputRect, double sigma,
                    BlurMemo* memo) {
    if (source.isNull() || sourceRect.isEmpty() || outputRect.isEmpty() || !std::isfinite(sigma) || sigma <= 0 ||
        !source.rect().contains(sourceRect) || !sourceRect.contains(outputRect))
        return {};
    const QImage image = premultiplied(source);
    if (image.isNull())
        return {};
    const cv::Mat crop = viewOf(image, sourceRect);
    const QRect local = outputRect.translated(-sourceRect.topLeft());
    // The crop's own edge pixels repeat outwards: pixels of the image beyond the crop are
    // not read, as the filter is defined on the crop alone.
    constexpr int kBorder = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;

    if (sigma < kReducedBlurFromSigma) {
        cv::Mat blurred;
        if (memo) {
            blurred = BlurMemoAccess::blur(crop.clone(), sigma, memo); // the memo keeps a copy
        } else {
            const int taps = 2 * kernelReach(sigma) + 1;
            cv::GaussianBlur(crop, blurred, cv::Size(taps, taps), sigma, sigma, kBorder);
        }
        return imageOf(blurred(cv::Rect(local.x(), local.y(), local.width(), local.height())));
    }

    // Reduce by a whole factor so that the remaining blur keeps a deviation of about 8
    // reduced pixels, blur, and interpolate back over the output only. The box average of
    // the reduction and the linear interpolation together add a variance of f² / 4 (in
    // source pixels), which the reduced blur leaves out.
    const int factor = std::max(2, static_cast<int>(sigma / 8.0));
    const int smallWidth = std::max(1, (crop.cols + factor - 1) / factor);
    const int smallHeight = std::max(1, (crop.rows + factor - 1) / factor);
    const double scaleX = static_cast<double>(crop.cols) / smallWidth;
    const double scaleY = static_cast<double>(crop.rows) / smallHeight;
    const double meanScale = (scaleX + scaleY) / 2;
    const double reducedSigma = std::sqrt(std::max(sigma * sigma / (meanScale * meanScale) - 0.25, 0.25));

    // The crop's edge pixels repeat outwards, and at a large radius much of the kernel
    // lies out there. Repeating the reduced image's edge would repeat an average of the
    // last `factor` rows or columns instead, so the surround is built from the reduced
    // edge lines themselves. A surround of two lines is enough: the blur's own repeated
    // border carries those lines (and the corner pixels) on as far as the kernel reaches.
    // A surround as wide as the kernel would cost the square of the radius over a small
    // crop, where the reduction cannot shrink the radius.
    constexpr int pad = 2;
    cv::Mat extended(smallHeight + 2 * pad, smallWidth + 2 * pad, CV_8UC4);
    const cv::Rect inner(pad, pad, smallWidth, smallHeight);
    cv::resize(crop, extended(inner), cv::Size(smallWidth, smallHeight), 0, 0, cv::INTER_AREA);
    cv::Mat left, right, top, bottom;
    cv::resize(crop.col(0), left, cv::Size(1, smallHeight), 0, 0, cv::INTER_AREA);
    cv::resize(crop.col(crop.cols - 1), right, cv::Size(1, smallHeight), 0, 0, cv::INTER_AREA);
    cv::resize(crop.row(0), top, cv::Size(smallWidth, 1), 0, 0, cv::INTER_AREA);
    cv::resize(crop.row(crop.rows - 1), bottom, cv::Size(smallWidth, 1), 0, 0, cv::INTER_AREA);
    for (int i = 0; i < pad; ++i) {
        left.copyTo(extended(cv::Rect(i, pad, 1, smallHeight)));
        right.copyTo(extended(cv::Rect(pad + smallWidth + i, pad, 1, smallHeight)));
        top.copyTo(extended(cv::Rect(pad, i, smallWidth, 1)));
        bottom.copyTo(extended(cv::Rect(pad, pad + smallHeight + i, smallWidth, 1)));
    }
    extended(cv::Rect(0, 0, pad, pad)).setTo(crop.at<cv::Vec4b>(0, 0));
    extended(cv::Rect(pad + smallWidth, 0, pad, pad)).setTo(crop.at<cv::Vec4b>(0, crop.cols - 1));
    extended(cv::Rect(0, pad + smallHeight, pad, pad)).setTo(crop.at<cv::Vec4b>(crop.rows - 1, 0));
    extended(cv::Rect(pad + smallWidth, pad + smallHeight, pad, pad))
        .setTo(crop.at<cv::Vec4b>(crop.rows - 1, crop.cols - 1));
    const cv::Mat blurred = BlurMemoAccess::blur(extended, reducedSigma, memo);

    // Output pixel centre x + 0.5 (in crop pixels) lies at (x + 0.5) / scale - 0.5 in the
    // reduced image, which starts `pad` pixels into the extended one.
    cv::Matx23d toReduced(1.0 / scaleX, 0, (local.x() + 0.5) / scaleX - 0.5 + pad,
                          0, 1.0 / scaleY, (local.y() + 0.5) / scaleY - 0.5 + pad);
    cv::Mat out;
    cv::warpAffine(blurred, out, toReduced, cv::Size(local.width(), local.height()),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return imageOf(out);
}

int blockSizeFor(double intensity) {
    if (!std::isfinite(intensity))
        return 2;
    return static_cast<int>(std::clamp(std::round(intensity), 2.0, 1'000'000.0));
}

QImage pixelate(const QImage& source, const QRect& area, int blockSize) {
    if (source.isNull() || area.isEmpty() || !source.rect().contains(area) ||
        static_cast<qint64>(area.width()) * area.height() < 2)
        return {};
    const QImage image = premultiplied(source);
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || out.isNull())
        return {};
    const int n = std::max(blockSize, 2);
    const int w = area.width(), h = area.height();

    // Block edges along one side: full blocks from `start`, the leftover merged into the
    // last block so that no block is narrower than n (unless the side itself is).
    auto edges = [n](int length) {
        std::vector<int> e;
        const int blocks = std::max(1, length / n);
        for (int i = 0; i < blocks; ++i)
            e.push_back(i * n);
        e.push_back(length);
        return e;
    };
    const std::vector<int> columns = edges(w);
    // Rows count from the bottom: row edges are measured upwards, then mirrored.
    std::vector<int> rows;
    for (int edge : edges(h))
        rows.push_back(h - edge);
    std::reverse(rows.begin(), rows.end()); // ascending y: 0 … h

    const int blockColumns = static_cast<int>(columns.size()) - 1;
    std::vector<quint64> sums(static_cast<std::size_t>(blockColumns) * 4);
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const int top = rows[r], bottom = rows[r + 1];
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(area.y() + y)) + area.x();
            for (int c = 0; c < blockColumns; ++c) {
                quint64* s = &sums[static_cast<std::size_t>(c) * 4];
                for (int x = columns[c]; x < columns[c + 1]; ++x) {
                    const QRgb p = line[x];
                    s[0] += qAlpha(p);
                    s[1] += qRed(p);
                    s[2] += qGreen(p);
                    s[3] += qBlue(p);
                }
            }
        }
        for (int c = 0; c < blockColumns; ++c) {
            const quint64 count = static_cast<quint64>(columns[c + 1] - columns[c]) * static_cast<quint64>(bottom - top);
            const quint64* s = &sums[static_cast<std::size_t>(c) * 4];
            auto mean = [count](quint64 sum) { return static_cast<int>((sum + count / 2) / count); };
            const QRgb value = qRgba(mean(s[1]), mean(s[2]), mean(s[3]), mean(s[0]));
            for (int y = top; y < bottom; ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                std::fill(line + columns[c], line + columns[c + 1], value);
            }
        }
    }
    return out;
}

} // namespace vesk::MosaicFilter
