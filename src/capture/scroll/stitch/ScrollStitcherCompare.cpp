/*
 * Measures how well two captured frames agree at a given vertical shift, and turns an agreed
 * advance into rows added below the stitched image. A shift s always pairs row y + s of the
 * earlier frame with row y of the later one. compareInformativePixels does this measuring on gray
 * frames, and findSmallAdvance builds on it for the smallest steps. appendFrame takes a plan,
 * settles how many bottom rows are a fixed bar, and passes the remaining rows to composeAppended.
 * The exact checks work on the 32-bit images instead, comparing bytes.
 */
#include "capture/scroll/stitch/ScrollStitcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vesk::ScrollStitcher {

namespace {

// Equal strides matter as much as equal sizes, because the whole-buffer comparison walks both
// images with one offset.
bool sameLayout(const QImage& a, const QImage& b) {
    return a.width() == b.width() && a.height() == b.height() && a.depth() == b.depth() &&
           a.bytesPerLine() == b.bytesPerLine();
}

// Row `y` of a 32-bit image: `width` pixels of four bytes.
bool rowsEqual(const QImage& a, int ya, const QImage& b, int yb, int width) {
    return std::memcmp(a.constScanLine(ya), b.constScanLine(yb), static_cast<std::size_t>(width) * 4) == 0;
}

} // namespace

// Scores the match of A shifted up by s against B inside the band, looking at edge pixels alone.
// `difference` is a weighted mean, so a lower value is a better match; callers must check
// evidenceCount before they trust it.
InformativePixelComparison compareInformativePixels(const GrayFrame& A, const GrayFrame& B, const Band& b, int s) {
    const InformativePixelComparison failure;
    if (!(b.bandHeight > 0 && b.innerWidth > 0 && s >= 0 && A.width == B.width && A.height == B.height))
        return failure;
    // A band outside the frames cannot be sampled; nothing is read beyond them.
    if (!A.isValid() || !B.isValid() || b.inset < 0 || b.top < 0 || b.inset + b.innerWidth > A.width)
        return failure;
    // Row y + s must still lie in A. With height 1000, s 300, top 120 and bandHeight 800, end is
    // min(700, 920) = 700, so 580 rows overlap.
    const int end = std::min(A.height - s, b.top + b.bandHeight);
    if (!(end > b.top + 12))
        return failure;
    // Sampling is thinned on large bands: an inner width of 500 gives step 2 and 250 columns, and
    // 580 rows give step 3. `columns` rounds up so that the last partial step has a slot in
    // `flagged`.
    const int columnStep = b.innerWidth < 180 ? 1 : b.innerWidth / 180;
    const int rowStep = end - b.top < 160 ? 1 : (end - b.top) / 160;
    const int columns = std::max(1, (b.innerWidth + columnStep - 1) / columnStep);
    std::vector<std::uint8_t> flagged(static_cast<std::size_t>(columns), 0);

    float sum = 0, totalWeight = 0;
    long evidence = 0, changed = 0;
    for (int y = b.top; y < end; y += rowStep) {
        const std::uint8_t* ra = A.row(y + s);
        const std::uint8_t* rau = A.row(std::max(0, y + s - 1));
        const std::uint8_t* rb = B.row(y);
        const std::uint8_t* rbu = B.row(std::max(0, y - 1));
        for (int x = b.inset; x < b.inset + b.innerWidth; x += columnStep) {
            const int left = std::max(0, x - 1);
            const int a = ra[x], bv = rb[x];
            // Edge strength is the step to the left neighbour plus the step to the upper one. In
            // column 0 or row 0 the neighbour is the pixel itself and adds nothing.
            const int gA = std::abs(a - int(ra[left])) + std::abs(a - int(rau[x]));
            const int gB = std::abs(bv - int(rb[left])) + std::abs(bv - int(rbu[x]));
            // The stronger of the two gradients decides, so an edge present in just one frame
            // still counts as evidence of a mismatch.
            const int e = std::max(gA, gB);
            if (e < 10)
                continue; // flat areas never count, whatever their brightness
            const int d = std::abs(a - bv);
            const int gd = std::abs(gA - gB);
            // The flag is kept per column, which later tells a change spread over the width from
            // one confined to a few columns.
            if (d > 18 || gd > 18) {
                ++changed;
                flagged[std::min((x - b.inset) / columnStep, columns - 1)] = 1;
            }
            // The cap keeps a few very hard edges from outweighing the rest. A pixel with d 4, gd
            // 6 and e 30 adds (4 + 3) * 30 = 210 to the sum and 30 to the weight, a difference of
            // 7 if it stood alone.
            const float weight = static_cast<float>(std::min(e, 64));
            sum += (static_cast<float>(d) + 0.5f * static_cast<float>(gd)) * weight;
            totalWeight += weight;
            ++evidence;
        }
    }
    if (evidence <= 0 || !(totalWeight > 0))
        return failure;
    InformativePixelComparison result;
    result.difference = sum / totalWeight;
    result.changedRatio = static_cast<float>(changed) / static_cast<float>(evidence);
    result.changedColumnRatio =
        static_cast<float>(std::count(flagged.begin(), flagged.end(), std::uint8_t{1})) / static_cast<float>(columns);
    result.evidenceCount = static_cast<int>(evidence);
    return result;
}

