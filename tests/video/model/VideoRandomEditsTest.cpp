/*
 * Drives the editor model through random edits from a fixed seed and checks its region lists and
 * its undo history as it goes. Each operation pairs a closure over the model with a kind that says
 * what the history must do when it runs. The test first runs undoable edits alone, unwinds them
 * and replays them, then mixes all the operations for 2000 steps, comparing snapshots taken before
 * and after each one. The draws share one generator, so adding, removing or reordering operations
 * changes the sequence that follows.
 */
#include "support/video/VideoModelFixture.h"

#include "documents/VeskVideoDocument.h"
#include "video/RegionLists.h"

#include <functional>
#include <random>

using namespace vesk;
using vesk::test::VideoModelTest;

namespace {

// The snapshot a project file describes, field for field.
VideoSnapshot snapshotOf(const VeskVideoDocument& d) {
    const CodableColor& c = d.backgroundColorRGBA;
    // An absent value stays absent; a present one is cut down to the int the snapshot holds.
    const auto narrow = [](std::optional<qint64> v) { return v ? std::optional<int>(int(*v)) : std::nullopt; };
    // The values are matched to the snapshot's fields by position, so this order must follow the
    // declaration there. Two neighbours of the same type, swapped, would still compile and show up
    // only as a mismatch after a save.
    return VideoSnapshot{
        d.trimRegions, d.speedRegions, d.annotationRegions, d.recordingSegments, d.chapterSegments.value_or(std::vector<ChapterSegment>{}),
        d.showChapterProgressBar, d.systemAudioTrackEnabled, d.systemAudioMuteRegions, d.micTrackEnabled,
        d.micMuteRegions, d.webcamHiddenRegions, d.showBackground, {c.r, c.g, c.b, c.a}, d.backgroundPadding,
        d.backgroundCornerRadius, d.showShadow, d.shadowIntensity, d.canvasAspectRatio, d.wallpaperGradient,
        d.cropRect, d.cropAspectLocked, d.motionBlurAmount, narrow(d.exportFps), narrow(d.exportResolutionHeight),
        d.webcamLayout, d.showCursorTrail, d.cursorTrailWindowSec, d.cursorTrailWidth, d.cursorTrailColorRGBA,
        d.showClickRipple, d.clickRippleDurationSec, d.clickRippleRadiusPx, d.clickRippleColorRGBA,
    };
}

// How an operation relates to the history.
enum class Kind {
    undoable, // records the state before it whenever it changes something
    drag,     // records nothing itself; the test pushes the drag's first state as a view does
    binding,  // a property write of a panel: no undo step
    // Undo and redo have no check of their own; the list and size checks at the end of each step
    // cover them.
    history,
    // The file is loaded again and compared with the live state.
    save,
};

// The closure holds references to the model and the fixture, so both must outlive it.
struct Operation {
    const char* name;
    Kind kind;
    std::function<void()> run;
};

class VideoRandomEditsTest : public VideoModelTest {
protected:
    // The fixed seed makes a failing step come up again under the same number in the same build.
    std::mt19937 random{30};

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    // Reaches below zero on purpose of range: callers hand the model times that lie outside the
    // recording.
    double time() { return uniform(-5, 65); }

