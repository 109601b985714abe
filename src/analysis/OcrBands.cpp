#include "analysis/OcrBands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace vesk::OcrBands {
namespace {

struct Gap {
    int first = 0; // first blank row
    int length = 0;
    long long inkBefore = 0; // inked rows above the gap
};

int medianOf(std::vector<int> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

std::vector<OcrBand> cut(const QImage& gray, int maxBands, int maxRows) {
    const int h = gray.height();
    const int w = gray.width();
    if (h <= 0 || w <= 0)
        return {};
    std::vector<bool> inked(std::size_t(h), false);
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray.constScanLine(y);
        int steps = 0;
        for (int x = 1; x < w && steps < kMinSteps; ++x)
            steps += std::abs(int(row[x]) - int(row[x - 1])) > kBlankRange ? 1 : 0;
        inked[std::size_t(y)] = steps >= kMinSteps;
    }

    // The runs of inked rows (text lines, roughly) and the wide gaps between them.
    std::vector<int> runStarts, runLengths;
    std::vector<Gap> gaps;
    long long ink = 0;
    for (int y = 0; y < h;) {
        int end = y;
        while (end < h && inked[std::size_t(end)] == inked[std::size_t(y)])
            ++end;
        if (inked[std::size_t(y)]) {
            runStarts.push_back(y);
            runLengths.push_back(end - y);
            ink += end - y;
        } else if (end - y >= kMinGap) {
            gaps.push_back({y, end - y, ink});
        }
        y = end;
    }

    // Each cut goes to the gap between lines whose ink above lies nearest its share of the
    // whole (the blank rows at the top and the bottom lie between no lines).
    std::vector<Gap> inner;
    std::copy_if(gaps.begin(), gaps.end(), std::back_inserter(inner),
                 [h](const Gap& gap) { return gap.first > 0 && gap.first + gap.length < h; });
    std::vector<int> cuts;
    const int bands = std::max(1, maxBands);
    std::size_t nextGap = 0;
    for (int k = 1; k < bands && nextGap < inner.size() && ink > 0; ++k) {
        const double target = double(ink) * k / bands;
        std::size_t best = nextGap;
        for (std::size_t g = nextGap; g < inner.size(); ++g) {
            if (std::abs(double(inner[g].inkBefore) - target) < std::abs(double(inner[best].inkBefore) - target))
                best = g;
            if (double(inner[g].inkBefore) > target)
                break;
        }
        // A gap with as much ink above it as the last cut would make an empty band.
        if (!cuts.empty() && inner[best].inkBefore <= inner[nextGap - 1].inkBefore)
            continue;
        cuts.push_back(inner[best].first + inner[best].length / 2);
        nextGap = best + 1;
    }

    // Tall bands give way inside their gaps, as low as the height limit allows.
    std::vector<int> bounded;
    const int margin = kMinGap / 2;
    int from = 0;
    cuts.push_back(h);
    for (int bottom : cuts) {
        while (bottom - from > maxRows) {
            const int limit = from + maxRows;
            int best = -1;
            int after = -1;
            for (const Gap& gap : gaps) {
                const int low = std::max(gap.first + margin, from + 1);
                const int high = std::min(gap.first + gap.length - margin, bottom - 1);
                if (low > high)
                    continue;
                if (low <= limit)
                    best = std::max(best, std::min(high, limit));
                else if (after < 0)
                    after = low;
            }
            const int at = best > from ? best : after;
            if (at <= from)
                break;
            bounded.push_back(at);
            from = at;
        }
        bounded.push_back(bottom);
        from = bottom;
    }

    std::vector<OcrBand> result;
    int top = 0;
    cuts = std::move(bounded);
    std::size_t run = 0;
    for (int bottom : cuts) {
        std::vector<int> heights;
        for (; run < runStarts.size() && runStarts[run] < bottom; ++run)
            heights.push_back(runLengths[run]);
        result.push_back({top, bottom - top, medianOf(std::move(heights))});
        top = bottom;
    }
    return result;
}

} // namespace vesk::OcrBands
