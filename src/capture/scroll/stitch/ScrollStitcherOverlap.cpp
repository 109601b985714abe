/*
 * Finds how many rows the content scrolled between two gray frames, or decides that it did not
 * move. findOverlap reduces each row to a small profile, scores the possible advances on those
 * profiles, and lets verify check the promising ones on real pixels. searchAboveFixedBar first
 * cuts off a bottom bar, then tries the narrow middle band with mean profiles and after it a wide
 * band with edge profiles. findFrameAdvance and isFrameStationary both rest on that search.
 * Throughout, row y + advance of the previous frame is matched with row y of the current one.
 */
#include "capture/scroll/stitch/ScrollStitcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vesk::ScrollStitcher {

namespace {

// Stands for "cannot be scored". Callers filter it with isfinite, so it drops out instead of
// ranking last.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An advance that passed the cheap profile scoring; a lower score is a better match.
struct Candidate {
    int advance = 0;
    float score = 0;
};

// An advance that also passed the pixel checks, with the two values used to rank it against its
// rivals.
struct Verified {
    int advance = 0;
    float difference = 0;
    float changedRatio = 0;
};

// Sum of a float range with eight partial sums, so that the compiler can keep them in
// vector registers (a single running sum forbids that without fast-math).
float lanedSum(const float* v, std::size_t n) {
    float lane[8] = {};
    std::size_t i = 0;
    // Eight values are taken per round; the loop after it adds the up to seven left over.
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            lane[k] += v[i + k];
    float sum = 0;
    for (; i < n; ++i)
        sum += v[i];
    for (float part : lane)
        sum += part;
    return sum;
}

// Mean absolute difference between three-value row records. The caller must keep end + advance
// within the previous frame's rows, as nothing is checked here.
float meanProfileScore(const std::vector<float>& pp, const std::vector<float>& pc, int top, int end, int advance) {
    const std::size_t from = static_cast<std::size_t>(top) * 3;
    const std::size_t count = static_cast<std::size_t>(end - top) * 3;
    const float* p = pp.data() + from + static_cast<std::size_t>(advance) * 3;
    const float* c = pc.data() + from;
    float lane[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            lane[k] += std::fabs(p[i + k] - c[i + k]);
    float sum = 0;
    for (; i < count; ++i)
        sum += std::fabs(p[i] - c[i]);
    for (float part : lane)
        sum += part;
    return count == 0 ? kInfinity : sum / static_cast<float>(count);
}

// Four floats in one SSE register (GCC vector extension): the compiler does not vectorise
// the per-cell sums below by itself.
typedef float Float4 __attribute__((vector_size(16)));
// Comparing two Float4 values gives lanes of this width, all ones for true and zero for false,
// which is what allows the bitwise masking below.
typedef int Int4 __attribute__((vector_size(16)));

// Copying with memcpy puts no alignment demand on the pointer, so a load may start at any cell.
Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Clears the sign bit of each lane, which is the absolute value of an IEEE float.
Float4 abs4(Float4 v) {
    const Int4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & magnitude);
}

// Compares records of `cells` mean values followed by `cells` edge values. Each cell is weighted
// by its edge strength, so text and borders decide the score while flat cells are left out.
float edgeProfileScore(const std::vector<float>& pp, const std::vector<float>& pc, int cells, int top, int end,
                       int advance, int bandHeight) {
    const int record = 2 * cells;
    // 64 is the size of the per-cell arrays below; edgeRowProfiles makes at most 32 cells.
    if (record < 2 || cells > 64)
        return kInfinity;
    // Sums per cell; a cell whose edges are too faint adds nothing.
    float sums[64] = {}, weights[64] = {}, counts[64] = {};
    // With 14 cells the vector loop handles 12 and the scalar loop the last two.
    const int vectorCells = cells - cells % 4;
    const Float4 faint = {2.5f, 2.5f, 2.5f, 2.5f};
    const Float4 one = {1, 1, 1, 1};
    const Float4 half3 = {1.5f, 1.5f, 1.5f, 1.5f};
    for (int y = top; y < end; ++y) {
        const float* p = pp.data() + static_cast<std::size_t>(y + advance) * record;
        const float* c = pc.data() + static_cast<std::size_t>(y) * record;
        for (int j = 0; j < vectorCells; j += 4) {
            const Float4 mp = load4(p + j), ep = load4(p + cells + j);
            const Float4 mc = load4(c + j), ec = load4(c + cells + j);
            // The conditional picks lane by lane, giving the larger of the two edge strengths.
            const Float4 weight = ep > ec ? ep : ec;
            // Masking the bits of 1.0 yields exactly 1.0 or 0.0 per lane, so faint cells are
            // multiplied away without a branch.
            const Float4 counted = reinterpret_cast<Float4>((weight >= faint) & reinterpret_cast<Int4>(one));
            Float4 sum = load4(sums + j), w = load4(weights + j), n = load4(counts + j);
            n += counted;
            // Means of 100 and 104 with edges of 10 and 8 add (4 + 1.5 * 2) * 10 = 70 at weight
            // 10, which is a score of 7.
            sum += counted * (abs4(mp - mc) + half3 * abs4(ep - ec)) * weight;
            w += counted * weight;
            std::memcpy(sums + j, &sum, sizeof sum);
            std::memcpy(weights + j, &w, sizeof w);
            std::memcpy(counts + j, &n, sizeof n);
        }
        // Must keep the same formula and the same 2.5 limit as the vector loop, or the score would
        // depend on a cell's position.
        for (int j = vectorCells; j < cells; ++j) {
            const float mp = p[j], ep = p[cells + j];
            const float mc = c[j], ec = c[cells + j];
            const float weight = std::max(ep, ec);
            const float counted = weight >= 2.5f ? 1.0f : 0.0f;
            counts[j] += counted;
            sums[j] += counted * (std::fabs(mp - mc) + 1.5f * std::fabs(ep - ec)) * weight;
            weights[j] += counted * weight;
        }
    }
    float n = 0, sum = 0, totalWeight = 0;
    for (int j = 0; j < cells; ++j) {
        n += counts[j];
        sum += sums[j];
        totalWeight += weights[j];
    }
    // Too few counted cells make a score meaningless: a band of 800 rows needs at least 50,
    // counted over all rows and cells together.
    if (n < static_cast<float>(bandHeight / 16))
        return kInfinity;
    return totalWeight > 0 ? sum / totalWeight : kInfinity;
}

// Fills `out` with the rows [row, row + window) over columns [inset, inset + width).
void gatherWindow(const GrayFrame& gray, int row, int window, int inset, int width, std::vector<float>& out) {
    // The buffer belongs to the caller and is reused, so later windows of the same size need no
    // new allocation.
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(window));
    float* dst = out.data();
    for (int y = row; y < row + window; ++y) {
        const std::uint8_t* src = gray.row(y) + inset;
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<float>(src[x]);
        dst += width;
    }
}

