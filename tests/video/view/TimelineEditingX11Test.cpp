// The timeline editor on screen: its viewport, where spans land, scrubbing, dragging
// region and chapter spans, recording segments and track rows.
#include "TimelineWindow.h"

#include "video/view/timeline/ChapterSpanView.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/TrackSpans.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>

#include <cmath>

namespace vesk::test {
namespace {

using TimelineView = TimelineTest;

// Drives the zoom control in the gutter through real pointer input: minus at x 9, the label at x
// 30, plus at x 51. Zoom is multiplicative, so a step up multiplies by 1.35 and a step down
// divides by it, with the result held to 1 ... 24.
TEST_F(TimelineView, TheZoomControlStepsWithinItsRangeAndResets) {
    input.click(at(9, 12)); // minus at zoom 1: nothing below 1
    // A click that should change nothing gives no state to wait for, so the input is synced and
    // the view settled before the unchanged zoom is read.
    input.sync();
    settle();
    EXPECT_DOUBLE_EQ(timeline->zoomScale(), 1);
    const double steps[] = {1.35, 1.35 * 1.35, 1.35 * 1.35 * 1.35};
    for (double expected : steps) {
        input.click(at(51, 12));
        ASSERT_TRUE(waitUntil([&] { return std::abs(timeline->zoomScale() - expected) < 1e-9; }))
            << timeline->zoomScale();
    }
    // From 1.35 cubed (about 2.46) eight more steps already pass 24. Twenty therefore also cover
    // steps taken at the limit, which must leave the zoom at exactly 24.
    for (int i = 0; i < 20; ++i)
        timeline->zoomIn();
    EXPECT_DOUBLE_EQ(timeline->zoomScale(), 24);
    input.click(at(9, 12));
    ASSERT_TRUE(waitUntil([&] { return std::abs(timeline->zoomScale() - 24 / 1.35) < 1e-9; }));
    // Gives the reset a scroll to clear. At zoom 24 / 1.35 the content is far wider than the
    // track, so 300 is within range and is not clamped.
    timeline->setScrollX(300);
    // A single click on the label does nothing; a double click resets.
    input.click(at(30, 12));
    input.sync();
    settle();
    EXPECT_GT(timeline->zoomScale(), 1);
    input.doubleClick(at(30, 12));
    ASSERT_TRUE(waitUntil([&] { return timeline->zoomScale() == 1 && timeline->scrollX() == 0; }));
}

TEST_F(TimelineView, ScrollRangeAnchoredZoomWheelAndPinch) {
    timeline->setScrollX(500);
    EXPECT_DOUBLE_EQ(timeline->scrollX(), 80); // the pad alone at zoom 1
    timeline->setScrollX(0);
    timeline->setZoom(2, 470);
    // The anchor 470 is the middle of the 940 point track. It lies at 470 / 1020 of the content at
    // zoom 1; at zoom 2 the content is 1880 + 80 = 1960 wide, so that fraction lies at 903.14, and
    // taking off 470 leaves a scroll of 433.14.
    EXPECT_NEAR(timeline->scrollX(), 1960.0 * 470 / 1020 - 470, 1e-9);

    // A wheel with Alt or Ctrl turns the zoom about the pointer (the time under it hardly
    // moves): up zooms in by one notch, down out. X11 delivers the Alt wheel as a
    // sideways one, Ctrl's as it is; both must turn the same way.
    const double pointerX = 60 + 705;
    // The pointer's track position is 705, its x less the 60 point gutter. Adding the scroll gives
    // the content position, which is turned back into seconds.
    const auto timeUnder = [&] {
        return timelineTime(timeline->scrollX() + 705, model->duration(), timeline->contentWidth());
    };
    const double before = timeUnder();
    // One notch in logarithmic form, about 0.072, which is a zoom factor of about 1.075. Since the
    // zoom multiplies, notches simply add up as logarithms.
    const double notch = 40 * std::log(1.0018);
    input.moveTo(at(pointerX, rowY(RowKind::trim)));
    const struct {
        Qt::KeyboardModifier modifier;
        int clicks;
        // A running total since zoom 2, not the effect of the single event, so the rows depend on
        // their order: up, back, up, back, then one notch below the start.
        double notches; // from zoom 2
    } wheels[] = {{Qt::AltModifier, 1, 1}, {Qt::AltModifier, -1, 0}, {Qt::ControlModifier, 1, 1},
                  {Qt::ControlModifier, -1, 0}, {Qt::AltModifier, -1, -1}};
    for (const auto& w : wheels) {
        const double was = timeline->zoomScale();
        input.holdModifiers(w.modifier);
        input.scroll(w.clicks);
        input.releaseModifiers(w.modifier);
        ASSERT_TRUE(waitUntil([&] { return timeline->zoomScale() != was; }))
            << w.modifier << " " << w.clicks;
        EXPECT_NEAR(std::log(timeline->zoomScale() / 2), w.notches * notch, 1e-9) << w.modifier << " " << w.clicks;
        // The anchor keeps a fraction of the content including its fixed 80 point pad, so the time
        // drifts a little as the zoom changes. One notch up from zoom 2 moves it by about 0.02 s
        // here, well within the 0.1 allowed.
        EXPECT_NEAR(timeUnder(), before, 0.1);
    }

    // A plain wheel scrolls the zoomed timeline sideways.
    const double scrolled = timeline->scrollX();
    input.scroll(-1);
    ASSERT_TRUE(waitUntil([&] { return timeline->scrollX() != scrolled; }));
    // The window counts the wheel events that the timeline lets through. While there is zoomed
    // content to scroll, the timeline must keep the event to itself.
    EXPECT_EQ(window->wheels, 0);
    // At zoom 1 it reaches the parent.
    timeline->resetZoom();
    input.scroll(-1);
    ASSERT_TRUE(waitUntil([&] { return window->wheels == 1; }));

    // Pinch (touchpad gestures do not exist on Xvfb: the event is sent).
    const QPointF local(60 + 470, 100);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local,
                              local, timeline->mapToGlobal(local), 0.5, QPointF(), 0);
    QApplication::sendEvent(timeline, &pinch);
    // The gesture value is added to 1 and multiplies the zoom: 1 * (1 + 0.5) = 1.5. Sending the
    // event runs the handler before returning, so no wait is needed.
    EXPECT_DOUBLE_EQ(timeline->zoomScale(), 1.5);
    QNativeGestureEvent shut(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local, local,
                             timeline->mapToGlobal(local), -0.9, QPointF(), 0);
    QApplication::sendEvent(timeline, &shut);
    // 1.5 * (1 - 0.9) would be 0.15, which is held at the lower limit of 1.
    EXPECT_DOUBLE_EQ(timeline->zoomScale(), 1);
}

// Zooming and scrolling must reposition the existing span objects, not build new ones. Comparing
// the lists of pointers checks both the identity of the spans and their order.
TEST_F(TimelineView, ZoomAndScrollOnlyMoveTheSpansTheyHave) {
    std::vector<TrimRegion> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(trim(i * 0.2, i * 0.2 + 0.1));
    model->setTrimRegions(many);
    model->setChapterSegments({chapter(0, 5), chapter(5, 10)});
    settle();
    const std::vector<SpanView*> trims = spans<SpanView>(RowKind::trim);
    const std::vector<ChapterSpanView*> chapters = spans<ChapterSpanView>(RowKind::chapters);
    ASSERT_EQ(trims.size(), 50u);
    const double x = trims[30]->frame().x();
    timeline->setZoom(4, 200);
    timeline->setScrollX(timeline->scrollX() + 37);
    settle();
    EXPECT_EQ(spans<SpanView>(RowKind::trim), trims);
    EXPECT_EQ(spans<ChapterSpanView>(RowKind::chapters), chapters);
    EXPECT_NE(trims[30]->frame().x(), x);
    // Span 30 starts at 30 * 0.2 = 6 s. A span's frame is relative to the visible track, so its
    // expected x is the content position of 6 s less the scroll.
    EXPECT_NEAR(trims[30]->frame().x(), timelineX(6, 10, timeline->contentWidth()) - timeline->scrollX(), 1e-9);
}

// Spans keep what they show of the model (titles, colours, labels, on or off) between
// rebuilds: after each change the timeline must draw what a timeline made afresh over the
// same model draws.
TEST_F(TimelineView, WhatSpansShowFollowsEveryModelChangeAsAFreshTimelineDraws) {
    // Parks the pointer outside the timeline, so that nothing drawn for a hovering pointer can
    // make it differ from the fresh views, which never receive one.
    input.moveTo(at(kWidth + 200, kHeight + 200));
    SpeedRegion fast;
    fast.startSec = 1;
    fast.endSec = 3;
    fast.speed = 2;
    model->setSpeedRegions({fast});
    model->setChapterSegments({chapter(0, 4), chapter(4, 10)});
    RecordingSegment one, two;
    one.endSec = 5;
    two.startSec = 5;
    two.endSec = 10;
    model->setRecordingSegments({one, two});
    timeline->setZoom(2, 0);
    settle();
    // Returns a copy of the chapter as the model holds it at the moment of the call. The changes
    // below look up their ids when they run, so an index always refers to the list left by the
    // changes before it.
    const auto chapterAt = [&](std::size_t i) { return model->chapterSegments().at(i); };
    const auto withChapter = [&](std::size_t i, const std::function<void(ChapterSegment&)>& edit) {
        std::vector<ChapterSegment> list = model->chapterSegments();
        edit(list.at(i));
        model->setChapterSegments(std::move(list));
    };
    // The changes run in this order over one model and add up, so the timeline being tested
    // carries its spans through the whole sequence. Inserting or moving an entry changes what the
    // later ones start from.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"rename", [&] { model->renameChapter(chapterAt(0).id, QStringLiteral("Intro")); }},
        {"recolour", [&] { withChapter(1, [](ChapterSegment& c) { c.colorRGBA = CodableColor{0.9, 0.2, 0.1, 1}; }); }},
        {"skip", [&] { withChapter(1, [](ChapterSegment& c) { c.isSkipped = true; }); }},
        // Every later default title is numbered anew.
        {"split", [&] { model->splitChapter(2.0, false); }},
        {"segment off", [&] { model->toggleRecordingSegment(model->recordingSegments().at(1).id); }},
        {"segment title", [&] {
             std::vector<RecordingSegment> list = model->recordingSegments();
             list.at(0).title = QStringLiteral("Take one");
             model->setRecordingSegments(std::move(list));
         }},
        {"speed label", [&] {
             std::vector<SpeedRegion> list = model->speedRegions();
             list.at(0).speed = 0.5;
             model->setSpeedRegions(std::move(list));
         }},
        {"select", [&] { model->setSelectedRegionId(RegionRef{RegionKind::chapter, chapterAt(1).id}); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        settle();
        // Owns the fresh timeline and destroys it at the end of the pass. It is never shown:
        // grabbing a widget renders it without a window on screen.
        QWidget other;
        auto* fresh = new TimelineEditorView(*model, &other);
        fresh->setGeometry(0, 0, kWidth, kHeight);
        fresh->setZoom(2, 0);
        // Compares whole images pixel by pixel, so size, zoom and scroll must agree on both sides.
        // A difference then means that a kept span shows something stale.
        EXPECT_EQ(timeline->grab().toImage(), fresh->grab().toImage()) << name;
    }
    // Scrolled by whole pixels the rows move their pictures along and paint what comes
    // into view; by a fraction of one they paint afresh.
    for (const double by : {40.0, 40.0, -13.0, 0.37, 120.0}) {
        // The offsets add up: 40, 80, 67, 67.37 and 187.37. The last move is thus a whole number
        // of pixels that starts from a fractional position.
        timeline->setScrollX(timeline->scrollX() + by);
        settle();
        QWidget other;
        auto* fresh = new TimelineEditorView(*model, &other);
        fresh->setGeometry(0, 0, kWidth, kHeight);
        fresh->setZoom(2, 0);
        // The scroll is set after the zoom because the zoom decides its range: at zoom 1 anything
        // above 80 would be cut to 80.
        fresh->setScrollX(timeline->scrollX());
        EXPECT_EQ(timeline->grab().toImage(), fresh->grab().toImage()) << "scrolled by " << by;
    }
}

TEST_F(TimelineView, SpansLandWhereTheirTimesAreOnScreen) {
    model->setTrimRegions({trim(2, 3)});
    model->setSpeedRegions({SpeedRegion{QUuid::createUuid(), 5, 5.001, 2}});
    // The model keeps chapters longer than 0.05 s; this one is 5.6 points long.
    model->setChapterSegments({chapter(0, 0.06), chapter(0.06, 10)});
    settle();
    SpanView* t = spans<SpanView>(RowKind::trim).at(0);
    // At zoom 1 a 10 s movie has 94 points to the second, so 2 ... 3 s starts at 2 * 94 = 188 and
    // is 94 wide. The x is relative to the track, without the 60 point gutter.
    EXPECT_EQ(t->frame(), QRectF(188, 2, 94, 24));
    // 0.001 s would be only 0.094 points wide, so the minimum width of 6 applies. The chapter
    // below, at 5.64 points, is raised to a minimum of 8 in the same way.
    EXPECT_DOUBLE_EQ(spans<SpanView>(RowKind::speed).at(0)->frame().width(), 6);
    EXPECT_EQ(spans<SpanView>(RowKind::speed).at(0)->labelText(), QStringLiteral("2.0x"));
    ChapterSpanView* first = spans<ChapterSpanView>(RowKind::chapters).at(0);
    EXPECT_EQ(first->frame(), QRectF(0, 1, 8, 26));
    // The trim's red sits over 248 ... 342 of the timeline, and the row's grey around it.
    const double y = rowY(RowKind::trim);
    EXPECT_TRUE(waitUntil([&] {
        // Track position 235 is 2.5 s, the middle of the trim, and 150 is about 1.6 s, ahead of
        // it. Position 290, checked afterwards, is just past its end at 282.
        const QRgb inside = screenAt(60 + 235, y);
        return qRed(inside) > qGreen(inside) + 40 && nearColour(screenAt(60 + 150, y), QColor(36, 36, 36), 6);
    }));
    EXPECT_FALSE(qRed(screenAt(60 + 290, y)) > qGreen(screenAt(60 + 290, y)) + 40);
}

TEST_F(TimelineView, TheTrackBaseCoversTheTrackBehindEveryRange) {
    model->setHasAudioTrack(true);
    model->setHasSeparateAudioTracks(true);
    settle();
    // With no muted ranges the row holds one span, the base that stands for the track itself.
    ASSERT_EQ(container(RowKind::mic).spans().size(), 1u);
    timeline->setZoom(2, 0);
    timeline->setScrollX(120);
    settle();
    auto* base = dynamic_cast<TrackBaseSpanView*>(container(RowKind::mic).spans().front().get());
    ASSERT_NE(base, nullptr);
    // The base starts at time 0, so a scroll of 120 puts its left edge at -120. Its width is the
    // zoomed track, 2 * 940, without the scroll pad.
    EXPECT_EQ(base->frame(), QRectF(-120, 2, 2 * 940, 24));
    model->addMicMuteRegion(1, 2);
    model->addMicMuteRegion(4, 5);
    settle();
    ASSERT_EQ(container(RowKind::mic).spans().size(), 3u);
    // Adding ranges must keep the same base object at the front of the list, ahead of the ranges
    // that lie over it.
    EXPECT_EQ(container(RowKind::mic).spans().front().get(), base);
    // Switching the track off brings a new base in the off state; the ranges stay.
    model->setMicTrackEnabled(false, true);
    settle();
    // Fetched again because the switch replaces the base; the earlier pointer must not be used
    // from here on.
    auto* off = dynamic_cast<TrackBaseSpanView*>(container(RowKind::mic).spans().front().get());
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->label(), QStringLiteral("Mic Off"));
    EXPECT_EQ(container(RowKind::mic).spans().size(), 3u);
}

// The playhead is two pixels wide around its time's position: 5 s lies at 60 + 470 = 530, so it
// fills columns 529 and 530. The colour checks look at both columns and at their neighbours on
// either side.
TEST_F(TimelineView, ThePlayheadIsAWhiteLineThatHidesOutOfViewAndTakesNoClick) {
    model->seek(5);
    const double x = xOf(5);
    ASSERT_TRUE(waitUntil([&] {
        return nearColour(screenAt(x - 1, 150), Qt::white, 3) && nearColour(screenAt(x, 150), Qt::white, 3) &&
               !nearColour(screenAt(x + 1, 150), Qt::white, 30) && !nearColour(screenAt(x - 2, 150), Qt::white, 30);
    }));
    EXPECT_EQ(timeline->playheadView()->geometry(), QRect(529, 0, 2, kHeight));
    // A press on the line acts on what lies under it: the empty trim row seeks.
    input.click(at(x, rowY(RowKind::trim)));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 5) < 0.02; }));
    // Anchored at the left edge, the scroll stays 0 while 5 s moves to 5 * 376 = 1880, beyond the
    // 940 visible points. The scroll set next brings it back to 100 points from the track's start.
    timeline->setZoom(4, 0);
    EXPECT_FALSE(timeline->playheadView()->isVisible());
    timeline->setScrollX(timelineX(5, 10, timeline->contentWidth()) - 100);
    EXPECT_TRUE(timeline->playheadView()->isVisible());
}

