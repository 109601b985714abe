/*
 * Pins down how lists of time ranges are tidied against a movie's duration: clipped, filtered by
 * length, sorted, and then merged, stretched or cut depending on the kind of record. Most tests
 * are tables of plain start and end pairs; recordsOf turns a pair list into the record type under
 * test, the function runs, and rangesOf turns the result back for comparison. Tests that care
 * about identity keep the input records and compare ids, since the ranges alone cannot tell which
 * record survived. The limits differ between kinds, notably at a length of exactly 0.05 s, so a
 * change to shared code should be checked against each table.
 */
#include "video/RegionLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vesk;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equality is exact, with no tolerance, so an expected bound must be the very double the function
// yields. A NaN bound would make a range unequal even to itself.
struct Range {
    double start;
    double end;
    bool operator==(const Range&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// Range would be printed as raw bytes.
void PrintTo(const Range& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << "]"; }

template <typename Record>
std::vector<Range> rangesOf(const std::vector<Record>& records) {
    std::vector<Range> ranges;
    for (const Record& record : records)
        ranges.push_back({record.startSec, record.endSec});
    return ranges;
}

// Record appears only in the return type, so callers must name it. Each record is
// default-constructed and only its times are set, which leaves it with its own fresh id; the tests
// on order and merging depend on that.
template <typename Record>
std::vector<Record> recordsOf(const std::vector<Range>& ranges) {
    std::vector<Record> records;
    for (const Range& range : ranges) {
        Record record;
        record.startSec = range.start;
        record.endSec = range.end;
        records.push_back(record);
    }
    return records;
}

} // namespace

// The range 0 to 5 is valid in itself and time 1 lies inside it, so each empty or false result
// comes from the duration alone.
TEST(RegionLists, UnusableDurationsLeaveEveryListEmpty) {
    for (double duration : {kNaN, kInf, -3.0}) {
        SCOPED_TRACE(duration);
        EXPECT_TRUE(normalizedChapterSegments(recordsOf<ChapterSegment>({{0, 5}}), duration).empty());
        EXPECT_TRUE(normalizedDisabledRegions(recordsOf<TrackDisabledRegion>({{0, 5}}), duration).empty());
        EXPECT_TRUE(mergedDisabledRegions(recordsOf<TrackDisabledRegion>({{0, 5}}), duration).empty());
        EXPECT_TRUE(normalizedRecordingSegments(recordsOf<RecordingSegment>({{0, 5}}), duration).empty());
        EXPECT_TRUE(chapterSegmentsFromRecordingSegments(recordsOf<RecordingSegment>({{0, 5}}), duration).empty());
        EXPECT_TRUE(normalizedSpeedRegions(recordsOf<SpeedRegion>({{0, 5}}), duration).empty());
        EXPECT_FALSE(disabledRegionsContain(recordsOf<TrackDisabledRegion>({{0, 5}}), 1, duration));
    }
}

// Clipping comes before the length check: -5 to 0.03 becomes 0 to 0.03, which is too short. A NaN
// bound is replaced by the duration, so NaN to 5 turns into 10 to 5 and is dropped as reversed. A
// chapter must be longer than 0.05 s; exactly that length is not enough.
TEST(RegionLists, ChaptersAreClippedFilteredAndSortedWithoutSwapping) {
    const struct {
        const char* name;
        std::vector<Range> input;
        std::vector<Range> expected;
    } cases[] = {
        {"before the start, too short", {{-5, 0.03}}, {}},
        {"past the end is clipped", {{9.9, 20}}, {{9.9, 10}}},
        {"exactly 0.05 s goes", {{0, 0.05}}, {}},
        {"reversed goes, never swapped", {{6, 3}}, {}},
        {"a NaN end is the movie's end", {{2, kNaN}}, {{2, 10}}},
        {"a NaN start is the end, so nothing is left", {{kNaN, 5}}, {}},
        {"same start: shorter first", {{1, 3}, {1, 2}}, {{1, 2}, {1, 3}}},
        {"gaps and overlaps stay", {{5, 8}, {0, 6}}, {{0, 6}, {5, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangesOf(normalizedChapterSegments(recordsOf<ChapterSegment>(c.input), 10)), c.expected);
    }
}

TEST(RegionLists, NormalisingKeepsEverythingButTheTimes) {
    // The start of -1 forces a real change to 0, so the other fields are checked on a record that
    // was altered and not merely passed through.
    const ChapterSegment chapter{QUuid::createUuid(), -1, 4, QStringLiteral("Intro"), CodableColor{0.1, 0.2, 0.3, 1}, true};
    const auto kept = normalizedChapterSegments({chapter}, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].startSec, 0);
    EXPECT_EQ(kept[0].endSec, 4);
    EXPECT_EQ(kept[0].id, chapter.id);
    EXPECT_EQ(kept[0].title, chapter.title);
    EXPECT_EQ(kept[0].colorRGBA, chapter.colorRGBA);
    EXPECT_TRUE(kept[0].isSkipped);
}

TEST(RegionLists, EqualRangesKeepTheirInputOrder) {
    auto regions = recordsOf<TrackDisabledRegion>({{1, 2}, {1, 2}, {0, 3}, {1, 2}});
    const auto sorted = normalizedDisabledRegions(regions, 10);
    ASSERT_EQ(sorted.size(), 4u);
    // The range 0 to 3 moves to the front, and the three equal ranges follow as inputs 0, 1 and 3.
    // An unstable sort could shuffle them without any visible change in the times.
    EXPECT_EQ(sorted[0].id, regions[2].id);
    EXPECT_EQ(sorted[1].id, regions[0].id);
    EXPECT_EQ(sorted[2].id, regions[1].id);
    EXPECT_EQ(sorted[3].id, regions[3].id);
}

// Regions separated by no more than a thousandth of a second become one: 2 to 2.0005 is bridged, 2
// to 2.002 is not. In the last row 1 to 1.04 is only 0.04 s long and is dropped.
TEST(RegionLists, DisabledRegionsMergeWithinAThousandthOfASecond) {
    const struct {
        const char* name;
        std::vector<Range> input;
        std::vector<Range> expected;
    } cases[] = {
        {"0.0005 s apart", {{1, 2}, {2.0005, 3}}, {{1, 3}}},
        {"0.002 s apart", {{1, 2}, {2.002, 3}}, {{1, 2}, {2.002, 3}}},
        {"contained", {{1, 5}, {2, 3}}, {{1, 5}}},
        {"out of order and overlapping", {{4, 6}, {1, 4.5}, {8, 9}}, {{1, 6}, {8, 9}}},
        {"too short to count", {{1, 1.04}, {5, 6}}, {{5, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = recordsOf<TrackDisabledRegion>(c.input);
        const auto merged = mergedDisabledRegions(input, 10);
        EXPECT_EQ(rangesOf(merged), c.expected);
    }
    // The merged region is the first one's.
    auto pair = recordsOf<TrackDisabledRegion>({{2.0005, 3}, {1, 2}});
    // First means earliest in time, not first in the input: pair[1] starts at 1, so its id is the
    // one that survives.
    const auto merged = mergedDisabledRegions(pair, 10);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, pair[1].id);
}

TEST(RegionLists, ContainmentIncludesTheStartAndExcludesTheEnd) {
    const auto one = recordsOf<TrackDisabledRegion>({{1, 2}});
    const auto toEnd = recordsOf<TrackDisabledRegion>({{9, 10}});
    const struct {
        const char* name;
        // A reference, bound to a named list or to a temporary. Brace initialisation of this
        // aggregate extends the temporary's life to that of the table; giving the struct a
        // constructor would lose that and leave the reference dangling.
        const std::vector<TrackDisabledRegion>& regions;
        double time;
        double duration;
        bool expected;
    } cases[] = {
        {"start", one, 1, 10, true},
        {"middle", one, 1.5, 10, true},
        {"end", one, 2, 10, false},
        {"NaN", one, kNaN, 10, false},
        {"infinite", one, kInf, 10, false},
        {"past the movie is tested at its end", toEnd, 50, 10, false},
        {"just before the end", toEnd, 9.99, 10, true},
        {"negative time is tested at 0", recordsOf<TrackDisabledRegion>({{0, 1}}), -4, 10, true},
        {"touching regions are one", recordsOf<TrackDisabledRegion>({{1, 2}, {2, 3}}), 2, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disabledRegionsContain(c.regions, c.time, c.duration), c.expected);
    }
}

// Only the last segment's end is moved, and only after filtering and sorting. In the final row
// 9.96 to 9.99 lasts 0.03 s and is dropped, so 0 to 4 is now the last segment and is stretched to
// 10.
TEST(RegionLists, RecordingSegmentsReachTheEndOfTheMovie) {
    const struct {
        const char* name;
        std::vector<Range> input;
        double duration;
        std::vector<Range> expected;
    } cases[] = {
        {"the last end falls short", {{0, 4.9}, {5, 9.97}}, 10, {{0, 4.9}, {5, 10}}},
        {"a single segment", {{0, 3}}, 10, {{0, 10}}},
        {"sorted before the end moves", {{5, 7}, {0, 4}}, 10, {{0, 4}, {5, 10}}},
        {"gaps and the first start stay", {{1, 2}, {3, 4}}, 10, {{1, 2}, {3, 10}}},
        {"duration 0", {{0, 3}}, 0, {}},
        {"too short ones go first", {{0, 4}, {9.96, 9.99}}, 10, {{0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangesOf(normalizedRecordingSegments(recordsOf<RecordingSegment>(c.input), c.duration)),
                  c.expected);
    }
}

TEST(RegionLists, ChaptersFromSegmentsAreNewUncolouredAndNotSkipped) {
    auto segments = recordsOf<RecordingSegment>({{0, 3}, {3, 6}, {6, 9.5}});
    segments[0].title = QStringLiteral("Setup");
    // A disabled segment must still give a chapter that is not skipped; the flag is not carried
    // over.
    segments[1].isEnabled = false;
    const auto chapters = chapterSegmentsFromRecordingSegments(segments, 10);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(rangesOf(chapters), (std::vector<Range>{{0, 3}, {3, 6}, {6, 10}}));
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(chapters[i].id, segments[i].id);
        EXPECT_FALSE(chapters[i].id.isNull());
        EXPECT_EQ(chapters[i].title, segments[i].title);
        EXPECT_FALSE(chapters[i].colorRGBA);
        EXPECT_FALSE(chapters[i].isSkipped);
    }
    EXPECT_NE(chapters[0].id, chapters[1].id);
    // The 0.01 s segment is dropped before any end is stretched, so it does not grow into a
    // chapter from 2 to 10.
    EXPECT_TRUE(chapterSegmentsFromRecordingSegments(recordsOf<RecordingSegment>({{2, 2.01}}), 10).empty());
}

// Regions are taken by start time, and each one begins no earlier than the end reached so far.
// After 0 to 6, the region 1 to 2 vanishes and 3 to 7 shrinks to 6 to 7. The length is checked
// after the cut: 4.97 to 5.02 keeps only 0.02 s and goes. Unlike chapters, a region of exactly
// 0.05 s stays, and an infinite end or NaN start drops the region instead of being replaced by the
// duration.
TEST(RegionLists, SpeedRegionsLoseTheirOverlapsToEarlierOnes) {
    struct SpeedRange {
        double start;
        double end;
        double speed;
        bool operator==(const SpeedRange&) const = default;
    };
    const struct {
        const char* name;
        std::vector<SpeedRange> input;
        std::vector<SpeedRange> expected;
    } cases[] = {
        {"a later overlap is cut", {{3, 8, 0.5}, {1, 5, 2}}, {{1, 5, 2}, {5, 8, 0.5}}},
        {"a remainder under 0.05 s goes", {{1, 5, 1}, {4.97, 5.02, 1}}, {{1, 5, 1}}},
        {"a contained region goes", {{1, 5, 1}, {2, 3, 3}}, {{1, 5, 1}}},
        {"exactly 0.05 s stays", {{0, 0.05, 2}}, {{0, 0.05, 2}}},
        {"an infinite end goes", {{1, kInf, 2}}, {}},
        {"a NaN start goes", {{kNaN, 4, 2}}, {}},
        {"speeds are clamped", {{0, 1, 0}, {1, 2, 12}, {2, 3, 0.01}, {3, 4, kNaN}, {4, 5, -2}},
         {{0, 1, 1}, {1, 2, 8}, {2, 3, 0.05}, {3, 4, 1}, {4, 5, 1}}},
        {"clipped into the movie", {{-2, 3, 2}, {8, 40, 2}}, {{0, 3, 2}, {8, 10, 2}}},
        {"a region ending before the running end is dropped", {{0, 6, 1}, {1, 2, 2}, {3, 7, 3}},
         {{0, 6, 1}, {6, 7, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpeedRegion> input;
        for (const auto& r : c.input)
            input.push_back(SpeedRegion{QUuid::createUuid(), r.start, r.end, r.speed});
        std::vector<SpeedRange> result;
        for (const SpeedRegion& r : normalizedSpeedRegions(input, 10))
            result.push_back({r.startSec, r.endSec, r.speed});
        EXPECT_EQ(result.size(), c.expected.size());
        // The size check above does not stop the test, so the loop is bounded by the shorter list
        // to avoid reading past either one.
        for (std::size_t i = 0; i < std::min(result.size(), c.expected.size()); ++i) {
            EXPECT_DOUBLE_EQ(result[i].start, c.expected[i].start) << i;
            EXPECT_DOUBLE_EQ(result[i].end, c.expected[i].end) << i;
            EXPECT_DOUBLE_EQ(result[i].speed, c.expected[i].speed) << i;
        }
    }
}

TEST(RegionLists, ACutSpeedRegionKeepsItsId) {
    const SpeedRegion first{QUuid::createUuid(), 1, 5, 2};
    const SpeedRegion second{QUuid::createUuid(), 3, 8, 0.5};
    // Passed in reverse, so the ids also have to follow the sort; second then starts at 5 instead
    // of 3.
    const auto result = normalizedSpeedRegions({second, first}, 10);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].id, first.id);
    EXPECT_EQ(result[1].id, second.id);
    EXPECT_EQ(result[1].startSec, 5);
}