// Step 13 of the search: the informative comparison, the mean difference and the template
// correlation at one advance.
std::optional<Verified> verify(const GrayFrame& p, const GrayFrame& c, const Band& b, int window,
                               const std::vector<int>& templates, int advance, std::vector<float>& bufferA,
                               std::vector<float>& bufferB) {
    // This comparison comes first, so an advance it rejects costs neither the mean nor the
    // correlation pass.
    const InformativePixelComparison comparison = compareInformativePixels(p, c, b, advance);
    if (!(comparison.evidenceCount >= 24 && comparison.difference <= 10 && comparison.changedRatio <= 0.18f &&
          advance > 0 && advance < p.height))
        return std::nullopt;

    const int end = std::min(c.height - advance, b.top + b.bandHeight);
    if (!(end > b.top + 12))
        return std::nullopt;
    const int rowStep = end - b.top < 240 ? 1 : (end - b.top) / 240;
    const int columnStep = b.innerWidth < 180 ? 1 : b.innerWidth / 180;
    const int columnEnd = std::min({b.inset + b.innerWidth, p.width, c.width});
    float sum = 0;
    long samples = 0;
    // Unlike the edge comparison, this plain mean includes flat areas, so differently coloured
    // blank regions count against the advance.
    for (int y = b.top; y < end; y += rowStep) {
        const std::uint8_t* pr = p.row(y + advance);
        const std::uint8_t* cr = c.row(y);
        for (int x = b.inset; x < columnEnd; x += columnStep) {
            sum += static_cast<float>(std::abs(int(pr[x]) - int(cr[x])));
            ++samples;
        }
    }
    if (samples == 0)
        return std::nullopt;
    const float mean = sum / static_cast<float>(samples);
    if (!std::isfinite(mean) || mean > 20)
        return std::nullopt;

    float correlationSum = 0;
    int correlations = 0;
    int fitted = 0;
    for (int t : templates) {
        // The window must fit in both frames. With height 800, window 96 and advance 600, only
        // template rows up to 104 qualify.
        if (!(t + advance + window <= p.height && t >= 0 && t + window <= c.height && b.inset >= 0 &&
              b.inset + b.innerWidth <= std::min(p.width, c.width)))
            continue;
        ++fitted;
        gatherWindow(p, t + advance, window, b.inset, b.innerWidth, bufferA);
        gatherWindow(c, t, window, b.inset, b.innerWidth, bufferB);
        const float r = normalizedCrossCorrelation(bufferA, bufferB);
        // A flat window gives minus infinity and is left out of the average, though it still
        // counts as fitted.
        if (std::isfinite(r)) {
            correlationSum += r;
            ++correlations;
        }
    }
    // An advance that leaves no room for a single template window rests on a sliver of
    // overlap, too thin to tell a table row from the next one alike: on a grid page such an
    // advance verified one row period short of the truth. It is refused, and registration
    // goes on to the tail fallback.
    if (fitted == 0)
        return std::nullopt;
    // When every fitted window was flat there is no correlation to judge, and the advance stands
    // on the two earlier checks.
    if (correlations > 0 && correlationSum / static_cast<float>(correlations) < 0.68f)
        return std::nullopt;
    return Verified{advance, comparison.difference, comparison.changedRatio};
}

} // namespace