TEST_F(TimelineView, PressesOnEmptySpaceScrub) {
    model->setTrimRegions({trim(2, 3)});
    settle();
    const RegionRef selected{RegionKind::trim, model->trimRegions().front().id};
    // The speed row has no spans here, so a press on it reaches empty track.
    const double y = rowY(RowKind::speed);
    model->seek(4);
    model->setSelectedRegionId(selected);
    // The gutter only clears the selection.
    input.click(at(30, y));
    ASSERT_TRUE(waitUntil([&] { return !model->selectedRegionId(); }));
    EXPECT_DOUBLE_EQ(model->playheadPosition(), 4);
    // The track's first point is the scroll offset's time.
    timeline->setZoom(2, 0);
    // At zoom 2 a second is 188 points wide, so the track's left edge now shows 1 s, which is what
    // a click at x 60 must seek to.
    timeline->setScrollX(188);
    input.click(at(60, y));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 1) < 1e-9; }));
    // A drag along the ruler past the right end seeks to scroll + track width.
    input.drag(at(500, 12), at(kWidth + 30, 12));
    // The pointer ends 30 points outside the view, but its position is held to the track's end at
    // 940. With the scroll that gives (188 + 940) / 1880 of 10 s, which is 6 s.
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - (188 + 940) / 1880.0 * 10) < 1e-9; }));
    // The ruler scrubs as well; a row's empty track clears the selection and seeks.
    timeline->resetZoom();
    // Selects the trim again so that the later click on the empty annotations row has a selection
    // to clear.
    model->setSelectedRegionId(selected);
    input.click(at(60 + 470, 12));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 5) < 1e-9; }));
    input.click(at(60 + 94, rowY(RowKind::annotations)));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 1) < 1e-9; }));
    EXPECT_FALSE(model->selectedRegionId());
}

