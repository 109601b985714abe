/*
 * Exercises the edits of the video editor model: trims, speed regions, recording segments, mutes,
 * the webcam overlay, selection, and the refusal of numbers that are not finite. Many tests are
 * tables of rows, each run on a fresh model: the setup builds a state, the counters are read, the
 * operation runs, and the changes in undo steps, autosave and beeps are compared before the row's
 * own checks. A context object carries region ids and return values from one step of a row to the
 * next. The remaining tests drive a model directly, mostly where several edits build on each
 * other.
 */
#include "support/video/VideoModelFixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace vesk;
using vesk::test::VideoModelTest;

namespace {

// NaN compares false with everything, itself included, so a plain range check such as "less than
// the minimum" lets it through. That is why it is tried separately from infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Spans = std::vector<std::pair<double, double>>;

// Works on any record with startSec and endSec and keeps the list's order, so comparing the result
// checks order, count and exact values together.
template <typename Record>
Spans recordSpans(const std::vector<Record>& records) {
    Spans result;
    for (const Record& record : records)
        result.emplace_back(record.startSec, record.endSec);
    return result;
}

// One row of an edit table: the state before, the operation, and what it must leave.
struct Context {
    // Lives for one row and refers to that row's model, so nothing may hold on to it after the row
    // has run.
    explicit Context(VideoEditorVM& model) : model(model) {}
    VideoEditorVM& model;
    // Filled in the order in which the setup names its regions, which can differ from the order in
    // the model: a list may be sorted, cut or merged after the ids were noted.
    std::vector<QUuid> ids;          // made by the setup
    std::optional<QUuid> added;      // what an add returned
    bool succeeded = false;          // what a split or delete returned
};

struct EditRow {
    using Step = std::function<void(Context&)>;
    // The defaults describe an ordinary edit: one undo step, autosave armed, no beep, player not
    // looked at. A row that differs in a later value has to spell out the ones before it, so a
    // refused split ends in 0, false, 1.
    EditRow(const char* name, Step setup, Step operation, Step expect, int undoSteps = 1, bool armed = true,
            int beeps = 0, std::optional<bool> playerMuted = std::nullopt)
        : name(name), setup(std::move(setup)), operation(std::move(operation)), expect(std::move(expect)),
          undoSteps(undoSteps), armed(armed), beeps(beeps), playerMuted(playerMuted) {}

    const char* name;
    Step setup;
    Step operation;
    Step expect;
    int undoSteps;
    bool armed;
    int beeps;
    // Without a value the player's mute state is not checked for the row.
    std::optional<bool> playerMuted;
};

class VideoEditsTest : public VideoModelTest {
protected:
    // Runs every row on its own model, so rows cannot influence each other and may stand in any
    // order. The order inside the loop matters: anything the setup causes has to be out of the way
    // before the counters are read.
    void run(const std::vector<EditRow>& rows, const Setup& setup = Setup()) {
        for (const EditRow& row : rows) {
            SCOPED_TRACE(row.name);
            auto model = makeModel(setup);
            Context context(*model);
            if (row.setup)
                row.setup(context);
            // The setup's own edits arm the autosave. Without this cancel a row expecting no
            // autosave would fail because of its setup and not its operation.
            model->cancelPendingAutosave();
            const std::size_t undoBefore = model->undoStack().size();
            // The beeper belongs to the fixture and keeps counting across rows, so the difference
            // is what counts, not the total.
            const int beepsBefore = beeper.count;
            row.operation(context);
            EXPECT_EQ(int(model->undoStack().size() - undoBefore), row.undoSteps) << "undo steps";
            EXPECT_EQ(model->isAutosavePending(), row.armed) << "autosave armed";
            EXPECT_EQ(beeper.count - beepsBefore, row.beeps) << "beeps";
            if (row.playerMuted) {
                EXPECT_EQ(model->player().isMuted(), *row.playerMuted) << "player muted";
            }
            // Comes after the counters have been compared, so a row's checks may go on to edit the
            // model without upsetting them; the webcam-hidden row does so.
            if (row.expect)
                row.expect(context);
        }
    }