    // An id of the list, or now and then one that names nothing.
    template <typename Record>
    QUuid pick(const std::vector<Record>& list) {
        // The empty test comes first because size() - 1 would wrap around for an empty list. A
        // fresh id then makes the operation address a region that does not exist.
        if (list.empty() || chance(0.1))
            return QUuid::createUuid();
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)].id;
    }

    std::vector<Operation> operations(VideoEditorVM& m) {
        // A local of this function, so the closures below capture it by copy; a reference would
        // dangle once the list is returned.
        const auto track = [this] { return chance(0.5) ? AudioTrack::systemAudio : AudioTrack::microphone; };
        const auto dragSpeed = [this, &m] {
            // Works on a copy of the list, as a drag in a view would: one region gets new times,
            // overlaps are resolved in favour of a list that knows which id moved, and the whole
            // list is set at once. With no region nothing happens.
            std::vector<SpeedRegion> list = m.speedRegions();
            if (list.empty())
                return;
            SpeedRegion& moved = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
            moved.startSec = time();
            moved.endSec = moved.startSec + uniform(-1, 10);
            m.setSpeedRegions(m.resolveSpeedOverlaps(list, moved.id));
        };
        // Lengths drawn from -1 to 10 come out negative about once in eleven times, so the add
        // operations also meet ranges that end before they start.
        return {
            {"add trim", Kind::undoable, [&, this] { double s = time(); m.addTrimRegion(s, s + uniform(-1, 10)); }},
            {"move trim", Kind::drag, [&, this] { double s = time(); m.updateTrimRegion(pick(m.trimRegions()), s, s + uniform(0, 5)); }},
            {"delete trim", Kind::undoable, [&, this] { m.deleteTrimRegion(pick(m.trimRegions())); }},
            {"add speed", Kind::undoable, [&, this] { double s = time(); m.addSpeedRegion(s, s + uniform(-1, 10), uniform(-1, 10)); }},
            {"move speed", Kind::drag, dragSpeed},
            {"delete speed", Kind::undoable, [&, this] { m.deleteSpeedRegion(pick(m.speedRegions())); }},
            {"split", Kind::undoable, [&, this] { m.splitRecording(uniform(-1, 61)); }},
            {"toggle segment", Kind::undoable, [&, this] { m.toggleRecordingSegment(pick(m.recordingSegments())); }},
            {"delete segment", Kind::undoable, [&, this] { m.deleteRecordingSegment(pick(m.recordingSegments())); }},
            {"switch system audio", Kind::undoable, [&, this] { m.setSystemAudioTrackEnabled(chance(0.5), true); }},
            {"switch microphone", Kind::undoable, [&, this] { m.setMicTrackEnabled(chance(0.5), true); }},
            {"add mute", Kind::undoable, [&m, this, track] { double s = time(); m.addMuteRegion(track(), s, s + uniform(-1, 10)); }},
            {"move mute", Kind::drag, [&m, this, track] {
                 // Drawn once and kept, so that the id is picked from the list of the same track
                 // that is then updated.
                 const AudioTrack t = track();
                 double s = time();
                 m.updateMuteRegion(t, pick(t == AudioTrack::systemAudio ? m.systemAudioMuteRegions() : m.micMuteRegions()), s, s + uniform(0, 5));
             }},
            {"delete mute", Kind::undoable, [&m, this, track] {
                 const AudioTrack t = track();
                 m.deleteMuteRegion(t, pick(t == AudioTrack::systemAudio ? m.systemAudioMuteRegions() : m.micMuteRegions()));
             }},
            {"clear mutes", Kind::undoable, [&m, this, track] { if (chance(0.3)) m.clearMuteRegions(track()); }},
            {"hide webcam", Kind::undoable, [&, this] { double s = time(); m.addWebcamHiddenRegion(s, s + uniform(-1, 10)); }},
            {"move hidden", Kind::drag, [&, this] { double s = time(); m.updateWebcamHiddenRegion(pick(m.webcamHiddenRegions()), s, s + uniform(0, 5)); }},
            {"delete hidden", Kind::undoable, [&, this] { m.deleteWebcamHiddenRegion(pick(m.webcamHiddenRegions())); }},
            {"clear hidden", Kind::undoable, [&, this] { if (chance(0.3)) m.clearWebcamHiddenRegions(); }},
            {"webcam visible", Kind::undoable, [&, this] { m.setWebcamVisible(chance(0.5), true); }},
            {"background", Kind::binding, [&, this] {
                 m.setBackgroundColor(QColor::fromRgbF(float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1))));
                 m.switchBackground(chance(0.5));
             }},
            {"gradient", Kind::binding, [&, this] {
                 if (chance(0.3))
                     m.setWallpaperGradient(std::nullopt);
                 else
                     m.setWallpaperGradient(GradientFill{{uniform(0, 1), 0.5, 0.25, 1}, {0, uniform(0, 1), 1, 0.5}, uniform(-3, 3)});
             }},
            {"export settings", Kind::binding, [&, this] {
                 // These writes add no undo step, but they are part of the snapshot, so the
                 // comparison after a save covers them.
                 m.setExportFps(chance(0.5) ? std::optional<int>(24) : std::nullopt);
                 m.setCropRect(chance(0.5) ? std::optional<QRectF>(QRectF(uniform(0, 0.5), 0.1, 0.3, 0.4)) : std::nullopt);
             }},
            {"undo", Kind::history, [&] { m.undo(); }},
            {"redo", Kind::history, [&] { m.redo(); }},
            {"save", Kind::save, [&] { ASSERT_TRUE(m.saveProject().has_value()); }},
        };
    }

    // A list in normal form must come back unchanged when normalised again, which checks the rules
    // without restating them here.
    static void expectListsNormalised(const VideoEditorVM& m) {
        const double d = m.duration();
        EXPECT_EQ(m.speedRegions(), normalizedSpeedRegions(m.speedRegions(), d));
        EXPECT_EQ(m.systemAudioMuteRegions(), normalizedDisabledRegions(m.systemAudioMuteRegions(), d));
        EXPECT_EQ(m.micMuteRegions(), normalizedDisabledRegions(m.micMuteRegions(), d));
        EXPECT_EQ(m.webcamHiddenRegions(), normalizedDisabledRegions(m.webcamHiddenRegions(), d));
    }
};

