/*
 * Reduces each row of a frame to segment hashes and an edge mask, then measures fixed bars by
 * comparing those hashes. Pixels are read only while the signatures are built; the later questions
 * need the hashes or masks alone. A frame that cannot be cut into segments yields empty
 * signatures, for which both bar counts are 0.
 */
#include "capture/scroll/stitch/RowSignatures.h"

#include "capture/scroll/stitch/GrayFrame.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace vesk::ScrollStitcher {

namespace {

bool rowsEqual(const RowSignatures& a, int ya, const RowSignatures& b, int yb) {
    return std::memcmp(a.row(ya), b.row(yb), sizeof(std::uint64_t) * RowSignatures::kSegments) == 0;
}

} // namespace

// The range is clamped to the frame, and an empty range counts as blank.
bool RowSignatures::isBlank(int top, int bottom) const {
    for (int y = std::max(0, top); y < std::min(bottom, height); ++y)
        if (edges[static_cast<std::size_t>(y)] != 0)
            return false;
    return true;
}

// Width 1000 gives 25; below 160 the tenth wins over the minimum of 16, so width 100 gives 10.
int signatureMargin(int width) { return std::min(width / 10, std::max(16, width / 40)); }

RowSignatures rowSignatures(const QImage& frameIn) {
    RowSignatures s;
    const QImage frame = asStitchFormat(frameIn);
    const int margin = signatureMargin(frame.width());
    const int inner = frame.width() - 2 * margin;
    if (frame.isNull() || frame.depth() != 32 || inner < RowSignatures::kSegments)
        return s;
    s.width = frame.width();
    s.height = frame.height();
    s.hashes.resize(static_cast<std::size_t>(s.height) * RowSignatures::kSegments);
    s.edges.resize(static_cast<std::size_t>(s.height));
    int bounds[RowSignatures::kSegments + 1];
    // Multiplying before dividing spreads the remainder: 950 inner columns make segments of 59 or
    // 60, and the last bound lands exactly on the right margin.
    for (int k = 0; k <= RowSignatures::kSegments; ++k)
        bounds[k] = margin + inner * k / RowSignatures::kSegments;
    for (int y = 0; y < s.height; ++y) {
        const uchar* line = frame.constScanLine(y);
        std::uint64_t* out = s.hashes.data() + static_cast<std::size_t>(y) * RowSignatures::kSegments;
        for (int k = 0; k < RowSignatures::kSegments; ++k)
            out[k] = XXH3_64bits(line + static_cast<std::size_t>(bounds[k]) * 4,
                                 static_cast<std::size_t>(bounds[k + 1] - bounds[k]) * 4);
        // Row 0 has nothing above it to differ from: it tells nothing by itself.
        RowSignatures::EdgeMask mask = 0;
        if (y > 0) {
            // Reads hashes stored by the previous pass, so rows must be filled from the top down.
            const std::uint64_t* above = out - RowSignatures::kSegments;
            for (int k = 0; k < RowSignatures::kSegments; ++k)
                if (out[k] != above[k])
                    mask |= RowSignatures::EdgeMask(1u << k);
        }
        s.edges[static_cast<std::size_t>(y)] = mask;
    }
    return s;
}

int equalTopRows(const RowSignatures& a, const RowSignatures& b) {
    if (a.isEmpty() || !a.hasSize(b.width, b.height))
        return 0;
    int rows = 0;
    // The cap ends the count on identical frames: at height 900 it stops at 300.
    while (rows < a.height / 3 && rowsEqual(a, rows, b, rows))
        ++rows;
    return rows;
}

int equalBottomRows(const RowSignatures& a, const RowSignatures& b) {
    if (a.isEmpty() || !a.hasSize(b.width, b.height))
        return 0;
    int rows = 0;
    // Counts upwards from the last row, to 225 at height 900, so the two bars can never meet.
    while (rows < a.height / 4 && rowsEqual(a, a.height - 1 - rows, b, a.height - 1 - rows))
        ++rows;
    return rows;
}

} // namespace vesk::ScrollStitcher