    static std::optional<RegionRef> ref(RegionKind kind, const QUuid& id) { return RegionRef{kind, id}; }
    // The ranges must be finite, since the add returns no id for a refused range and the result is
    // dereferenced here. An add also selects its region, so after this helper the last trim is the
    // selected one.
    static void addTrims(Context& c, const Spans& ranges) {
        for (const auto& [start, end] : ranges)
            c.ids.push_back(*c.model.addTrimRegion(start, end));
    }
    // Replaces the whole list in one call, with ids known beforehand, instead of adding region by
    // region, which would cut earlier regions that overlap and choose the ids itself.
    static void setSpeeds(Context& c, const std::vector<SpeedRegion>& regions) {
        for (const SpeedRegion& region : regions)
            c.ids.push_back(region.id);
        c.model.setSpeedRegions(regions);
    }
    static void setSegments(Context& c, std::vector<RecordingSegment> segments) {
        // The ids have to be noted before the list is moved into the model, as the vector's
        // contents are not to be relied on afterwards.
        for (const RecordingSegment& segment : segments)
            c.ids.push_back(segment.id);
        c.model.setRecordingSegments(std::move(segments));
    }
    static RecordingSegment segment(double start, double end, bool enabled = true,
                                    std::optional<QString> title = std::nullopt) {
        return RecordingSegment{QUuid::createUuid(), start, end, enabled, std::move(title)};
    }
    static SpeedRegion speed(double start, double end, double factor) {
        return SpeedRegion{QUuid::createUuid(), start, end, factor};
    }
};

// ----- Trims and speeds ---------------------------------------------------------------------

TEST_F(VideoEditsTest, TrimsAreStoredAsGivenAndDeletionsAlwaysRecordAStep) {
    // Trims are kept literally: no sorting, merging or clamping. Deleting counts as an edit even
    // when the id is unknown, so that row keeps the default of one undo step. Moving a trim
    // records no step of its own but still arms the autosave.
    run({
        {"an overlapping trim keeps both", [](Context& c) { addTrims(c, {{5, 10}}); },
         [](Context& c) { c.added = c.model.addTrimRegion(8, 12); },
         [](Context& c) {
             EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{5, 10}, {8, 12}}));
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::trim, *c.added));
             EXPECT_EQ(recordSpans(c.model.removedRanges(60)), (Spans{{5, 10}, {8, 12}}));
             // Overlaps are resolved here and not in the stored list: 5 to 10 and 8 to 12 together
             // remove 5 to 12, which leaves 0 to 5 and 12 to 60.
             EXPECT_EQ(VideoEditorVM::keptRanges(c.model.removedRanges(60), 60),
                       (std::vector<TimeSpan>{{0, 5}, {12, 60}}));
         }},
        {"reversed and outside the movie are kept as they are", nullptr,
         [](Context& c) {
             // A reversed range and one reaching past the movie both go in unchanged. Two adds
             // make two undo steps, hence the 2 at the end of the row.
             c.model.addTrimRegion(6, 3);
             c.model.addTrimRegion(50, 90);
         },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{6, 3}, {50, 90}})); }, 2},
        {"a time that is not finite is refused", [](Context& c) { addTrims(c, {{1, 2}}); },
         [](Context& c) {
             // Both bounds are tried, NaN as the start and infinity as the end. A refusal returns
             // no id, records no step and leaves the autosave unarmed.
             c.added = c.model.addTrimRegion(kNaN, 4);
             EXPECT_FALSE(c.model.addTrimRegion(1, kInf));
         },
         [](Context& c) {
             EXPECT_FALSE(c.added);
             EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{1, 2}}));
             // The setup's trim is still selected, so a refused add does not touch the selection
             // either.
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::trim, c.ids[0]));
         },
         0, false},
        {"deleting an unknown trim", [](Context& c) { addTrims(c, {{1, 2}}); },
         [](Context& c) { c.model.deleteTrimRegion(QUuid::createUuid()); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{1, 2}})); }},
        {"deleting a trim keeps the order of the rest", [](Context& c) { addTrims(c, {{8, 9}, {1, 2}, {4, 5}}); },
         [](Context& c) { c.model.deleteTrimRegion(c.ids[1]); },
         [](Context& c) {
             EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{8, 9}, {4, 5}}));
             // The selection goes by id, not by position: the third trim has become the second in
             // the list and stays selected.
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::trim, c.ids[2])) << "unchanged";
         }},
        {"moving a trim takes the range exactly", [](Context& c) { addTrims(c, {{1, 2}}); },
         [](Context& c) { c.model.updateTrimRegion(c.ids[0], 70, -3); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{70, -3}})); }, 0},
        {"moving to a time that is not finite is refused", [](Context& c) { addTrims(c, {{1, 2}}); },
         [](Context& c) { c.model.updateTrimRegion(c.ids[0], 1, kNaN); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.trimRegions()), (Spans{{1, 2}})); }, 0, false},
    });
}