bool imagesHaveIdenticalBytes(const QImage& a, const QImage& b) {
    if (!sameLayout(a, b) || a.isNull() || b.isNull())
        return false;
    if (a.sizeInBytes() == 0 || a.sizeInBytes() != b.sizeInBytes())
        return false;
    return std::memcmp(a.constBits(), b.constBits(), static_cast<std::size_t>(a.sizeInBytes())) == 0;
}

// Appends the frame rows from nextStartRow down to the bottom bar and passes the bar's height on
// as the footer. advanceRows must already exclude that bar.
std::optional<StitchedImage> composeAppended(const StitchedImage& stitched, const QImage& frameIn, int width,
                                             int advanceRows, int nextStartRow, int fixedBottomRows) {
    const QImage frame = asStitchFormat(frameIn);
    if (frame.isNull() || frame.depth() != 32)
        return std::nullopt;
    const int height = frame.height();
    const int start = std::min(std::max(0, nextStartRow), height);
    const int footer = std::clamp(fixedBottomRows, 0, height);
    const int end = height - footer;
    const int count = end - start;
    // A plan whose row count disagrees with its start row is refused. Height 1000, start 700 and
    // footer 50 leave 250 rows, so advanceRows must be 250 and not 300.
    if (count <= 0 || count != advanceRows)
        return std::nullopt;
    return stitched.appended(frame, start, count, footer, std::max(width, frame.width()));
}

// Looks for a scroll of one to seven rows, the range findOverlap skips. A shift must match well by
// itself, beat standing still, and beat the other shifts.
std::optional<AppendPlan> findSmallAdvance(const QImage& previous, const QImage& current, const GrayFrame& pg,
                                           const GrayFrame& cg) {
    if (previous.size() != current.size() || previous.isNull())
        return std::nullopt;
    const int width = current.width(), height = current.height();
    if (!pg.hasSize(width, height) || !cg.hasSize(width, height) || height < 2)
        return std::nullopt;
    const Band b = band(width, height, 0.02);
    // Shift 0 shows how well "nothing moved" explains the pair; without enough edges there, no
    // shift could be judged either.
    const InformativePixelComparison base = compareInformativePixels(pg, cg, b, 0);
    if (base.evidenceCount < 24)
        return std::nullopt;
    struct Kept {
        int shift;
        InformativePixelComparison c;
    };
    std::vector<Kept> kept;
    for (int s = 1; s <= std::min(height - 1, 7); ++s) {
        const InformativePixelComparison c = compareInformativePixels(pg, cg, b, s);
        if (c.evidenceCount >= 24 && c.difference <= 6 && c.changedRatio <= 0.1f)
            kept.push_back({s, c});
    }
    // The sort is stable, so the smaller shift stays ahead on a full tie.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& l, const Kept& r) {
        if (l.c.difference != r.c.difference)
            return l.c.difference < r.c.difference;
        return l.c.changedRatio < r.c.changedRatio;
    });
    if (kept.empty())
        return std::nullopt;
    const Kept& best = kept.front();
    // Either measure may prove the movement. A base difference of 4.0 against a best of 3.2
    // passes, since 3.7 is below 4.0.
    if (!(best.c.difference + 0.5f < base.difference || best.c.changedRatio + 0.02f < base.changedRatio))
        return std::nullopt;
    if (kept.size() > 1) {
        const Kept& second = kept[1];
        // Evenly repeating content can match at two shifts almost equally; the result is then no
        // plan instead of a guess.
        if (!(best.c.difference + 0.2f < second.c.difference || best.c.changedRatio + 0.01f < second.c.changedRatio))
            return std::nullopt;
    }
    // The new rows are the last ones of the frame: height 900 and shift 5 give a start row of 895.
    return AppendPlan{width, best.shift, std::max(0, height - best.shift)};
}