// Starts each test with a single trim of 2 ... 3 s, which covers x 248 ... 342 in the view at zoom
// 1. The literal pointer positions in the tests rely on this.
class TrimDrag : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        model->setTrimRegions({trim(2, 3)});
        settle();
        id = model->trimRegions().front().id;
    }
    // Returns a copy, so a value taken before a drag can be compared with the model afterwards. It
    // reads the front of the list and needs at least one trim to exist.
    TrimRegion current() const { return model->trimRegions().front(); }
    // Drags from timeline x `from` to `to` on the trim row and waits for the commit.
    void dragOnRow(double from, double to, Qt::KeyboardModifiers modifiers = {}) {
        // The wait ends when the undo count or the region changes, so the helper suits only drags
        // that must change something; one with no effect would time out. A failed assertion leaves
        // this helper but not the test that called it.
        const std::size_t steps = undoSteps();
        const TrimRegion before = current();
        input.drag(at(from, rowY(RowKind::trim)), at(to, rowY(RowKind::trim)), modifiers);
        ASSERT_TRUE(waitUntil([&] { return undoSteps() != steps || !(current() == before); }));
        settle();
    }
    QUuid id;
};

// The edge moves by the distance the pointer travels, so pressing 3 points inside the end does not
// shift the result. Without Shift the edge is rounded to the 0.25 s grid.
TEST_F(TrimDrag, TheRightGripLandsOnTheGridWithOneUndoStep) {
    const std::size_t steps = undoSteps();
    // Half a second to the right from inside the right grip (x 336 ... 342).
    dragOnRow(339, 339 + 0.5 * pointsPerSecond());
    EXPECT_DOUBLE_EQ(current().startSec, 2);
    EXPECT_DOUBLE_EQ(current().endSec, 3.5);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::trim, id}));
    model->undo();
    EXPECT_DOUBLE_EQ(current().endSec, 3);
    // With Shift the edge follows the pointer exactly.
    dragOnRow(339, 369, Qt::ShiftModifier);
    // 30 points are about 0.319 s, giving 3.319; on the grid it would have been 3.25.
    EXPECT_NEAR(current().endSec, 3 + 30 / pointsPerSecond(), 1e-9);
}