// The newest region wins: whatever it covers is taken from the older ones, and what is left of
// them on either side survives if it is long enough. The results are listed by start time.
TEST_F(VideoEditsTest, ANewSpeedRegionCutsTheOnesItOverlaps) {
    struct Expected {
        double start;
        double end;
        double speed;
        int id; // index into the setup's ids, -1 for the new region, -2 for a fresh id
    };
    // Compares the complete list with the expected one, then the selection. It dereferences the id
    // of the new region, so it suits rows whose add succeeds; the refused row brings its own
    // checks.
    const auto check = [](Context& c, std::vector<Expected> expected) {
        const auto& regions = c.model.speedRegions();
        // Stops this lambda on a count mismatch, because the loop below indexes the model's list
        // by the expected size.
        ASSERT_EQ(regions.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(regions[i].startSec, expected[i].start);
            EXPECT_DOUBLE_EQ(regions[i].endSec, expected[i].end);
            EXPECT_DOUBLE_EQ(regions[i].speed, expected[i].speed);
            if (expected[i].id == -1) {
                EXPECT_EQ(regions[i].id, *c.added);
            } else if (expected[i].id == -2) {
                // When a region is cut in two, the piece before the cut keeps the old id and the
                // piece after it needs one of its own, different from the new region's and from
                // every id of the setup.
                EXPECT_TRUE(regions[i].id != *c.added && std::find(c.ids.begin(), c.ids.end(), regions[i].id) == c.ids.end());
            } else {
                EXPECT_EQ(regions[i].id, c.ids[std::size_t(expected[i].id)]);
            }
        }
        // Holds even for the row in which the new region is too short to be stored: its id is
        // selected although the list has no such region.
        EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::speed, *c.added));
    };
    // The bounds are captured by value because the returned step runs later, when this lambda's
    // parameters no longer exist.
    const auto add = [](double start, double end, double factor) {
        return [=](Context& c) { c.added = c.model.addSpeedRegion(start, end, factor); };
    };
    // With 0 to 10 at speed 2, adding 3 to 5 at 0.5 gives 0 to 3 under the old id, 3 to 5 for the
    // new region and 5 to 10 under a fresh id. The shortest piece that survives lies between two
    // rows: 2.96 to 3 goes, 2.94 to 3 stays. By the same measure a new region from 1 to 1.03 is
    // itself dropped.
    run({
        {"inside a long region: both sides stay", [](Context& c) { setSpeeds(c, {speed(0, 10, 2)}); },
         add(3, 5, 0.5), [&](Context& c) { check(c, {{0, 3, 2, 0}, {3, 5, 0.5, -1}, {5, 10, 2, -2}}); }},
        {"over the end of one", [](Context& c) { setSpeeds(c, {speed(2, 4, 3)}); }, add(3, 5, 2),
         [&](Context& c) { check(c, {{2, 3, 3, 0}, {3, 5, 2, -1}}); }},
        {"over the start of one", [](Context& c) { setSpeeds(c, {speed(4, 6, 3)}); }, add(3, 5, 2),
         [&](Context& c) { check(c, {{3, 5, 2, -1}, {5, 6, 3, 0}}); }},
        {"over a whole one", [](Context& c) { setSpeeds(c, {speed(3.02, 4.98, 3)}); }, add(3, 5, 2),
         [&](Context& c) { check(c, {{3, 5, 2, -1}}); }},
        {"a remainder of 0.04 s goes", [](Context& c) { setSpeeds(c, {speed(2.96, 5.04, 3)}); }, add(3, 5, 2),
         [&](Context& c) { check(c, {{3, 5, 2, -1}}); }},
        {"a remainder of 0.06 s stays", [](Context& c) { setSpeeds(c, {speed(2.94, 5.06, 3)}); }, add(3, 5, 2),
         [&](Context& c) { check(c, {{2.94, 3, 3, 0}, {3, 5, 2, -1}, {5, 5.06, 3, -2}}); }},
        {"too short to survive, yet selected", [](Context& c) { setSpeeds(c, {speed(5, 1, 2), speed(8, 9, 2)}); },
         add(1, 1.03, 2), [&](Context& c) { check(c, {{8, 9, 2, 1}}); }},
        {"a time that is not finite is refused", [](Context& c) { setSpeeds(c, {speed(1, 2, 2)}); },
         add(kNaN, 3, 2),
         [](Context& c) {
             EXPECT_FALSE(c.added);
             EXPECT_EQ(recordSpans(c.model.speedRegions()), (Spans{{1, 2}}));
         },
         0, false},
        {"deleting keeps the rest as it is", [](Context& c) { setSpeeds(c, {speed(4, 6, 2), speed(1, 2, 2)}); },
         [](Context& c) { c.model.deleteSpeedRegion(c.ids[0]); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.speedRegions()), (Spans{{1, 2}})); }},
        {"deleting an unknown id", [](Context& c) { setSpeeds(c, {speed(1, 2, 2)}); },
         [](Context& c) { c.model.deleteSpeedRegion(QUuid::createUuid()); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.speedRegions()), (Spans{{1, 2}})); }},
    });
}

TEST_F(VideoEditsTest, NewSpeedsAreClamped) {
    auto model = makeModel();
    // Zero, negative and non-finite factors become normal speed, so infinity gives 1 and not the
    // maximum. Other factors are held between 0.05 and 8: 20 becomes 8 and 0.01 becomes 0.05.
    const std::pair<double, double> cases[] = {{0, 1}, {-2, 1}, {kNaN, 1}, {kInf, 1}, {20, 8}, {0.01, 0.05}, {1.5, 1.5}};
    double start = 0;
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        // Each region is one second long and starts two seconds after the previous one, so no add
        // cuts an earlier region and each can be looked up by its id.
        const QUuid id = *model->addSpeedRegion(start, start + 1, given);
        const auto& regions = model->speedRegions();
        const auto found = std::find_if(regions.begin(), regions.end(), [&](const SpeedRegion& r) { return r.id == id; });
        ASSERT_NE(found, regions.end());
        EXPECT_EQ(found->speed, stored);
        start += 2;
    }
}