Band band(int width, int height, double insetFraction) {
    Band b;
    b.inset = std::min(2 * width / 5, std::max(8, static_cast<int>(width * insetFraction)));
    b.top = std::min(height / 3, std::max(24, static_cast<int>(0.12 * height)));
    const int bottom = std::min(height / 4, std::max(24, static_cast<int>(0.08 * height)));
    b.innerWidth = std::max(0, width - 2 * b.inset);
    b.bandHeight = std::max(0, height - b.top - bottom);
    return b;
}

// Subtracting the means and dividing by the spreads makes the result independent of brightness and
// contrast; 1 is a perfect match. Unequal or empty input gives minus infinity.
float normalizedCrossCorrelation(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size() || a.empty())
        return -kInfinity;
    const std::size_t n = a.size();
    const float meanA = lanedSum(a.data(), n) / static_cast<float>(n);
    const float meanB = lanedSum(b.data(), n) / static_cast<float>(n);
    float sa[8] = {}, sb[8] = {}, sd[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) {
            const float x = a[i + k] - meanA;
            const float y = b[i + k] - meanB;
            sa[k] += x * x;
            sb[k] += y * y;
            sd[k] += x * y;
        }
    float sumA = 0, sumB = 0, dot = 0;
    for (; i < n; ++i) {
        const float x = a[i] - meanA;
        const float y = b[i] - meanB;
        sumA += x * x;
        sumB += y * y;
        dot += x * y;
    }
    for (int k = 0; k < 8; ++k) {
        sumA += sa[k];
        sumB += sb[k];
        dot += sd[k];
    }
    // A window without variation would divide by zero, and it says nothing about alignment.
    if (sumA <= 0.0001f || sumB <= 0.0001f)
        return -kInfinity;
    return dot / (std::sqrt(sumA) * std::sqrt(sumB));
}