TEST_F(TrimDrag, EdgesStopShortOfEachOtherAndAtTheMovie) {
    dragOnRow(251, 600); // the left grip far right
    // The pointer travels 349 points, about 3.7 s, far beyond the right edge. The edge stops 0.1 s
    // before it at 2.9, which is off the 0.25 s grid, so the limit takes precedence over the
    // snapping.
    EXPECT_NEAR(current().startSec, 2.9, 1e-12);
    EXPECT_DOUBLE_EQ(current().endSec, 3);
    // Restores 2 ... 3 s, so that x 251 lies on the left grip again for the second drag. The view
    // must settle first for its span to follow the undo.
    model->undo();
    settle();
    dragOnRow(251, 0);
    EXPECT_DOUBLE_EQ(current().startSec, 0);
}

TEST_F(TrimDrag, TheBodyMovesWithItsLengthAndIsPinnedAtBothEnds) {
    // Starts at 2.5 s, clear of both grips. The start would land at 3.1 and snaps to 3, and the
    // end follows at the unchanged length of 1 s.
    dragOnRow(295, 295 + 1.1 * pointsPerSecond());
    EXPECT_DOUBLE_EQ(current().startSec, 3);
    EXPECT_DOUBLE_EQ(current().endSec, 4);
    // Each drag begins at the middle of the region as the previous one left it. This one would put
    // the start at about -0.49 s and is pinned at 0; the next would reach about 9.45 s and is
    // pinned at 9, so that the end stays at 10.
    dragOnRow(60 + 3.5 * pointsPerSecond(), 61);
    EXPECT_DOUBLE_EQ(current().startSec, 0);
    EXPECT_DOUBLE_EQ(current().endSec, 1);
    dragOnRow(60 + 0.5 * pointsPerSecond(), kWidth - 5);
    EXPECT_DOUBLE_EQ(current().startSec, 9);
    EXPECT_DOUBLE_EQ(current().endSec, 10);
}