TEST_F(VideoEditsTest, ASpeedChangeIsOneUndoStepOfAClampedSpeed) {
    auto model = makeModel();
    const QUuid id = *model->addSpeedRegion(2, 6, 2);
    // Read after the add, which records a step itself.
    const std::size_t steps = model->undoStack().size();
    model->setSpeedRegionSpeed(id, 3);
    EXPECT_EQ(model->speedRegions().front().speed, 3);
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    // The same speed, an unknown region: nothing to undo.
    model->setSpeedRegionSpeed(id, 3);
    // Neither call leaves a step behind. The undo sequence at the end depends on that, since an
    // empty step would shift it by one.
    model->setSpeedRegionSpeed(QUuid::createUuid(), 5);
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    model->setSpeedRegionSpeed(id, 40);
    EXPECT_EQ(model->speedRegions().front().speed, SpeedRegion::kMaxSpeed);
    // NaN is turned into normal speed here, as it is for a new region, and not refused. It
    // therefore counts as a change with its own step.
    model->setSpeedRegionSpeed(id, kNaN);
    EXPECT_EQ(model->speedRegions().front().speed, 1);
    // The speeds went 2, 3, maximum, 1. Two undos take back the last two changes and arrive at 3,
    // the third arrives at 2. The range has stayed 2 to 6 throughout.
    model->undo();
    model->undo();
    EXPECT_EQ(model->speedRegions().front().speed, 3);
    model->undo();
    EXPECT_EQ(model->speedRegions().front().speed, 2);
    EXPECT_EQ(recordSpans(model->speedRegions()), (Spans{{2, 6}}));
}

// ----- Recording segments ---------------------------------------------------------------------

TEST_F(VideoEditsTest, SplittingCutsTheSegmentUnderTheTime) {
    // Keeps the return value for the row's checks. A refused split returns false, beeps once and
    // leaves undo and autosave alone.
    const auto split = [](double time) { return [=](Context& c) { c.succeeded = c.model.splitRecording(time); }; };
    const auto twoSegments = [](Context& c) { setSegments(c, {segment(0, 4, true, QStringLiteral("First")), segment(4, 10)}); };
    run(
        {
            {"the whole recording", nullptr, split(4),
             [](Context& c) {
                 // An empty segment list stands for the whole recording, so the first split at 4
                 // creates both pieces, 0 to 4 and 4 to 10, enabled and untitled. Nothing is
                 // selected in this case.
                 EXPECT_TRUE(c.succeeded);
                 const auto& list = c.model.recordingSegments();
                 EXPECT_EQ(recordSpans(list), (Spans{{0, 4}, {4, 10}}));
                 EXPECT_TRUE(list[0].isEnabled && list[1].isEnabled && !list[0].title && !list[1].title);
                 EXPECT_NE(list[0].id, list[1].id);
                 EXPECT_EQ(c.model.selectedRegionId(), std::nullopt);
             }},
            {"a segment of the list", twoSegments, split(2),
             [](Context& c) {
                 const auto& list = c.model.recordingSegments();
                 ASSERT_EQ(recordSpans(list), (Spans{{0, 2}, {2, 4}, {4, 10}}));
                 // The earlier piece keeps the identity of the segment that was cut, its id and
                 // title. The later piece is new and untitled, and becomes the selection.
                 EXPECT_EQ(list[0].id, c.ids[0]);
                 EXPECT_EQ(list[0].title, QStringLiteral("First"));
                 EXPECT_FALSE(list[1].title);
                 EXPECT_EQ(list[2].id, c.ids[1]);
                 EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::recordingSegment, list[1].id));
             }},
            {"a disabled segment gives two disabled pieces",
             [](Context& c) { setSegments(c, {segment(0, 4), segment(4, 10, false)}); }, split(7),
             [](Context& c) {
                 const auto& list = c.model.recordingSegments();
                 EXPECT_EQ(recordSpans(list), (Spans{{0, 4}, {4, 7}, {7, 10}}));
                 // Both pieces inherit the switch, so splitting a disabled segment does not bring
                 // any of its range back.
                 EXPECT_FALSE(list[1].isEnabled || list[2].isEnabled);
             }},
            {"at the margin of the movie", nullptr, split(0.05), [](Context& c) { EXPECT_FALSE(c.succeeded); }, 0,
             false, 1},
            {"at the margin of the end", nullptr, split(9.95), nullptr, 0, false, 1},
            {"near a segment boundary", twoSegments, split(4.03),
             [](Context& c) { EXPECT_EQ(c.model.recordingSegments().size(), 2u); }, 0, false, 1},
            {"NaN", nullptr, split(kNaN), nullptr, 0, false, 1},
        },
        Setup().withDuration(10));

    // A split has to keep clear of both ends. In a movie of 0.1 s the time 0.07 is just 0.03 from
    // the end, nearer than the 0.05 already refused above, and the segment list stays empty.
    auto tooShort = makeModel(Setup().withDuration(0.1));
    EXPECT_FALSE(tooShort->splitRecording(0.07));
    EXPECT_TRUE(tooShort->recordingSegments().empty());
}