// Tells whether the frame's rows from startRow on are already the last rows of the reference. One
// differing byte makes the answer false.
bool isDuplicateTail(const StitchedImage& reference, const QImage& frameIn, int width, int rows, int startRow) {
    const QImage frame = asStitchFormat(frameIn);
    if (reference.width() != width || frame.width() != width || rows <= 0 || reference.height() < rows ||
        startRow < 0 || frame.height() < startRow + rows || frame.depth() != 32)
        return false;
    const QImage tail = reference.lastRows(rows);
    if (tail.isNull() || tail.width() != width)
        return false;
    for (int y = 0; y < rows; ++y)
        if (!rowsEqual(tail, y, frame, startRow + y, width))
            return false;
    return true;
}

// Estimates bytes: four per output pixel plus 18 per frame pixel. The 64-bit first factor keeps
// the products from overflowing int. Width 1000 with 9000 + 500 rows and a 1000 by 800 frame give
// 38,000,000 + 14,400,000.
std::int64_t appendSizeEstimate(int outputWidth, int stitchedRows, int newRows, int frameWidth, int frameHeight) {
    const std::int64_t output = std::int64_t{4} * outputWidth * (std::int64_t{stitchedRows} + newRows);
    return output + std::int64_t{18} * frameWidth * frameHeight;
}

namespace detail {

// Counts equal rows from the bottom upwards and stops at a quarter of the height. Blank content
// matches just as a bar does, so the caller must decide what the count means.
int fixedBottomRows(const QImage& aIn, const QImage& bIn) {
    const QImage a = asStitchFormat(aIn);
    const QImage b = asStitchFormat(bIn);
    if (a.isNull() || a.size() != b.size() || a.depth() != 32 || b.depth() != 32)
        return 0;
    const int height = a.height();
    const int limit = height / 4;
    int rows = 0;
    while (rows < limit && rowsEqual(a, height - 1 - rows, b, height - 1 - rows, a.width()))
        ++rows;
    return rows;
}

} // namespace detail

std::optional<StitchedImage> appendFrame(const StitchedImage& stitched, const QImage& lastFrame, const QImage& frame,
                                         const AppendPlan& plan, PlanSource source, int fixedTopRows) {
    const int height = frame.height();
    const int held = stitched.footerRows();
    const bool comparable = !lastFrame.isNull() && lastFrame.size() == frame.size();
    const int equalBottom = comparable ? detail::fixedBottomRows(lastFrame, frame) : 0;

    if (source == PlanSource::lastFrame && comparable) {
        // A bar is only told from content when the content moved under it; a smaller step
        // can only confirm the bar already held.
        int fixed = equalBottom;
        // With 40 rows held, a step of 5 and 60 equal rows keep the bar at 40; with only 30 equal
        // rows the bar is given up.
        if (plan.advanceRows < 8)
            fixed = equalBottom >= held ? held : 0;
        // The last frame's bar, newly found, leaves the stitched content: it returns as the
        // frame's footer.
        const int trim = std::max(0, fixed - held);
        const StitchedImage base = trim > 0 ? stitched.withoutLastRows(trim) : stitched;
        // Uses the larger bar, because the base ends where the last frame's content did. With
        // height 1000, held 50, fixed 0 and advance 300, start is 650 and 350 rows follow,
        // including the 50 the old bar had covered.
        const int contentEnd = height - std::max(held, fixed); // in the last frame
        // The upper limit leaves at least one content row between the top bar and the bottom bar.
        const int top = std::clamp(fixedTopRows, 0, std::max(0, height - fixed - 1));
        const int start = contentEnd - plan.advanceRows;
        const int end = height - fixed;
        if (start >= top)
            return composeAppended(base, frame, plan.width, end - start, start, fixed);
        // The content moved further than the frame shows it (across a blank stretch longer
        // than a frame): the rows no frame showed are the stretch's own, the last frame's
        // last content row repeated, then come the frame's content rows below its top bar.
        const QImage last = asStitchFormat(lastFrame);
        // The gap is top - start. With contentEnd 950, advance 900 and a top bar of 100 rows,
        // start is 50, so 50 rows are repeated.
        const std::optional<StitchedImage> bridged =
            base.appendedRepeating(last, std::clamp(contentEnd - 1, 0, height - 1), top - start, plan.width);
        if (!bridged)
            return std::nullopt;
        return composeAppended(*bridged, frame, plan.width, end - top, top, fixed);
    }
    // A tail plan was matched against content that already ends above the held bar; the
    // bar is kept only while the frame still shows it.
    const int fixed = held > 0 && equalBottom >= held ? held : 0;
    // The row count is derived from the start row and the bar, not from plan.advanceRows, so
    // composeAppended sees a consistent pair.
    const int start = std::min(std::max(0, plan.nextStartRow), height);
    return composeAppended(stitched, frame, plan.width, height - fixed - start, start, fixed);
}

} // namespace vesk::ScrollStitcher