TEST_F(TrimDrag, AStillClickSelectsSeeksAndAddsNoStep) {
    const std::size_t steps = undoSteps();
    input.click(at(295, rowY(RowKind::trim)));
    ASSERT_TRUE(waitUntil([&] { return model->selectedRegionId() == RegionRef{RegionKind::trim, id}; }));
    // The click is 235 points into the track, which is 2.5 s: it seeks to the time under the
    // pointer, not to the region's start.
    EXPECT_NEAR(model->playheadPosition(), 235 / pointsPerSecond(), 1e-9);
    settle();
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_DOUBLE_EQ(current().startSec, 2);
}

// During a drag the span shows the new range while the model still holds the old one. Deleting the
// region at that point must record only the deletion, and undoing it must bring back 2 ... 3 s
// rather than the range that was being dragged.
TEST_F(TrimDrag, ARegionDeletedWhileHeldLeavesUndoAndRedoInStep) {
    const std::size_t steps = undoSteps();
    input.moveTo(at(295, rowY(RowKind::trim)));
    input.press();
    input.moveTo(at(295 + 2 * pointsPerSecond(), rowY(RowKind::trim)));
    input.sync();
    ASSERT_TRUE(waitUntil([&] {
        SpanView* span = spans<SpanView>(RowKind::trim).at(0);
        // The drag must have visibly reached 4 s before the region is deleted; otherwise the
        // deletion could come ahead of the motion and no drag would be under way.
        return span->dragMode() && span->startSec() == 4;
    }));
    // The editor's Delete key while the button is held.
    model->deleteSelectedRegion();
    EXPECT_TRUE(model->trimRegions().empty());
    input.release();
    input.sync();
    settle();
    // Lets any work still queued by the release run, so that a late commit would show up in the
    // undo count below.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(undoSteps(), steps + 1);
    model->undo();
    ASSERT_EQ(model->trimRegions().size(), 1u);
    EXPECT_DOUBLE_EQ(current().startSec, 2);
    EXPECT_DOUBLE_EQ(current().endSec, 3);
    EXPECT_TRUE(model->undoStack().size() == steps);
    model->redo();
    EXPECT_TRUE(model->trimRegions().empty());
    EXPECT_TRUE(model->redoStack().empty());
}

TEST_F(TimelineView, EndDragCommitsAsTheReleaseWouldAndTheReleaseThenDoesNothing) {
    model->setTrimRegions({trim(2, 3)});
    settle();
    const std::size_t steps = undoSteps();
    input.moveTo(at(295, rowY(RowKind::trim)));
    input.press();
    input.moveTo(at(295 + pointsPerSecond(), rowY(RowKind::trim)));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return spans<SpanView>(RowKind::trim).at(0)->startSec() == 3; }));
    // Commits at once while the button is still down, so the model can be read without waiting.
    timeline->endDrag();
    EXPECT_DOUBLE_EQ(model->trimRegions().front().startSec, 3);
    EXPECT_EQ(undoSteps(), steps + 1);
    model->undo();
    // The button is still held, and the undo has put the region back at 2 s. Neither this motion
    // nor the release may pick up the finished drag and write again.
    input.moveTo(at(295 + 3 * pointsPerSecond(), rowY(RowKind::trim)));
    input.release();
    input.sync();
    settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_DOUBLE_EQ(model->trimRegions().front().startSec, 2);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(TimelineView, SpeedAndAnnotationDragsWriteTheirLists) {
    model->setSpeedRegions({SpeedRegion{QUuid::createUuid(), 1, 3, 2}, SpeedRegion{QUuid::createUuid(), 4, 6, 0.5}});
    AnnotationRegion note;
    note.kind = AnnotationKind::text;
    note.startSec = 1;
    note.endSec = 2;
    model->setAnnotationRegions({note});
    settle();
    // Kept so that the result can be tied to the region that was dragged, and not merely to
    // whichever region comes first in the list.
    const QUuid moved = model->speedRegions().front().id;
    // The first speed region moved 2 s right overlaps the second, which gives way.
    input.drag(at(60 + 2 * pointsPerSecond(), rowY(RowKind::speed)),
               at(60 + 4 * pointsPerSecond(), rowY(RowKind::speed)));
    ASSERT_TRUE(waitUntil([&] { return model->speedRegions().front().startSec == 3; }));
    ASSERT_EQ(model->speedRegions().size(), 2u);
    EXPECT_EQ(model->speedRegions()[0].id, moved);
    // The dragged region goes from 1 ... 3 to 3 ... 5 s. The other one, at 4 ... 6, loses the
    // covered part and keeps 5 ... 6.
    EXPECT_DOUBLE_EQ(model->speedRegions()[0].endSec, 5);
    EXPECT_DOUBLE_EQ(model->speedRegions()[1].startSec, 5);
    EXPECT_DOUBLE_EQ(model->speedRegions()[1].endSec, 6);

    input.drag(at(60 + 1.5 * pointsPerSecond(), rowY(RowKind::annotations)),
               at(60 + 3.5 * pointsPerSecond(), rowY(RowKind::annotations)));
    ASSERT_TRUE(waitUntil([&] { return model->annotationRegions().front().startSec == 3; }));
    EXPECT_DOUBLE_EQ(model->annotationRegions().front().endSec, 4);
}