TEST_F(VideoEditsTest, SwitchingAndMergingSegments) {
    // At least one segment has to stay enabled, and a deletion merges a segment into its
    // predecessor in time, which must exist and be switched the same way. The row about the first
    // segment lists 4 to 10 before 0 to 4 to show that time decides and not the position in the
    // list. Refusals beep once, but toggling an unknown id is silent.
    run(
        {
            {"the last enabled one cannot go off",
             [](Context& c) {
                 setSegments(c, {segment(0, 4), segment(4, 10, false)});
                 // Selects some unrelated region, so that the check below can see the refused
                 // toggle clear the selection.
                 c.model.setSelectedRegionId(RegionRef{RegionKind::trim, QUuid::createUuid()});
             },
             [](Context& c) { c.model.toggleRecordingSegment(c.ids[0]); },
             [](Context& c) {
                 EXPECT_TRUE(c.model.recordingSegments()[0].isEnabled);
                 EXPECT_EQ(c.model.selectedRegionId(), std::nullopt);
             },
             0, false, 1},
            // The id read straight from the model's list, as a row hands it over: the list is
            // replaced during the toggle.
            {"a disabled one always comes on", [](Context& c) { setSegments(c, {segment(0, 4), segment(4, 10, false)}); },
             [](Context& c) { c.model.toggleRecordingSegment(c.model.recordingSegments()[1].id); },
             [](Context& c) {
                 EXPECT_TRUE(c.model.recordingSegments()[1].isEnabled);
                 EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::recordingSegment, c.ids[1]));
             }},
            {"an unknown id", [](Context& c) { setSegments(c, {segment(0, 10)}); },
             [](Context& c) { c.model.toggleRecordingSegment(QUuid::createUuid()); }, nullptr, 0, false, 0},
            {"the first one cannot be deleted", [](Context& c) { setSegments(c, {segment(4, 10), segment(0, 4)}); },
             [](Context& c) { c.succeeded = c.model.deleteRecordingSegment(c.ids[1]); },
             [](Context& c) { EXPECT_FALSE(c.succeeded); }, 0, false, 1},
            {"nor one switched unlike its predecessor",
             [](Context& c) { setSegments(c, {segment(0, 4), segment(4, 10, false)}); },
             [](Context& c) { c.succeeded = c.model.deleteRecordingSegment(c.ids[1]); },
             [](Context& c) { EXPECT_EQ(c.model.recordingSegments().size(), 2u); }, 0, false, 1},
            {"deleting merges into the one before and moves the selection",
             [](Context& c) {
                 setSegments(c, {segment(0, 4, true, QStringLiteral("Intro")), segment(4, 10)});
                 // The segment about to disappear is selected, so the selection would point at
                 // nothing if the merge did not move it to the survivor.
                 c.model.setSelectedRegionId(RegionRef{RegionKind::recordingSegment, c.ids[1]});
             },
             [](Context& c) { c.succeeded = c.model.deleteRecordingSegment(c.ids[1]); },
             [](Context& c) {
                 EXPECT_TRUE(c.succeeded);
                 // The predecessor grows from 0 to 4 into 0 to 10 and keeps its id and title. The
                 // assertion protects the indexed reads that follow.
                 ASSERT_EQ(recordSpans(c.model.recordingSegments()), (Spans{{0, 10}}));
                 EXPECT_EQ(c.model.recordingSegments()[0].id, c.ids[0]);
                 EXPECT_EQ(c.model.recordingSegments()[0].title, QStringLiteral("Intro"));
                 EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::recordingSegment, c.ids[0]));
             }},
            {"a disabled segment's range is removed",
             [](Context& c) { setSegments(c, {segment(0, 4), segment(4, 8), segment(8, 10)}); },
             [](Context& c) { c.model.toggleRecordingSegment(c.ids[1]); },
             [](Context& c) {
                 EXPECT_EQ(recordSpans(c.model.removedRanges(10)), (Spans{{4, 8}}));
                 // The removed range carries the id of the disabled segment, so it can be traced
                 // back to its cause.
                 EXPECT_EQ(c.model.removedRanges(10)[0].id, c.ids[1]);
             }},
        },
        Setup().withDuration(10));
}

TEST_F(VideoEditsTest, SegmentTitlesAreTrimmedOrNumberedInTimeOrder) {
    auto model = makeModel(Setup().withDuration(10));
    const RecordingSegment late = segment(5, 10, true, QStringLiteral(" \n\t "));
    const RecordingSegment early = segment(0, 5, true, QStringLiteral("  Intro \n"));
    // The later segment comes first in the list, yet its blank title is replaced by number 2: the
    // numbers follow start times, not list positions.
    model->setRecordingSegments({late, early});
    EXPECT_EQ(model->recordingSegmentTitle(late), QStringLiteral("Recording 2"));
    EXPECT_EQ(model->recordingSegmentTitle(early), QStringLiteral("Intro"));
    EXPECT_EQ(model->recordingSegmentTitle(segment(1, 2)), QStringLiteral("Recording 1")) << "not in the list";
}

// ----- Audio tracks, mutes and webcam ----------------------------------------------------------

TEST_F(VideoEditsTest, TrackSwitchesDoNothingWhenTheyCannot) {
    // The second argument says whether an undo step is recorded; the change arms the autosave
    // either way. Switching the microphone off mutes the player, while switching system audio off
    // leaves the player audible.
    run({
        {"system audio without separate tracks", nullptr,
         [](Context& c) { c.model.setSystemAudioTrackEnabled(false, true); },
         [](Context& c) {
             EXPECT_TRUE(c.model.systemAudioTrackEnabled());
             // Without separate tracks the system audio counts as muted at any time, although its
             // switch still reads enabled.
             EXPECT_TRUE(c.model.isSystemAudioMuted(3)) << "no separate track is heard";
         },
         0, false},
        {"the microphone to what it is", nullptr, [](Context& c) { c.model.setMicTrackEnabled(true, true); }, nullptr, 0,
         false, 0, false},
        {"the microphone off", nullptr, [](Context& c) { c.model.setMicTrackEnabled(false, true); },
         [](Context& c) {
             EXPECT_TRUE(c.model.isMicMuted(0));
             EXPECT_TRUE(c.model.isMicMuted(59));
         },
         1, true, 0, true},
        {"without an undo step", nullptr, [](Context& c) { c.model.setMicTrackEnabled(false, false); }, nullptr, 0,
         true, 0, true},
        {"system audio with separate tracks", [](Context& c) { c.model.setHasSeparateAudioTracks(true); },
         [](Context& c) { c.model.setSystemAudioTrackEnabled(false, true); },
         [](Context& c) { EXPECT_FALSE(c.model.systemAudioTrackEnabled()); }, 1, true, 0, false},
    });
}