namespace detail {

// Derives the search limits. H 1000 without a prior gives margin 125, maxAdvance 875 and
// expectedAdvance 437; a prior of 300 gives expectedAdvance 300 and tolerance 18.
SearchGeometry searchGeometry(const Band& b, int H, int prior) {
    SearchGeometry g;
    // The three cases join up: a height of 240 gives 48, 300 gives 60, and from 480 on it stays at
    // 96.
    g.window = b.bandHeight < 240 ? 48 : (b.bandHeight >= 480 ? 96 : b.bandHeight / 5);
    // The cap at H - 8 keeps maxAdvance from falling below 8 on very short images.
    g.bottomMargin = std::min(H <= 575 ? 72 : H / 8, H - 8);
    g.maxAdvance = H - g.bottomMargin;
    g.expectedAdvance = std::min(g.maxAdvance, std::max(8, prior > 0 ? prior : g.maxAdvance / 2));
    g.tolerance = std::max(128, g.expectedAdvance) / 16;
    return g;
}

// Spreads the positions evenly with both ends included: 40 to 100 with count 3 gives 40, 70, 100.
std::vector<int> samplePositions(int from, int to, int count) {
    if (count < 2)
        return {from};
    // The ends can arrive swapped: at an inner width of 40, the first mean-profile group runs from
    // offset 20 to offset 10.
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    const double step = static_cast<double>(hi - lo) / (count - 1);
    std::vector<int> positions;
    positions.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        positions.push_back(lo + static_cast<int>(std::lround(i * step)));
    return positions;
}

// Places windows at the start, the middle and three quarters of the free height. Top 96, band 640
// and window 96 give rows 96, 368 and 504. A band no taller than the window collapses to one row.
std::vector<int> templateRows(int top, int bandHeight, int window) {
    const int d = bandHeight - window;
    std::vector<int> rows;
    for (int offset : {0, d < 0 ? 0 : d / 2, d < 0 ? 0 : 3 * d / 4}) {
        const int row = top + offset;
        if (std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    return rows;
}

// Lists every advance from 0 to maxAdvance once, moving outwards from the expected one: a maximum
// of 10 and an expected 7 give 7, 8, 6, 9, 5, 10, 4, 3 and so on. The stable sorts in findOverlap
// keep this order on full ties.
std::vector<int> candidateAdvances(int maxAdvance, int expected) {
    std::vector<int> list;
    if (maxAdvance < 0)
        return list;
    const int s = std::min(std::max(expected, 0), maxAdvance);
    list.reserve(static_cast<std::size_t>(maxAdvance) + 1);
    list.push_back(s);
    for (int i = 1; i <= maxAdvance; ++i) {
        if (s + i <= maxAdvance)
            list.push_back(s + i);
        if (s - i >= 0)
            list.push_back(s - i);
    }
    return list;
}

// Describes each row by three averages of three sampled columns each. Inset 300 and inner width
// 400 sample columns 320, 360, 400, then 500, 525, 550, then 600, 625, 650.
std::vector<float> meanRowProfiles(const GrayFrame& gray, int inset, int innerWidth) {
    const int w = gray.width, h = gray.height, iw = innerWidth;
    if (w <= 0 || h <= 0 || iw <= 0 || !gray.isValid())
        return {};
    const std::vector<int> groups[3] = {
        samplePositions(inset + std::min(iw - 1, 20), inset + iw / 4, 3),
        samplePositions(inset + iw / 2, inset + 5 * iw / 8, 3),
        samplePositions(inset + 6 * iw / 8, inset + 7 * iw / 8, 3),
    };
    // Positions outside the frame are skipped, as the profile is defined.
    std::vector<int> valid[3];
    for (int g = 0; g < 3; ++g)
        for (int x : groups[g])
            if (x >= 0 && x < w)
                valid[g].push_back(x);
    std::vector<float> profiles(static_cast<std::size_t>(h) * 3, 0.0f);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = gray.row(y);
        for (int g = 0; g < 3; ++g) {
            // A group with no column inside the frame leaves its slot at zero and avoids a
            // division by zero.
            if (valid[g].empty())
                continue;
            float sum = 0;
            for (int x : valid[g])
                sum += static_cast<float>(row[x]);
            profiles[static_cast<std::size_t>(y) * 3 + g] = sum / static_cast<float>(valid[g].size());
        }
    }
    return profiles;
}

// Each row record holds the mean brightness of every cell, then the mean gradient of every cell;
// edgeProfileScore relies on that order. On bad input the result is empty and the cell count 0.
std::vector<float> edgeRowProfiles(const GrayFrame& gray, int inset, int innerWidth, int bandHeight, int* cellCount) {
    const int w = gray.width, h = gray.height, iw = innerWidth;
    if (cellCount)
        *cellCount = 0;
    if (w <= 0 || h <= 0 || iw <= 0 || bandHeight <= 0 || !gray.isValid())
        return {};
    // An inner width of 240 gives 20 cells and 400 gives the maximum of 32.
    const int cells = iw < 144 ? 12 : std::min(iw / 12, 32);
    if (cellCount)
        *cellCount = cells;
    std::vector<int> starts(static_cast<std::size_t>(cells) + 1);
    // Multiplying before dividing spreads the remainder, so cells leave no gap: width 400 in 32
    // cells starts at offsets 0, 12, 25, 37, 50.
    for (int j = 0; j <= cells; ++j)
        starts[j] = std::clamp(inset + static_cast<int>(static_cast<long>(iw) * j / cells), 0, w);
    const int from = starts.front();
    const int to = starts.back();
    std::vector<float> profiles(static_cast<std::size_t>(h) * 2 * cells, 0.0f);
    std::vector<int> gradient(static_cast<std::size_t>(std::max(0, to - from)));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = gray.row(y);
        const std::uint8_t* up = gray.row(std::max(0, y - 1));
        // Gradients of the whole span first: a branch-free loop the compiler vectorises (the
        // left neighbour of column 0 is itself).
        int x0 = from;
        if (x0 == 0 && to > 0) {
            gradient[0] = std::abs(int(row[0]) - int(up[0]));
            x0 = 1;
        }
        for (int x = x0; x < to; ++x) {
            const int v = row[x];
            gradient[x - from] = std::abs(v - int(row[x - 1])) + std::abs(v - int(up[x]));
        }
        float* record = profiles.data() + static_cast<std::size_t>(y) * 2 * cells;
        for (int j = 0; j < cells; ++j) {
            const int a = starts[j], b = starts[j + 1];
            // Clamping to the frame can leave a cell empty; its record stays zero.
            if (b <= a)
                continue;
            int values = 0, edges = 0;
            for (int x = a; x < b; ++x) {
                values += row[x];
                edges += gradient[x - from];
            }
            // Integer sums are exact; the averages are those of the float definition.
            record[j] = static_cast<float>(values) / static_cast<float>(b - a);
            record[cells + j] = static_cast<float>(edges) / static_cast<float>(b - a);
        }
    }
    return profiles;
}

} // namespace detail