// Two chapters that meet at 4 s and together fill the movie, so the only boundary that can move is
// the one they share.
class ChapterSpans : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        model->setChapterSegments({chapter(0, 4), chapter(4, 10)});
        settle();
        a = model->chapterSegments()[0].id;
        b = model->chapterSegments()[1].id;
    }
    // Throws when the id is missing, since there is no chapter to refer to. The reference is meant
    // to be read at once: replacing the chapter list can invalidate it.
    const ChapterSegment& find(const QUuid& id) const {
        for (const ChapterSegment& c : model->chapterSegments())
            if (c.id == id)
                return c;
        throw std::logic_error("no chapter");
    }
    QUuid a, b;
};

// One boundary belongs to two chapters. While the button is held both spans follow the pointer and
// the model stays as it was; the release then writes the end of one and the start of the other as
// a single undo step.
TEST_F(ChapterSpans, ASharedBoundaryMovesBothSpansLiveAndWritesOnce) {
    const std::size_t steps = undoSteps();
    const double y = rowY(RowKind::chapters);
    const double grip = 60 + 4 * pointsPerSecond() - 3; // the right grip of the first chapter
    input.moveTo(at(grip, y));
    input.press();
    input.moveTo(at(grip + 0.5 * pointsPerSecond(), y));
    input.sync();
    ChapterSpanView* second = spans<ChapterSpanView>(RowKind::chapters).at(1);
    ASSERT_TRUE(waitUntil([&] { return second->startSec() == 4.5; }));
    EXPECT_NEAR(second->frame().x(), 4.5 * pointsPerSecond(), 1e-9);
    EXPECT_DOUBLE_EQ(find(b).startSec, 4); // the model waits for the release
    input.release();
    ASSERT_TRUE(waitUntil([&] { return find(a).endSec == 4.5; }));
    EXPECT_DOUBLE_EQ(find(b).startSec, 4.5);
    EXPECT_EQ(undoSteps(), steps + 1);
    model->undo();
    EXPECT_DOUBLE_EQ(find(a).endSec, 4);
    settle();

    // Never past the neighbour's far end less 0.1 s.
    input.drag(at(grip, y), at(kWidth - 2, y));
    // The pointer asks for about 10.01 s, but the second chapter ends at 10 and must keep 0.1 s,
    // so the boundary stops at 9.9.
    ASSERT_TRUE(waitUntil([&] { return find(a).endSec == 9.9; }));
    // A still grip click moves nothing and records nothing.
    const std::size_t afterDrag = undoSteps();
    input.click(at(60 + 9.9 * pointsPerSecond() - 3, y));
    input.sync();
    settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(undoSteps(), afterDrag);
}

// The editor's delete-marker command while a boundary is held, from either side of it:
// the release commits nothing, and undo and redo walk the deletion alone.
TEST_F(ChapterSpans, AChapterDeletedWhileItsBoundaryIsHeldLeavesUndoAndRedoInStep) {
    const double y = rowY(RowKind::chapters);
    const double boundary = 60 + 4 * pointsPerSecond();
    for (const double grip : {boundary + 3, boundary - 3}) {
        SCOPED_TRACE(grip > boundary ? "the second chapter's left grip" : "the first chapter's right grip");
        // Both passes need the same two chapters, and the redo at the end of a pass leaves only
        // one.
        model->setChapterSegments({chapter(0, 4), chapter(4, 10)});
        settle();
        // Counted after the chapters are set, so that the comparisons below cover the deletion
        // alone.
        const std::size_t steps = undoSteps();
        const QUuid second = model->chapterSegments()[1].id;
        input.moveTo(at(grip, y));
        input.press();
        input.moveTo(at(grip + 0.5 * pointsPerSecond(), y));
        input.sync();
        // The selected chapter's span is brought to the front: found by its chapter.
        ASSERT_TRUE(waitUntil([&] {
            for (ChapterSpanView* span : spans<ChapterSpanView>(RowKind::chapters))
                if (span->chapterId() == second)
                    return span->startSec() == 4.5;
            return false;
        }));
        // Removing the second chapter's marker joins its time to the first, which then runs to 10
        // s. The boundary being dragged no longer exists when the button is released.
        ASSERT_TRUE(model->deleteChapterMarker(second));
        input.release();
        input.sync();
        settle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(model->chapterSegments().size(), 1u);
        EXPECT_DOUBLE_EQ(model->chapterSegments()[0].endSec, 10);
        EXPECT_EQ(undoSteps(), steps + 1);
        model->undo();
        ASSERT_EQ(model->chapterSegments().size(), 2u);
        EXPECT_DOUBLE_EQ(model->chapterSegments()[1].startSec, 4);
        EXPECT_EQ(undoSteps(), steps);
        model->redo();
        EXPECT_EQ(model->chapterSegments().size(), 1u);
        EXPECT_TRUE(model->redoStack().empty());
        settle();
    }
}