TEST_F(VideoEditsTest, MuteAndHiddenRegionsAreNormalisedWhenAddedOrMoved) {
    const auto addMic = [](double start, double end) {
        return [=](Context& c) { c.added = c.model.addMicMuteRegion(start, end); };
    };
    const auto micRegions = [](Context& c, Spans ranges) {
        for (const auto& [start, end] : ranges)
            c.ids.push_back(*c.model.addMicMuteRegion(start, end));
    };
    // Each change leaves the list sorted, cut to the movie, and without pieces that are too short.
    // The player is muted while the playhead lies in a microphone mute region, so adding, moving,
    // deleting or clearing one can change what is heard at once. Moves record no undo step. Unlike
    // with trims, deleting an unknown id records nothing.
    run({
        {"added and sorted", [=](Context& c) { micRegions(c, {{20, 30}}); }, addMic(5, 10),
         [](Context& c) {
             EXPECT_EQ(recordSpans(c.model.micMuteRegions()), (Spans{{5, 10}, {20, 30}}));
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::micMute, *c.added));
         },
         1, true, 0, false},
        {"too short: dropped but selected", nullptr, addMic(5, 5.04),
         [](Context& c) {
             EXPECT_TRUE(c.model.micMuteRegions().empty());
             // The 0.04 s region never reaches the list, but the add still returns an id, selects
             // it and records a step.
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::micMute, *c.added));
         }},
        {"under the playhead mutes the player", nullptr, addMic(0, 5), nullptr, 1, true, 0, true},
        {"a time that is not finite is refused", nullptr, addMic(kNaN, 5),
         [](Context& c) { EXPECT_FALSE(c.added); }, 0, false},
        {"moved and normalised", [=](Context& c) { micRegions(c, {{1, 2}, {20, 30}}); },
         [](Context& c) { c.model.updateMicMuteRegion(c.ids[0], 40, 70); },
         [](Context& c) {
             // Moved to 40 to 70, the region ends at the movie's duration and now sorts behind 20
             // to 30.
             EXPECT_EQ(recordSpans(c.model.micMuteRegions()), (Spans{{20, 30}, {40, c.model.duration()}}));
             // The second region was added last and is still selected; moving another one does not
             // select it.
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::micMute, c.ids[1])) << "unchanged";
         },
         0},
        {"moved onto the playhead", [=](Context& c) { micRegions(c, {{10, 12}}); },
         [](Context& c) { c.model.updateMicMuteRegion(c.ids[0], 0, 3); }, nullptr, 0, true, 0, true},
        {"moved to a time that is not finite", [=](Context& c) { micRegions(c, {{10, 12}}); },
         [](Context& c) { c.model.updateMicMuteRegion(c.ids[0], kInf, 3); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.micMuteRegions()), (Spans{{10, 12}})); }, 0, false},
        {"moving an unknown id", [=](Context& c) { micRegions(c, {{10, 12}}); },
         [](Context& c) { c.model.updateMicMuteRegion(QUuid::createUuid(), 1, 3); }, nullptr, 0, false},
        {"deleting an unknown id records nothing", [=](Context& c) { micRegions(c, {{10, 12}}); },
         [](Context& c) { c.model.deleteMicMuteRegion(QUuid::createUuid()); }, nullptr, 0, false},
        {"deleting", [=](Context& c) { micRegions(c, {{0, 12}, {20, 30}}); },
         [](Context& c) { c.model.deleteMicMuteRegion(c.ids[0]); },
         [](Context& c) { EXPECT_EQ(recordSpans(c.model.micMuteRegions()), (Spans{{20, 30}})); }, 1, true, 0, false},
        {"clearing an empty list records nothing", nullptr, [](Context& c) { c.model.clearMicMuteRegions(); }, nullptr,
         0, false},
        {"clearing", [=](Context& c) { micRegions(c, {{0, 12}}); }, [](Context& c) { c.model.clearMicMuteRegions(); },
         [](Context& c) { EXPECT_TRUE(c.model.micMuteRegions().empty()); }, 1, true, 0, false},
        {"system audio has its own list",
         [](Context& c) { c.model.setHasSeparateAudioTracks(true); },
         [](Context& c) { c.added = c.model.addSystemAudioMuteRegion(0, 5); },
         [](Context& c) {
             EXPECT_EQ(recordSpans(c.model.systemAudioMuteRegions()), (Spans{{0, 5}}));
             EXPECT_TRUE(c.model.micMuteRegions().empty());
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::systemAudioMute, *c.added));
         },
         1, true, 0, false},
        {"webcam-hidden regions leave the sound alone", nullptr,
         [](Context& c) { c.added = c.model.addWebcamHiddenRegion(0, 5); },
         [](Context& c) {
             EXPECT_EQ(recordSpans(c.model.webcamHiddenRegions()), (Spans{{0, 5}}));
             EXPECT_EQ(c.model.selectedRegionId(), ref(RegionKind::webcamHidden, *c.added));
             // An edit inside the checks, possible because the counters were compared before.
             // Nothing of 70 to 80 lies inside the movie, so the region disappears.
             c.model.updateWebcamHiddenRegion(*c.added, 70, 80);
             EXPECT_TRUE(c.model.webcamHiddenRegions().empty()) << "moved out of the movie";
         },
         1, true, 0, false},
    });
}