// Scores all advances on row profiles, then verifies the best on pixels. With requireUniqueMatch a
// distant rival of similar quality leads to no plan; without it the first verified advance is
// taken.
std::optional<AppendPlan> findOverlap(const GrayFrame& previous, const GrayFrame& current, int imageWidth,
                                      int imageHeight, int prior, const Band& b, bool useEdgeCells,
                                      bool requireUniqueMatch) {
    if (b.innerWidth < 40 || b.bandHeight < 96)
        return std::nullopt;
    if (!previous.isValid() || !current.isValid() || b.inset < 0 || b.top < 0)
        return std::nullopt;
    const int H = imageHeight;
    const detail::SearchGeometry geometry = detail::searchGeometry(b, H, prior);
    const int window = geometry.window;
    const int maxAdvance = geometry.maxAdvance;
    if (maxAdvance < 8)
        return std::nullopt;
    const std::vector<int> templates = detail::templateRows(b.top, b.bandHeight, window);

    int cells = 0;
    std::vector<float> pp, pc;
    if (useEdgeCells) {
        pp = detail::edgeRowProfiles(previous, b.inset, b.innerWidth, b.bandHeight, &cells);
        pc = detail::edgeRowProfiles(current, b.inset, b.innerWidth, b.bandHeight, nullptr);
    } else {
        pp = detail::meanRowProfiles(previous, b.inset, b.innerWidth);
        pc = detail::meanRowProfiles(current, b.inset, b.innerWidth);
    }
    // Floats per row record, needed to turn the profile size back into a row count.
    const int stride = useEdgeCells ? 2 * cells : 3;
    if (templates.empty() || pp.empty() || stride == 0 || pp.size() != pc.size())
        return std::nullopt;
    const int profileRows = static_cast<int>(pp.size() / static_cast<std::size_t>(stride));
    // Comparing the frame with itself counts its edge pixels. A nearly blank band would match at
    // many advances, so it is turned away before the costly scoring.
    if (compareInformativePixels(previous, previous, b, 0).evidenceCount < 24)
        return std::nullopt;

    const int expected = geometry.expectedAdvance;

    std::vector<Candidate> candidates;
    for (int a : detail::candidateAdvances(maxAdvance, expected)) {
        if (a < 8)
            continue;
        // Large advances shorten the overlap. With 1000 rows, advance 700 and top 120, rows 120 to
        // 299 remain at most.
        const int end = std::min(profileRows - a, b.top + b.bandHeight);
        if (end <= b.top + 12)
            continue; // +infinity: never a candidate
        const float score = useEdgeCells ? edgeProfileScore(pp, pc, cells, b.top, end, a, b.bandHeight)
                                         : meanProfileScore(pp, pc, b.top, end, a);
        if (std::isfinite(score) && score <= 18)
            candidates.push_back({a, score});
    }

    const auto distance = [expected](int a) { return std::abs(a - expected); };
    std::vector<Candidate> byScore = candidates;
    // Equal scores go to the advance closer to the expected one.
    std::stable_sort(byScore.begin(), byScore.end(), [&](const Candidate& l, const Candidate& r) {
        if (l.score != r.score)
            return l.score < r.score;
        return distance(l.advance) < distance(r.advance);
    });
    const auto planFor = [&](int a) { return AppendPlan{imageWidth, a, std::max(0, H - a)}; };

    std::vector<float> bufferA, bufferB;
    if (!requireUniqueMatch) {
        // Verification runs in score order, so the first success is also the best-scoring one that
        // holds up.
        for (const Candidate& candidate : byScore)
            if (verify(previous, current, b, window, templates, candidate.advance, bufferA, bufferB))
                return planFor(candidate.advance);
        return std::nullopt;
    }

    // The queue takes the 16 best scores and then up to five advances nearest the expected one, 21
    // checks at most. The second group gives a likely advance its chance when repeated content
    // crowds it out of the first.
    std::vector<int> queue;
    for (std::size_t i = 0; i < byScore.size() && i < 16; ++i)
        queue.push_back(byScore[i].advance);
    std::vector<Candidate> byDistance = candidates;
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](const Candidate& l, const Candidate& r) {
        if (distance(l.advance) != distance(r.advance))
            return distance(l.advance) < distance(r.advance);
        return l.score < r.score;
    });
    for (std::size_t i = 0; i < byDistance.size() && i < 5; ++i)
        if (std::find(queue.begin(), queue.end(), byDistance[i].advance) == queue.end())
            queue.push_back(byDistance[i].advance);

    std::vector<Verified> verified;
    for (int a : queue)
        if (auto v = verify(previous, current, b, window, templates, a, bufferA, bufferB))
            verified.push_back(*v);
    // Ranking now goes by the pixel comparison; the profile score no longer plays a part.
    std::stable_sort(verified.begin(), verified.end(), [&](const Verified& l, const Verified& r) {
        if (l.difference != r.difference)
            return l.difference < r.difference;
        if (l.changedRatio != r.changedRatio)
            return l.changedRatio < r.changedRatio;
        return distance(l.advance) < distance(r.advance);
    });
    if (verified.empty())
        return std::nullopt;
    const Verified& best = verified.front();
    if (verified.size() == 1)
        return planFor(best.advance);
    const Verified* runner = nullptr;
    // Advances within a third of a window of the best are treated as the same match, 32 rows for a
    // window of 96. Only one further away is a real rival.
    for (std::size_t i = 1; i < verified.size(); ++i)
        if (std::abs(verified[i].advance - best.advance) > window / 3) {
            runner = &verified[i];
            break;
        }
    if (!runner)
        return planFor(best.advance);
    // Not negative, since the list is sorted by difference; a clear lead of 0.8 settles the
    // choice.
    const float margin2 = runner->difference - best.difference;
    if (margin2 >= 0.8f)
        return planFor(best.advance);
    if (prior > 0) {
        const int tolerance = geometry.tolerance;
        // A known prior can break a near tie. With prior 300 and tolerance 18, a best of 305 at
        // 1.5 beats a runner at 360 with 1.7, as the margin of 0.2 reaches 0.12.
        if (distance(best.advance) <= tolerance && distance(runner->advance) > tolerance && best.difference <= 2.5f &&
            margin2 >= 0.12f)
            return planFor(best.advance);
    }
    return std::nullopt;
}