TEST_F(VideoRandomEditsTest, TwoThousandOperationsKeepTheListsAndTheHistorySound) {
    auto model = makeModel(Setup().withWebcam(QStringLiteral("/tmp/Demo.webcam.mp4")));
    model->setHasSeparateAudioTracks(true);
    const std::vector<Operation> all = operations(*model);
    // Points into the list above, which is const and so cannot move its elements.
    std::vector<const Operation*> edits;
    for (const Operation& op : all)
        if (op.kind == Kind::undoable)
            edits.push_back(&op);

    // Fewer edits than the history holds: undoing them all returns to the opening.
    const VideoSnapshot opening = model->makeSnapshot();
    for (int i = 0; i < 45; ++i)
        edits[std::uniform_int_distribution<std::size_t>(0, edits.size() - 1)(random)]->run();
    const VideoSnapshot edited = model->makeSnapshot();
    // Runs until the stack is empty and not 45 times, as an edit that changed nothing need not
    // have left a step.
    while (!model->undoStack().empty())
        model->undo();
    EXPECT_EQ(model->makeSnapshot(), opening);
    // No edit comes between the two loops, so the undone states must all still be there to redo.
    while (!model->redoStack().empty())
        model->redo();
    EXPECT_EQ(model->makeSnapshot(), edited);

    // A failed ASSERT inside an operation leaves only that closure, so the loop has to look for
    // the failure itself to stop.
    for (int step = 0; step < 2000 && !HasFatalFailure(); ++step) {
        const Operation& op = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random)];
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << op.name);
        const VideoSnapshot before = model->makeSnapshot();
        const std::size_t undoDepth = model->undoStack().size();
        op.run();
        const VideoSnapshot after = model->makeSnapshot();
        switch (op.kind) {
        case Kind::undoable:
            // Looks at the newest entry and not at the depth, which cannot keep growing once the
            // history is full.
            if (!(after == before)) {
                EXPECT_TRUE(!model->undoStack().empty() && model->undoStack().back() == before) << "change without its step";
            }
            break;
        case Kind::drag:
            EXPECT_EQ(model->undoStack().size(), undoDepth);
            // Stores the state from before the drag, so a later undo returns to it; a drag that
            // changed nothing adds no empty step.
            if (!(after == before))
                model->pushUndo(before);
            break;
        case Kind::binding:
            EXPECT_EQ(model->undoStack().size(), undoDepth);
            break;
        case Kind::history:
            break;
        case Kind::save: {
            auto stored = VeskVideoDocument::load(projectPath());
            ASSERT_TRUE(stored);
            EXPECT_EQ(snapshotOf(*stored), after);
            EXPECT_FALSE(model->hasUnsavedEdits());
            break;
        }
        }
        expectListsNormalised(*model);
        // Undo and redo share one limit: a step moved from one stack to the other leaves the sum
        // as it was.
        EXPECT_LE(model->undoStack().size() + model->redoStack().size(), VideoEditorVM::kMaxUndoSteps);
    }
}

} // namespace