TEST_F(VideoEditsTest, MutedTimesIncludeTheStartAndExcludeTheEnd) {
    auto model = makeModel();
    // Needed for the checks below: without separate tracks system audio is reported muted
    // everywhere, and the time 20 could not come out as audible.
    model->setHasSeparateAudioTracks(true);
    model->addSystemAudioMuteRegion(10, 20);
    model->addMicMuteRegion(20, 30);
    EXPECT_TRUE(model->isSystemAudioMuted(10));
    EXPECT_FALSE(model->isSystemAudioMuted(20));
    EXPECT_TRUE(model->isMicMuted(20));
    EXPECT_FALSE(model->isMicMuted(30));
    EXPECT_FALSE(model->isMicMuted(kNaN));
    model->setSystemAudioTrackEnabled(false, true);
    // The time 50 lies outside the region from 10 to 20, so here the disabled track alone makes it
    // muted.
    EXPECT_TRUE(model->isSystemAudioMuted(50));
}

TEST_F(VideoEditsTest, TheWebcamOverlayIsShownOrHiddenOnlyWithAWebcamMovie) {
    const QString webcam = QStringLiteral("/tmp/Demo.webcam.mp4");
    run(
        {
            {"hiding without a layout stores the default one hidden", nullptr,
             [](Context& c) { c.model.setWebcamVisible(false, true); },
             [](Context& c) {
                 // No stored layout means the overlay shows in its default place. Hiding it
                 // therefore has to store that default with the visible flag cleared, while
                 // showing it again has nothing to store.
                 WebcamLayout expected = WebcamLayout::defaultLayout();
                 expected.visible = false;
                 EXPECT_EQ(c.model.webcamLayout(), expected);
             }},
            {"showing without a layout: it shows already", nullptr,
             [](Context& c) { c.model.setWebcamVisible(true, true); },
             [](Context& c) { EXPECT_EQ(c.model.webcamLayout(), std::nullopt); }, 0, false},
            {"showing keeps every other field",
             [](Context& c) {
                 WebcamLayout layout;
                 layout.visible = false;
                 layout.anchor = WebcamAnchor::custom;
                 layout.x = 0.25;
                 c.model.setWebcamLayout(layout);
             },
             [](Context& c) { c.model.setWebcamVisible(true, false); },
             [](Context& c) {
                 EXPECT_TRUE(c.model.webcamLayout()->visible);
                 // The position set beforehand survives, so switching visibility changes the flag
                 // in the stored layout instead of replacing the layout. The false passed as
                 // second argument gives the row its 0 undo steps.
                 EXPECT_EQ(c.model.webcamLayout()->x, 0.25);
             },
             0},
        },
        Setup().withWebcam(webcam));
    run({{"no webcam movie", nullptr, [](Context& c) { c.model.setWebcamVisible(false, true); },
          [](Context& c) { EXPECT_EQ(c.model.webcamLayout(), std::nullopt); }, 0, false}});
}

