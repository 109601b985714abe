#pragma once

#include "capture/scroll/stitch/RowSignatures.h"

#include <optional>
#include <vector>

// Exact registration: how far the content moved between two frames, told by rows whose
// bytes are equal. It is tried before the tolerant search of ScrollStitcher.h, which
// remains for content that is drawn differently after it moved (an animation everywhere,
// fractional offsets). Pure functions, callable from any thread.
namespace vesk::ScrollStitcher {

// How an exact registration settled the advance.
enum class ExactKind {
    stationary, // the content did not move
    measured,   // one advance alone explains the frames
    periodic,   // rows that repeat explain several advances; the one the scroll asked for was taken
    counted,    // nothing in the overlap tells (a blank stretch), and nothing contradicts the
                // distance the scroll asked for: that distance was taken
};

struct ExactAdvance {
    int advance = 0;
    ExactKind kind = ExactKind::measured;
    int fixedTop = 0;    // rows of a bar that stayed at the top of both frames
    int fixedBottom = 0; // rows of a bar that stayed at the bottom
    bool operator==(const ExactAdvance&) const = default;
};

// What the frames say of one advance: the segment pairs that tell something (they differ,
// or they are equal at an edge) and those of them that differ.
struct AdvanceEvidence {
    int informative = 0;
    int mismatched = 0;
    bool rejected = false; // the scan gave up early: mismatches far outnumber matches
};

// The evidence for every advance 0 ..< the content rows between the fixed bars, comparing
// current row y with last row y + advance over the rows both frames show.
std::vector<AdvanceEvidence> scanAdvances(const RowSignatures& last, const RowSignatures& frame, int fixedTop,
                                          int fixedBottom);

// The evidence for one advance over the rows below `fixedTop` and above `fixedBottom`.
AdvanceEvidence evidenceAt(const RowSignatures& last, const RowSignatures& frame, int fixedTop, int fixedBottom,
                           int advance);

// The advance from `last` to `frame` (signatures of equal size), or none when the bytes do
// not settle it. `expectedAdvance` is the distance the scroll asked for in rows (0 or less:
// unknown); it picks among repeating rows and crosses blank stretches, and with a last
// frame blank between its bars it may exceed the rows a frame shows (the stretch was longer
// than a frame), never otherwise.
// `moved`, when given, is set when the bytes show that the content moved even where they
// settle no advance: the frames disagree in place, and agree at some other advance (a blank
// stretch). A tolerant stationary test must not then call the frames unmoved.
std::optional<ExactAdvance> findExactAdvance(const RowSignatures& last, const RowSignatures& frame,
                                             int expectedAdvance, bool* moved = nullptr);

} // namespace vesk::ScrollStitcher
