#include "capture/scroll/stitch/ExactRegistration.h"

#include <algorithm>
#include <cstdlib>

namespace vesk::ScrollStitcher {

namespace {

// Fewer telling segment pairs than this are no evidence of an advance: a single thin rule
// across the width gives 32.
constexpr int kMinEvidence = 24;
// An advance whose mismatches pass this floor plus half its telling pairs is given up.
constexpr int kRejectFloor = 64;
// Advances this much worse (in the share of telling pairs that differ) than the best one
// still explain the frames: an animation or a caret costs every advance alike.
constexpr double kConsistentSlack = 0.03;
// A best share worse than this is no exact match at all.
constexpr double kWorstConsistentShare = 0.35;
// Consistent advances this close together are one match.
constexpr int kClusterGap = 2;

double share(const AdvanceEvidence& e) {
    return e.informative > 0 ? static_cast<double>(e.mismatched) / e.informative : 1.0;
}

struct Cluster {
    int advance = 0; // the member that explains the frames best
    double share = 1;
    int informative = 0;
};

// The consistent advances grouped into matches, in order of advance.
std::vector<Cluster> consistentMatches(const std::vector<AdvanceEvidence>& evidence) {
    double best = 2;
    for (const AdvanceEvidence& e : evidence)
        if (!e.rejected && e.informative >= kMinEvidence)
            best = std::min(best, share(e));
    std::vector<Cluster> clusters;
    if (best > kWorstConsistentShare)
        return clusters;
    int last = -kClusterGap - 1;
    for (int a = 0; a < static_cast<int>(evidence.size()); ++a) {
        const AdvanceEvidence& e = evidence[static_cast<std::size_t>(a)];
        if (e.rejected || e.informative < kMinEvidence || share(e) > best + kConsistentSlack)
            continue;
        const bool joins = !clusters.empty() && a - last <= kClusterGap;
        if (!joins)
            clusters.push_back({a, share(e), e.informative});
        else if (share(e) < clusters.back().share ||
                 (share(e) == clusters.back().share && e.informative > clusters.back().informative))
            clusters.back() = {a, share(e), e.informative};
        last = a;
    }
    return clusters;
}

ExactAdvance advanceOf(int advance, ExactKind kind, int top, int bottom) {
    return {advance, advance == 0 ? ExactKind::stationary : kind, top, bottom};
}

bool hasEdge(const RowSignatures& a, const RowSignatures& b, int y) {
    return a.edges[static_cast<std::size_t>(y)] != 0 || b.edges[static_cast<std::size_t>(y)] != 0;
}

// Rows equal at the same place in both frames are a bar only as far as they hold its
// edges: blank rows below a header, or above a footer, may be blank content that happens to
// lie there in both frames. A bar ends where content begins, which differs from the bar's
// last row: below a header, the first row that is an edge in both frames (where the equal
// rows ended, or inside them when blank content follows); above a footer, the footer's own
// first row, an edge against the content.
int barTop(const RowSignatures& last, const RowSignatures& frame, int equalTop) {
    const auto bothEdges = [&](int y) {
        return last.edges[static_cast<std::size_t>(y)] != 0 && frame.edges[static_cast<std::size_t>(y)] != 0;
    };
    if (equalTop < frame.height && bothEdges(equalTop))
        return equalTop;
    for (int y = equalTop - 1; y > 0; --y)
        if (hasEdge(last, frame, y))
            return y;
    return 0;
}

int barBottom(const RowSignatures& last, const RowSignatures& frame, int equalBottom) {
    const int height = frame.height;
    for (int y = height - equalBottom; y < height; ++y)
        if (hasEdge(last, frame, y))
            return height - y;
    return 0;
}

} // namespace

std::vector<AdvanceEvidence> scanAdvances(const RowSignatures& last, const RowSignatures& frame, int top, int bottom) {
    const int height = frame.height;
    const int rows = height - top - bottom;
    std::vector<AdvanceEvidence> evidence;
    if (rows <= 0 || frame.isEmpty() || !last.hasSize(frame.width, frame.height))
        return evidence;
    evidence.reserve(static_cast<std::size_t>(rows));
    for (int a = 0; a < rows; ++a)
        evidence.push_back(evidenceAt(last, frame, top, bottom, a));
    return evidence;
}

AdvanceEvidence evidenceAt(const RowSignatures& last, const RowSignatures& frame, int top, int bottom, int a) {
    AdvanceEvidence e;
    if (frame.isEmpty() || !last.hasSize(frame.width, frame.height) || a < 0)
        return e;
    constexpr int segments = RowSignatures::kSegments;
    for (int y = top; y < frame.height - bottom - a; ++y) {
        const std::uint64_t* c = frame.row(y);
        const std::uint64_t* p = last.row(y + a);
        const unsigned edges =
            unsigned(frame.edges[static_cast<std::size_t>(y)]) | unsigned(last.edges[static_cast<std::size_t>(y + a)]);
        int differ = 0, telling = 0;
        for (int k = 0; k < segments; ++k) {
            const bool unequal = c[k] != p[k];
            differ += unequal;
            telling += unequal | ((edges >> k) & 1u);
        }
        e.mismatched += differ;
        e.informative += telling;
        if (e.mismatched > kRejectFloor + e.informative / 2) {
            e.rejected = true;
            break;
        }
    }
    return e;
}

std::optional<ExactAdvance> findExactAdvance(const RowSignatures& last, const RowSignatures& frame,
                                             int expected, bool* moved) {
    if (moved)
        *moved = false;
    if (frame.isEmpty() || !last.hasSize(frame.width, frame.height))
        return std::nullopt;
    const int height = frame.height;
    const int top = barTop(last, frame, equalTopRows(last, frame));
    const int bottom = barBottom(last, frame, equalBottomRows(last, frame));
    if (height - top - bottom <= 8)
        return std::nullopt;
    const std::vector<AdvanceEvidence> evidence = scanAdvances(last, frame, top, bottom);
    const std::vector<Cluster> matches = consistentMatches(evidence);
    if (moved) {
        const AdvanceEvidence& still = evidence.front();
        const bool disagreeInPlace = still.rejected || (still.mismatched >= kMinEvidence && share(still) > 0.05);
        const bool agreeElsewhere = std::any_of(evidence.begin() + 1, evidence.end(), [](const AdvanceEvidence& e) {
            return !e.rejected && e.mismatched == 0;
        });
        *moved = disagreeInPlace && agreeElsewhere;
    }

    if (matches.size() == 1)
        return advanceOf(matches.front().advance, ExactKind::measured, top, bottom);
    if (matches.size() > 1) {
        if (expected > 0) {
            // Rows that repeat: every period explains the frames, and only the distance the
            // scroll asked for tells them apart. Taken when it is plainly nearer one of them.
            std::vector<Cluster> byDistance = matches;
            std::ranges::stable_sort(byDistance, {}, [&](const Cluster& c) { return std::abs(c.advance - expected); });
            const int nearest = std::abs(byDistance[0].advance - expected);
            const int next = std::abs(byDistance[1].advance - expected);
            if (nearest <= std::max(6, expected / 8) && next >= 2 * nearest + 8)
                return advanceOf(byDistance[0].advance, ExactKind::periodic, top, bottom);
            return std::nullopt;
        }
        // Without a distance, one match must carry far more evidence than every other (a
        // wide overlap against a sliver that happens to agree); rows that repeat do not.
        std::vector<Cluster> byEvidence = matches;
        std::ranges::stable_sort(byEvidence, std::ranges::greater{}, &Cluster::informative);
        if (byEvidence[0].informative >= 2 * byEvidence[1].informative)
            return advanceOf(byEvidence[0].advance, ExactKind::measured, top, bottom);
        return std::nullopt;
    }

    if (expected <= 0)
        return std::nullopt;
    const int rows = height - top - bottom;
    if (expected < rows) {
        // Nothing in the overlap tells: accepted when the frames agree at the distance asked.
        const AdvanceEvidence e = evidenceAt(last, frame, top, bottom, expected);
        if (!e.rejected && e.mismatched == 0)
            return ExactAdvance{expected, ExactKind::counted, top, bottom};
        return std::nullopt;
    }
    // Past a whole frame: only across a stretch where the last frame showed nothing at all.
    if (last.isBlank(top + 1, height - bottom))
        return ExactAdvance{expected, ExactKind::counted, top, bottom};
    return std::nullopt;
}

} // namespace vesk::ScrollStitcher
