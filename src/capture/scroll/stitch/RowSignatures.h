#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace vesk::ScrollStitcher {

// A frame as exact registration compares it. Each row is cut into kSegments segments of
// equal width between two side margins, which leave a scroll bar out (its thumb moves on
// its own), and each segment is hashed over its pixels' bytes. A screen draws the same
// content to the same bytes, so rows that merely scrolled compare equal exactly.
//
// A segment is an edge where it differs from the same segment one row up. Only edges say
// where a row sits: a run of equal rows (a blank band, a flat block, a vertical rule)
// matches itself at any shift. Immutable once made; shared between threads.
struct RowSignatures {
    static constexpr int kSegments = 16;
    using EdgeMask = std::uint16_t; // bit s: segment s is an edge

    int width = 0;
    int height = 0;
    std::vector<std::uint64_t> hashes; // height x kSegments
    std::vector<EdgeMask> edges;       // per row

    bool isEmpty() const { return height <= 0; }
    bool hasSize(int w, int h) const { return width == w && height == h; }
    const std::uint64_t* row(int y) const { return hashes.data() + static_cast<std::size_t>(y) * kSegments; }
    // Rows top ..< bottom hold no edge: nothing in them tells one scroll position from another.
    bool isBlank(int top, int bottom) const;
};

// The columns left out at each side of a frame `width` pixels wide.
int signatureMargin(int width);

// The signatures of a 32-bit frame (see asStitchFormat); empty for a null frame or one too
// narrow for its segments.
RowSignatures rowSignatures(const QImage& frame);

// Rows at the top (at most a third of the height) and at the bottom (at most a quarter)
// whose segments are equal in both frames: bars that stay put while the content scrolls.
// Both are 0 for signatures of different sizes.
int equalTopRows(const RowSignatures& a, const RowSignatures& b);
int equalBottomRows(const RowSignatures& a, const RowSignatures& b);

} // namespace vesk::ScrollStitcher
