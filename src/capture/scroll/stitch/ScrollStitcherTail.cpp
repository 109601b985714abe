/*
 * Lines a new frame up with the bottom of the stitched image by pixels alone and turns the overlap
 * into an append plan. recoverFromStitchedTail crops both pictures to the same columns and asks
 * bestTailMatch where the image's last k rows reappear in the frame. When that correlation is weak
 * or ambiguous, exactTailOverlap compares row hashes instead. Either way the overlap must pass a
 * pixel comparison over all its rows before a plan is returned; otherwise the result is nullopt.
 */
#include "capture/scroll/stitch/ScrollStitcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk::ScrollStitcher {

namespace detail {

// Mixes every second pixel of a row into one 64-bit value, so a difference confined to odd columns
// goes unseen. An invalid frame gives an empty list, which exactTailOverlap catches by its size
// check.
std::vector<std::uint64_t> rowHashes(const GrayFrame& gray) {
    std::vector<std::uint64_t> hashes;
    if (!gray.isValid())
        return hashes;
    hashes.reserve(static_cast<std::size_t>(gray.height));
    for (int y = 0; y < gray.height; ++y) {
        const std::uint8_t* row = gray.row(y);
        std::uint64_t hash = 0x14650fb0739d0383ULL;
        for (int x = 0; x < gray.width; x += 2) {
            hash ^= row[x];
            hash *= 0x100000001b3ULL;
        }
        hashes.push_back(hash);
    }
    return hashes;
}

// Scores each start row in [from, to) by zero-mean normalised correlation, so an even shift in
// brightness or contrast between the two pictures does not lower the score. Only the leftmost t
// columns, present in both, take part.
TailMatch bestTailMatch(const QImage& tailSource, const GrayFrame& gray, int k, int from, int to) {
    const TailMatch fallback;
    if (!(k > 4 && gray.isValid()) || tailSource.isNull() || tailSource.height() < k)
        return fallback;
    const GrayFrame tail = grayFrame(tailSource.copy(0, tailSource.height() - k, tailSource.width(), k));
    const int t = std::min(gray.width, tailSource.width());
    if (t <= 0 || !tail.hasSize(tailSource.width(), k))
        return fallback;
    const std::size_t n = static_cast<std::size_t>(k) * static_cast<std::size_t>(t);
    std::vector<float> templ(n);
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < t; ++x)
            templ[static_cast<std::size_t>(y) * t + x] = tail.at(x, y);
    float templSum = 0;
    for (float v : templ)
        templSum += v;
    const float templMean = templSum / static_cast<float>(n);
    float templSquares = 0;
    for (float& v : templ) {
        v -= templMean;
        templSquares += v * v;
    }
    // A template of one flat shade has no variance, and the score divides by its square root.
    if (templSquares <= 0.0001f)
        return fallback;
    const int first = std::max(0, from);
    // Exclusive bound that keeps the window inside the frame: with 200 rows and k = 40 it is at
    // most 161, so the last window covers rows 160 to 199.
    const int last = std::min(gray.height - k + 1, to);
    if (first >= last)
        return fallback;

    std::vector<float> scores(static_cast<std::size_t>(last - first), -std::numeric_limits<float>::infinity());
    std::vector<float> window(n);
    for (int i = first; i < last; ++i) {
        float sum = 0;
        for (int y = 0; y < k; ++y) {
            const std::uint8_t* src = gray.row(i + y);
            float* dst = window.data() + static_cast<std::size_t>(y) * t;
            for (int x = 0; x < t; ++x) {
                dst[x] = static_cast<float>(src[x]);
                sum += dst[x];
            }
        }
        const float mean = sum / static_cast<float>(n);
        float squares = 0, dot = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const float v = window[j] - mean;
            squares += v * v;
            dot += v * templ[j];
        }
        if (squares <= 0.0001f)
            continue; // a flat window has no correlation
        scores[static_cast<std::size_t>(i - first)] = dot / (std::sqrt(templSquares) * std::sqrt(squares));
    }
    TailMatch match;
    for (int i = first; i < last; ++i) {
        const float score = scores[static_cast<std::size_t>(i - first)];
        if (score > match.best) {
            match.best = score;
            match.row = i;
        }
    }
    // Rows beside the peak score almost as high as the peak itself, so the runner-up is sought
    // farther away: more than 13 rows for k = 40, more than 8 for k below 24.
    const int exclusion = k < 24 ? 8 : k / 3;
    for (int i = first; i < last; ++i)
        if (std::abs(i - match.row) > exclusion)
            match.second = std::max(match.second, scores[static_cast<std::size_t>(i - first)]);
    return match;
}