namespace {

// The two searches of a registration over the rows above a bar fixed at the bottom of both
// frames: such a bar does not scroll, so comparing it at any advance only argues against
// the true one. The second search, with edge cells, asks for a unique match when
// `uniqueEdgeMatch`.
std::optional<AppendPlan> searchAboveFixedBar(const QImage& last, const GrayFrame& lastGray, const QImage& frame,
                                              const GrayFrame& frameGray, int prior, bool uniqueEdgeMatch) {
    const int width = frame.width(), height = frame.height();
    const int fixed = detail::fixedBottomRows(last, frame);
    const int rows = height - fixed;
    const auto search = [&](const GrayFrame& p, const GrayFrame& c) -> std::optional<AppendPlan> {
        // The middle band comes first and must match uniquely; the wide band with edge cells is
        // tried after that fails.
        auto plan = findOverlap(p, c, width, rows, prior, band(width, rows, 0.3), false, true);
        if (!plan)
            plan = findOverlap(p, c, width, rows, prior, band(width, rows, 0.02), true, uniqueEdgeMatch);
        if (!plan)
            return std::nullopt;
        // findOverlap knew only the cropped height, so the start row is computed again for the
        // full frame. Height 1000, a bar of 60 and advance 300 turn its 640 into 700.
        return AppendPlan{width, plan->advanceRows, std::max(0, height - plan->advanceRows)};
    };
    if (fixed == 0)
        return search(lastGray, frameGray);
    // Pixels lie row after row without padding, so cutting off the bottom means copying a prefix.
    const auto above = [&](const GrayFrame& g) {
        GrayFrame cropped;
        cropped.width = width;
        cropped.height = rows;
        cropped.pixels.assign(g.pixels.begin(), g.pixels.begin() + static_cast<std::ptrdiff_t>(width) * rows);
        return cropped;
    };
    return search(above(lastGray), above(frameGray));
}

} // namespace