TEST_F(VideoEditsTest, RangesCentredOnATimeStayInsideTheMovie) {
    auto sixty = makeModel(Setup().withDuration(60));
    // The playhead is the centre used when the given time is not finite: 12 with a length of 5
    // gives 9.5 to 14.5.
    sixty->setPlayheadPosition(12);
    const struct {
        double time;
        double length;
        std::optional<TimeSpan> expected;
    } cases[] = {
        {30, 5, TimeSpan{27.5, 32.5}}, {1, 5, TimeSpan{0, 5}},         {59, 5, TimeSpan{55, 60}},
        {kInf, 5, TimeSpan{9.5, 14.5}}, {kNaN, 5, TimeSpan{9.5, 14.5}}, {30, 0.02, TimeSpan{29.95, 30.05}},
        {30, kNaN, TimeSpan{29.95, 30.05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto range = sixty->rangeCentered(c.time, c.length);
        ASSERT_TRUE(range);
        EXPECT_DOUBLE_EQ(range->start, c.expected->start);
        EXPECT_DOUBLE_EQ(range->end, c.expected->end);
    }
    // A movie shorter than the wanted length yields its whole range; one of just 0.1 s yields
    // none.
    EXPECT_EQ(makeModel(Setup().withDuration(3))->rangeCentered(2.9, 5), (TimeSpan{0, 3}));
    EXPECT_EQ(makeModel(Setup().withDuration(0.1))->rangeCentered(0.05, 5), std::nullopt);
}

// ----- Selection -----------------------------------------------------------------------------

TEST_F(VideoEditsTest, SelectingSwitchesToTheToolThatEditsTheSelection) {
    auto model = makeModel();
    AnnotationRegion highlight;
    highlight.kind = AnnotationKind::highlight;
    AnnotationRegion image;
    image.kind = AnnotationKind::image;
    model->setAnnotationRegions({highlight, image});
    // The tool follows the kind of the selected region; for an annotation that kind is looked up
    // by id, so one missing from the list falls back to the selection tool. Clearing the selection
    // leaves the tool as it was.
    const struct {
        const char* name;
        ToolKind before;
        std::optional<RegionRef> selection;
        ToolKind after;
    } cases[] = {
        {"a trim", ToolKind::arrow, RegionRef{RegionKind::trim, QUuid::createUuid()}, ToolKind::selection},
        {"a mute region", ToolKind::text, RegionRef{RegionKind::micMute, QUuid::createUuid()}, ToolKind::selection},
        {"a chapter", ToolKind::arrow, RegionRef{RegionKind::chapter, QUuid::createUuid()}, ToolKind::chapter},
        {"a highlight", ToolKind::arrow, RegionRef{RegionKind::annotation, highlight.id}, ToolKind::highlighter},
        {"an image", ToolKind::arrow, RegionRef{RegionKind::annotation, image.id}, ToolKind::selection},
        {"a deleted annotation", ToolKind::arrow, RegionRef{RegionKind::annotation, QUuid::createUuid()},
         ToolKind::selection},
        {"nothing keeps the chapter tool", ToolKind::chapter, std::nullopt, ToolKind::chapter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setCurrentTool(c.before);
        // Drops anything still pending, so the check below speaks for the selection alone.
        // Selecting is not an edit: it must neither arm the autosave nor add an undo step.
        model->cancelPendingAutosave();
        const std::size_t steps = model->undoStack().size();
        model->setSelectedRegionId(c.selection);
        EXPECT_EQ(model->currentTool(), c.after);
        EXPECT_EQ(model->selectedRegionId(), c.selection);
        EXPECT_FALSE(model->isAutosavePending());
        EXPECT_EQ(model->undoStack().size(), steps);
    }

    int toolWrites = 0;
    // The loop ended with the chapter tool active, so the signal here reports writes of the tool
    // and not differences: selecting a chapter twice gives two, although the tool stays the same.
    QObject::connect(model.get(), &VideoEditorVM::currentToolChanged, model.get(), [&] { ++toolWrites; });
    const RegionRef chapter{RegionKind::chapter, QUuid::createUuid()};
    model->setSelectedRegionId(chapter);
    model->setSelectedRegionId(chapter);
    EXPECT_EQ(toolWrites, 2) << "the same selection runs the switch again";
}

// ----- Values that are not finite ------------------------------------------------------------

TEST_F(VideoEditsTest, ValuesThatAreNotFiniteAreRefusedWhereTheyEnter) {
    auto model = makeModel();
    const VideoSnapshot before = model->makeSnapshot();
    int changes = 0;
    // Counts notifications, so a setter that stored the value and then restored it would show up
    // here even though the final state matched.
    QObject::connect(model.get(), &VideoEditorVM::changed, model.get(), [&] { ++changes; });
    model->setBackgroundPadding(kNaN);
    model->setBackgroundCornerRadius(kInf);
    model->setShadowIntensity(-kInf);
    model->setCursorTrailWindowSec(kNaN);
    model->setClickRippleRadiusPx(kInf);
    model->setCanvasAspectRatio(kNaN);
    // One bad component is enough to refuse the whole value; the finite parts of the rectangle,
    // and likewise of the colours and the gradient below, are not taken over either.
    model->setCropRect(QRectF(0, 0, kNaN, 1));
    model->setCursorTrailColorRGBA({kNaN, 0, 0, 1});
    model->setWallpaperGradient(GradientFill{{0, 0, 0, 1}, {1, 1, 1, 1}, kInf});
    WebcamLayout layout;
    layout.scale = kNaN;
    model->setWebcamLayout(layout);
    model->setTrimRegions({TrimRegion{QUuid::createUuid(), 1, kNaN}});
    // A list with a NaN speed is refused as a whole. This differs from setting the speed of one
    // region, where NaN becomes normal speed.
    model->setSpeedRegions({SpeedRegion{QUuid::createUuid(), 1, 2, kNaN}});
    AnnotationRegion annotation;
    annotation.fontSize = kInf;
    model->setAnnotationRegions({annotation});
    model->setChapterSegments({ChapterSegment{QUuid::createUuid(), 0, 5, std::nullopt, CodableColor{0, kNaN, 0, 1}, false}});
    model->setAnnotationToolLineWidth(kNaN);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model->makeSnapshot(), before);
    EXPECT_FALSE(model->isAutosavePending());
    EXPECT_EQ(model->annotationToolLineWidth(), 14);
    // These refusals are silent, unlike those of a split or a segment deletion.
    EXPECT_EQ(beeper.count, 0);
    // So every later save still succeeds.
    model->setShowShadow(true);
    EXPECT_TRUE(model->saveProject().has_value());
}

} // namespace