int exactTailOverlap(const QImage& upper, const QImage& lower) {
    const int n = std::min(upper.height(), lower.height());
    if (n < 8 || upper.isNull() || lower.isNull())
        return 0;
    const QImage tail = upper.copy(0, upper.height() - n, upper.width(), n);
    const QImage head = lower.copy(0, 0, lower.width(), n);
    if (tail.isNull() || head.isNull())
        return 0;
    const std::vector<std::uint64_t> tailHashes = rowHashes(grayFrame(tail));
    const std::vector<std::uint64_t> headHashes = rowHashes(grayFrame(head));
    // The comparison below steps back d entries from the end of one list and reads d from the
    // start of the other, so both must hold n.
    if (tailHashes.size() != static_cast<std::size_t>(n) || headHashes.size() != static_cast<std::size_t>(n))
        return 0;
    int match = 0, matches = 0;
    for (int d = n; d >= 8; --d)
        if (std::equal(tailHashes.end() - d, tailHashes.end(), headHashes.begin())) {
            match = d;
            ++matches;
        }
    // A repetitive page matches at several overlaps and gives no exact answer.
    return matches == 1 ? match : 0;
}

} // namespace detail

std::optional<AppendPlan> recoverFromStitchedTail(const StitchedImage& stitched, const QImage& frameIn,
                                                  const GrayFrame& frameGray) {
    const QImage frame = asStitchFormat(frameIn);
    if (stitched.height() <= 0 || frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    const int stitchedWidth = stitched.width();
    const int frameHeight = frame.height();
    // Only the last frame-height rows of the stitched image can take part in the match, the
    // confirmation or the exact overlap; the rest is never read.
    const QImage tailRows = stitched.lastRows(std::min(stitched.height(), frameHeight));
    if (tailRows.isNull())
        return std::nullopt;

    const Band b = band(std::min(stitchedWidth, frame.width()), std::max(stitched.height(), frameHeight), 0.3);
    QImage s = tailRows, f = frame;
    GrayFrame g = frameGray.hasSize(frame.width(), frameHeight) ? frameGray : grayFrame(frame);
    if (b.innerWidth >= 40) {
        const QImage sCrop = tailRows.copy(b.inset, 0, b.innerWidth, tailRows.height());
        const QImage fCrop = frame.copy(b.inset, 0, b.innerWidth, frameHeight);
        if (!sCrop.isNull() && !fCrop.isNull()) {
            s = sCrop;
            f = fCrop;
            // The gray copy has to follow the crop, or the template and the frame would be
            // compared at different columns.
            g = grayFrame(fCrop);
        }
    }
    const int h = std::min(s.height(), f.height());
    if (h < 20)
        return std::nullopt;
    // A quarter of a short picture, 40 rows at most: h = 100 gives 25, and the smallest h let
    // through, 20, gives 5, just above the limit of 4 in bestTailMatch.
    const int k = h >= 160 ? 40 : h / 4;
    const detail::TailMatch m = detail::bestTailMatch(s, g, k, 0, f.height());
    int overlap = 0;
    // A runner-up that is not finite means no rival position was scored. The matched rows end the
    // stitched image, so the frame repeats it up to their lower edge: row 300 with k = 40 is an
    // overlap of 340, leaving 460 new rows in a frame of 800.
    if (m.best > 0.85f && (!std::isfinite(m.second) || m.best - m.second >= 0.004f))
        overlap = m.row + k;
    else
        overlap = detail::exactTailOverlap(s, f);
    const int newRows = frameHeight - overlap;
    // Rejects both ends: an overlap of 0 means no match was found, and a full overlap means the
    // frame brings nothing new.
    if (!(newRows > 0 && newRows < frameHeight))
        return std::nullopt;
    // The match row is bounded by the frame, not by the stitched rows: an overlap of 340 against
    // only 200 of them would start the copy below at a negative row.
    if (overlap > s.height() || overlap > f.height())
        return std::nullopt;

    const GrayFrame tail = grayFrame(s.copy(0, s.height() - overlap, s.width(), overlap));
    const GrayFrame head = grayFrame(f.copy(0, 0, f.width(), overlap));
    const Band confirmation{0, 0, std::min(s.width(), f.width()), overlap};
    const InformativePixelComparison c = compareInformativePixels(tail, head, confirmation, 0);
    // Correlation judged only k rows; this covers the whole overlap and also demands enough
    // telling pixels, so a nearly blank overlap is not accepted.
    if (!(c.evidenceCount >= 24 && c.difference <= 10 && c.changedRatio <= 0.18f))
        return std::nullopt;
    return AppendPlan{std::max(stitchedWidth, frame.width()), newRows, std::max(0, frameHeight - newRows)};
}

} // namespace vesk::ScrollStitcher