// Estimates the advance between two frames of equal size, and gives no plan below 80 by 140
// pixels. The gray frames must match the images in size, because the bar is measured on the images
// but cropped from the gray frames.
std::optional<AppendPlan> findFrameAdvance(const QImage& last, const GrayFrame& lastGray, const QImage& frame,
                                           const GrayFrame& frameGray, int prior) {
    const int width = frame.width(), height = frame.height();
    if (last.size() != frame.size() || !lastGray.hasSize(width, height) || !frameGray.hasSize(width, height) ||
        width < 80 || height < 140)
        return std::nullopt;
    return searchAboveFixedBar(last, lastGray, frame, frameGray, prior, true);
}

// Decides in stages whether the page stood still: equal gray pixels, then a strict look at the
// middle band, then a comparison with the best shift the search can offer.
bool isFrameStationary(const QImage& previous, const QImage& current, const GrayFrame& g, int prior,
                       const GrayFrame* previousGray) {
    if (previous.size() != current.size() || previous.isNull())
        return false;
    if (static_cast<qint64>(g.width) * g.height != static_cast<qint64>(previous.width()) * previous.height() ||
        !g.isValid())
        return false;
    GrayFrame rendered;
    // Renders the previous image only when the caller has no gray frame of the right size at hand.
    if (!previousGray || !previousGray->hasSize(previous.width(), previous.height()))
        rendered = grayFrame(previous);
    const GrayFrame& r = rendered.isValid() && rendered.width > 0 ? rendered : *previousGray;
    if (!r.pixels.empty() && r.pixels == g.pixels)
        return true;
    // The comparisons below index both buffers by the previous image's geometry.
    if (!g.hasSize(previous.width(), previous.height()))
        return false;
    const int width = previous.width(), height = previous.height();
    const Band b3 = band(width, height, 0.3);
    if (b3.innerWidth <= 0 || b3.bandHeight <= 0)
        return false;
    // Both directions share one step taken from the shorter side: a band of 400 by 640 is sampled
    // at every fifth pixel.
    const int side = std::min(b3.innerWidth, b3.bandHeight);
    const int step = side < 80 ? 1 : side / 80;
    long samples = 0, large = 0;
    float sum = 0;
    for (int y = b3.top; y < b3.top + b3.bandHeight; y += step)
        for (int x = b3.inset; x < b3.inset + b3.innerWidth; x += step) {
            const int d = std::abs(int(r.at(x, y)) - int(g.at(x, y)));
            ++samples;
            sum += static_cast<float>(d);
            if (d > 7)
                ++large;
        }
    // Both limits must hold: a small mean, and few clearly changed pixels. Of 10000 samples, 179
    // may differ by more than 7 but 200 may not.
    if (samples == 0 || !(sum / static_cast<float>(samples) < 1.2f) ||
        !(static_cast<float>(large) / static_cast<float>(samples) < 0.018f))
        return false;

    // The wide band takes in columns that the middle band left out, so movement nearer the sides
    // can show.
    const Band b02 = band(width, height, 0.02);
    const InformativePixelComparison base = compareInformativePixels(r, g, b02, 0);
    const auto stillByBase = [&] {
        return base.evidenceCount >= 24 && base.difference <= 1.5f && base.changedRatio <= 0.012f;
    };
    std::optional<AppendPlan> plan;
    // No unique edge match is asked for here, because any shift found is tested against standing
    // still below.
    if (current.width() >= 80 && current.height() >= 140)
        plan = searchAboveFixedBar(previous, r, current, g, prior, false);
    if (plan) {
        const InformativePixelComparison shifted = compareInformativePixels(r, g, b02, plan->advanceRows);
        // If moving explains the pair clearly better, the page scrolled: a base difference of 1.4
        // against 0.3 at the shift exceeds the 0.8 allowance.
        if (base.difference > shifted.difference + 0.8f || base.changedRatio > shifted.changedRatio + 0.01f)
            return false;
        // A shift that is no better does not prove stillness; the unshifted comparison must still
        // be good enough by itself.
        return stillByBase();
    }
    if (stillByBase())
        return true;
    // Without a plan, a band lacking evidence counts as stationary, and so does one whose changes
    // touch at least 45 percent of the sampled columns. Changes confined to fewer columns do not.
    return base.evidenceCount == 0 || base.changedColumnRatio >= 0.45f;
}

} // namespace vesk::ScrollStitcher