// A grip needs a neighbour on its side. The first chapter's left edge and the last one's right
// edge have none, and a lone chapter has no grip at all.
TEST_F(ChapterSpans, GripsExistOnlyWhereABoundaryCanMove) {
    const std::vector<ChapterSpanView*> list = spans<ChapterSpanView>(RowKind::chapters);
    EXPECT_FALSE(list[0]->handleVisible(HandleSide::left));
    EXPECT_TRUE(list[0]->handleVisible(HandleSide::right));
    EXPECT_TRUE(list[1]->handleVisible(HandleSide::left));
    EXPECT_FALSE(list[1]->handleVisible(HandleSide::right));
    // A grip whose bounds vanished beeps and starts nothing.
    list[0]->beginEdgeDrag(HandleSide::left, 3);
    EXPECT_EQ(viewBeeps.count(), 1);
    EXPECT_FALSE(list[0]->dragMode());
    model->setChapterSegments({chapter(0, 10)});
    settle();
    ChapterSpanView* lone = spans<ChapterSpanView>(RowKind::chapters).at(0);
    EXPECT_FALSE(lone->handleVisible(HandleSide::left));
    EXPECT_FALSE(lone->handleVisible(HandleSide::right));
}

// Unlike a trim, a chapter's body cannot be dragged to another time: the press selects the chapter
// and the motion moves the playhead. The range of 4 ... 10 s must come out unchanged.
TEST_F(ChapterSpans, ABodyDragScrubsAndKeepsTheChapterSelected) {
    const double y = rowY(RowKind::chapters);
    input.moveTo(at(60 + 5 * pointsPerSecond(), y));
    input.press();
    input.moveTo(at(60 + 7 * pointsPerSecond(), y));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 7) < 1e-9; }));
    EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::chapter, b}));
    input.moveTo(at(60 + 8 * pointsPerSecond(), y));
    input.release();
    // The position at the release counts as well, so the playhead ends at 8 s and not at the 7 s
    // seen before.
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 8) < 1e-9; }));
    EXPECT_DOUBLE_EQ(find(b).startSec, 4);
    EXPECT_DOUBLE_EQ(find(b).endSec, 10);
}

TEST_F(ChapterSpans, ASkippedChapterIsDrawnFainter) {
    model->setChapterSkipped(b, true);
    settle();
    const std::vector<ChapterSpanView*> list = spans<ChapterSpanView>(RowKind::chapters);
    EXPECT_NEAR(list[0]->backgroundColor().alphaF(), 0.6, 0.005);
    // Skipping multiplies the normal opacity of 0.6 by 0.42, which gives about 0.25.
    EXPECT_NEAR(list[1]->backgroundColor().alphaF(), 0.6 * 0.42, 0.005);
    EXPECT_EQ(list[1]->toolTip(), QStringLiteral("Chapter 2: Chapter 2  0:04-0:10"));
}

// Two recording segments that meet at 5 s, both enabled at the start. The id of the first is kept
// because the tests press on that one.
class SegmentSpans : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        RecordingSegment one, two;
        one.endSec = 5;
        two.startSec = 5;
        two.endSec = 10;
        model->setRecordingSegments({one, two});
        settle();
        first = one.id;
    }
    // An unknown id counts as disabled, so a true result also shows that the segment is still in
    // the model.
    bool enabled(const QUuid& id) const {
        for (const RecordingSegment& s : model->recordingSegments())
            if (s.id == id)
                return s.isEnabled;
        return false;
    }
    QUuid first;
};

// Tells a click from a scrub by how far the pointer has strayed during the press. A still click
// toggles the segment and also seeks to the time under it.
TEST_F(SegmentSpans, AStillClickTogglesAndAMovedPressScrubs) {
    const double y = rowY(RowKind::recording);
    input.click(at(60 + 2 * pointsPerSecond(), y));
    ASSERT_TRUE(waitUntil([&] { return !enabled(first); }));
    EXPECT_NEAR(model->playheadPosition(), 2, 1e-9);
    // The switched-off stretch is hatched red across every row.
    for (RowKind kind : RowKinds::allCases()) {
        const double rowCentre = rowY(kind);
        EXPECT_TRUE(waitUntil([&] {
            // Hatching leaves gaps between its stripes, so a single point could miss the red. Two
            // points at different offsets are read and the redder one decides.
            const QRgb p = screenAt(60 + 3 * pointsPerSecond(), rowCentre - 11);
            const QRgb q = screenAt(60 + 3 * pointsPerSecond() + 4, rowCentre + 4);
            return std::max(qRed(p) - qGreen(p), qRed(q) - qGreen(q)) > 20;
        })) << RowKinds::toRaw(kind).toStdString();
    }
    input.click(at(60 + 2 * pointsPerSecond(), y));
    ASSERT_TRUE(waitUntil([&] { return enabled(first); }));
    settle();

    // A press that moves 4 points scrubs, even back at its start, and toggles nothing.
    input.moveTo(at(60 + 1 * pointsPerSecond(), y));
    input.press();
    input.moveTo(at(60 + 1 * pointsPerSecond() + 5, y));
    input.sync();
    // The server may fold motions together: the far point must be seen before the return.
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - (1 + 5 / pointsPerSecond())) < 0.01; }));
    // Returns to the exact starting point. The distance at the release is then 0, so the press
    // counts as a scrub only if the earlier 5 point excursion is remembered.
    input.moveTo(at(60 + 1 * pointsPerSecond(), y));
    input.release();
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 1) < 1e-9; }));
    settle();
    EXPECT_TRUE(enabled(first));
}

