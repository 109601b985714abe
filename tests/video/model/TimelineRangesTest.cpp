/*
 * Checks the arithmetic of cut ranges: what is left of a movie after removals, which trims and
 * disabled segments count as removed, and which removed stretch surrounds a given time. The range
 * lists are mostly written as plain start and end pairs, which a helper turns into regions. Two of
 * the tests walk a table and name the row in a trace, so a failure points at its case.
 */
#include "video/model/TimelineRanges.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The regions get fresh ids and keep the order and values given, so a case can pass overlapping,
// unsorted or reversed ranges on purpose.
std::vector<TrimRegion> trims(std::initializer_list<std::pair<double, double>> ranges) {
    std::vector<TrimRegion> list;
    for (const auto& [start, end] : ranges)
        list.push_back(TrimRegion{QUuid::createUuid(), start, end});
    return list;
}

} // namespace

namespace vesk {
// GoogleTest finds this through the namespace of TimeSpan; without it a failed comparison would
// print the raw bytes of the spans.
void PrintTo(const TimeSpan& span, std::ostream* os) { *os << "(" << span.start << ", " << span.end << ")"; }
} // namespace vesk

TEST(TimelineRanges, KeptRangesAreTheGapsBetweenRemovedOnes) {
    const struct {
        const char* name;
        std::vector<TrimRegion> removed;
        double duration;
        std::vector<TimeSpan> expected;
    } cases[] = {
        {"nothing removed", {}, 30, {{0, 30}}},
        {"nothing removed, whatever the duration", {}, -2, {{0, -2}}},
        {"both ends, one past the movie", trims({{0, 2}, {28, 31}}), 30, {{2, 28}}},
        {"overlapping", trims({{8, 12}, {5, 10}}), 30, {{0, 5}, {12, 30}}},
        {"too short to remove", trims({{5, 5.0005}}), 30, {{0, 30}}},
        {"a tiny gap is kept", trims({{5, 10}, {10.0005, 12}}), 30, {{0, 5}, {10, 10.0005}, {12, 30}}},
        {"touching leave nothing between", trims({{5, 10}, {10, 12}}), 30, {{0, 5}, {12, 30}}},
        {"reversed is ignored", trims({{10, 5}}), 30, {{0, 30}}},
        {"the whole movie", trims({{-1, 40}}), 30, {}},
    };
    // In the overlapping row 5 to 10 and 8 to 12 act as one cut from 5 to 12, leaving 0 to 5 and
    // 12 to 30. A removal of 0.0005 is ignored, yet a gap of 0.0005 is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptRanges(c.removed, c.duration), c.expected);
    }
}

TEST(TimelineRanges, RemovedRangesAreTrimsAsStoredAndDisabledSegmentsByStart) {
    const TrimRegion beyond{QUuid::createUuid(), 50, 70};
    const TrimRegion early{QUuid::createUuid(), 4, 6};
    RecordingSegment enabled{QUuid::createUuid(), 0, 4, true, {}};
    RecordingSegment disabled{QUuid::createUuid(), 4, 8, false, {}};
    RecordingSegment pastTheEnd{QUuid::createUuid(), 61, 65, false, {}};
    // With a duration of 60, the disabled segment starting at 61 is dropped, as is the enabled
    // one. The later trim is passed first, so the result has to be sorted.
    const auto removed = removedRanges({beyond, early}, {enabled, disabled, pastTheEnd}, 60);
    ASSERT_EQ(removed.size(), 3u);
    // Of two with one start, the trim comes first; the trim past the end is kept as stored.
    EXPECT_EQ(removed[0], early);
    // A range made from a disabled segment carries that segment's id.
    EXPECT_EQ(removed[1], (TrimRegion{disabled.id, 4, 8}));
    EXPECT_EQ(removed[2], beyond);
}

TEST(TimelineRanges, TheRemovedRangeAroundATimeJoinsRangesWithinAThousandth) {
    // From 12 to 12.0005 is within a thousandth, so time 10 gives 10 to 14; from 14 to 14.002 is
    // not, so the join stops there. Joining only runs forward: time 13 gives 12.0005 to 14. A
    // start belongs to its range, an end does not.
    const auto removed = trims({{10, 12}, {12.0005, 14}, {14.002, 16}, {20, 21}});
    const struct {
        double time;
        std::optional<TimeSpan> expected;
    } cases[] = {
        {10, TimeSpan{10, 14}},  {13, TimeSpan{12.0005, 14}}, {14, std::nullopt},
        {9.99, std::nullopt},    {20.5, TimeSpan{20, 21}},    {21, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(removedRangeContaining(removed, c.time), c.expected);
    }
    // A long range that an earlier-starting short one hides is still found.
    EXPECT_EQ(removedRangeContaining(trims({{1, 2}, {1.5, 9}}), 5), (TimeSpan{1.5, 9}));
}