TEST_F(SegmentSpans, TheOnlyEnabledSegmentStaysOnWithOneBeep) {
    const QUuid second = model->recordingSegments()[1].id;
    model->toggleRecordingSegment(second);
    settle();
    // Taken after the second segment is switched off, so only the beep from the refused click is
    // counted.
    const int beeps = beeper.count;
    input.click(at(60 + 2 * pointsPerSecond(), rowY(RowKind::recording)));
    ASSERT_TRUE(waitUntil([&] { return beeper.count == beeps + 1; }));
    EXPECT_TRUE(enabled(first));
    EXPECT_FALSE(model->selectedRegionId());
}

TEST_F(TimelineView, TrackRowsShowWhatTheMovieHas) {
    // One shared audio track: the mic row carries it as "Audio", the system row is empty.
    model->setHasAudioTrack(true);
    model->setHasSeparateAudioTracks(false);
    // No webcam movie: hidden ranges in the project show nothing.
    model->setWebcamHiddenRegions({TrackDisabledRegion{QUuid::createUuid(), 1, 2}});
    settle();
    EXPECT_EQ(timeline->row(RowKind::mic)->title(), QStringLiteral("Audio"));
    EXPECT_EQ(timeline->row(RowKind::systemAudio)->title(), QStringLiteral("Sys"));
    EXPECT_TRUE(container(RowKind::systemAudio).spans().empty());
    EXPECT_TRUE(container(RowKind::webcam).spans().empty());

    // A flat line without levels; bars over a tone.
    const double y = rowY(RowKind::mic);
    const double x = 60 + 300;
    ASSERT_TRUE(waitUntil([&] { return qRed(screenAt(x, y)) > 120; }));
    // The sample 5 points above the centre tells the two drawings apart: a flat line does not
    // reach it, while the bars of a level of 0.9 do.
    EXPECT_LT(qRed(screenAt(x, y - 5)), 120);
    media::AudioWaveform tone;
    tone.duration = 10;
    tone.samplesPerSecond = 40;
    // 10 s at 40 samples per second make 400 levels, enough to cover the whole movie.
    tone.levels.assign(400, 0.9f);
    model->setMicAudioWaveform(tone);
    EXPECT_TRUE(waitUntil([&] {
        const QRgb top = screenAt(x, y - 5);
        return qRed(top) > 150 && qRed(top) > qGreen(top) + 60;
    }));
}

TEST_F(TimelineView, ADamagedProjectShowsWithoutChangingIt) {
    // Three faulty ranges: one past the end of the 10 s movie, one reversed and one of no length.
    // The later checks read the first two by their index, so they must stay at the front.
    std::vector<TrimRegion> list{trim(12, 15), trim(5, 3), trim(4, 4)};
    TrimRegion twin = trim(6, 7);
    // The copy keeps the id and differs only in its start, so the start shows which of the two the
    // surviving span came from.
    TrimRegion copy = twin;
    copy.startSec = 8;
    list.push_back(twin);
    list.push_back(copy);
    for (int i = 0; i < 10000; ++i)
        list.push_back(trim(i * 0.001, i * 0.001 + 0.0005));
    model->setTrimRegions(list);
    RecordingSegment longTitle;
    longTitle.endSec = 10;
    longTitle.title = QString(10000, QLatin1Char('W'));
    model->setRecordingSegments({longTitle});
    settle();
    // One span per id, the first region's.
    EXPECT_EQ(spans<SpanView>(RowKind::trim).size(), list.size() - 1);
    for (SpanView* s : spans<SpanView>(RowKind::trim)) {
        if (s->ref().id == twin.id) {
            EXPECT_DOUBLE_EQ(s->startSec(), 6);
        }
    }
    // Past the end: at the end; reversed: from its start at the minimum width.
    EXPECT_DOUBLE_EQ(spans<SpanView>(RowKind::trim).at(0)->frame().x(), 940);
    EXPECT_DOUBLE_EQ(spans<SpanView>(RowKind::trim).at(1)->frame().width(), 6);
    timeline->setZoom(24, 0);
    timeline->setScrollX(5000);
    // Paints at once, at the highest zoom and scrolled well into the content, with the thousands
    // of tiny trims and the very long title in place.
    window->repaint();
    // The list must come back exactly as given, with its order, reversed range and repeated id.
    // The limits used for display must not be written to the model.
    EXPECT_EQ(model->trimRegions(), list);
}

// At 0.05 s the movie gets no track base even though it has audio, while a trim still gets its
// span. At length 0 times have no position on screen, so the span is created but its frame stays
// empty.
TEST_F(TimelineView, MoviesTooShortForTracksOrOfNoLength) {
    build(0.05);
    model->setHasAudioTrack(true);
    model->setTrimRegions({trim(0, 0.01)});
    settle();
    EXPECT_TRUE(container(RowKind::mic).spans().empty());
    EXPECT_EQ(spans<SpanView>(RowKind::trim).size(), 1u);

    build(0);
    model->setTrimRegions({trim(1, 2)});
    settle();
    // Built, never placed; a press seeks to 0.
    ASSERT_EQ(spans<SpanView>(RowKind::trim).size(), 1u);
    EXPECT_TRUE(spans<SpanView>(RowKind::trim).at(0)->frame().isEmpty());
    input.click(at(500, rowY(RowKind::speed)));
    // The playhead is expected to stay at 0, which gives nothing to wait for, so the input and the
    // event queue are drained before it is read.
    input.sync();
    settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_DOUBLE_EQ(model->playheadPosition(), 0);
}

} // namespace
} // namespace vesk::test
