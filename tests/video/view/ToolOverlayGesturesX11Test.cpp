// The tool overlay as a user meets it: annotations created, selected, moved and resized
// with the real pointer through XTEST, checked in the model and on screen; the precise
// geometry cases through the handlers the editor's event routing calls.
#include "VideoViewWindow.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QStyleHints>
#include <QLineEdit>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Slack, as a fraction of the picture, for checks where the real pointer's position enters the
// result. Where a gesture goes through the handlers, or a bound fixes the value, the checks use
// 1e-9 or finer.
constexpr double kTolerance = 0.004;

using Handle = VideoToolOverlayView::ResizeHandle;

class ToolOverlayGestures : public VideoViewTest {
protected:
    // Both conditions must hold in the same poll: the count alone does not tell that the release
    // has been handled, and the callers compare the undo stack right afterwards.
    bool settled(std::size_t count) {
        return waitUntil([&] { return model->annotationRegions().size() == count && !overlay->isDragging(); },
                         std::chrono::seconds(30));
    }
    // Takes the annotation's rectangle from the model's fractions to overlay points, then uses the
    // enum's value as the index into the handle rectangles, so the two orders must agree. The id
    // must be in the model, since the result of find is dereferenced unchecked.
    QPointF handleCentre(const QUuid& id, Handle handle) const {
        const QRectF r = overlay->viewRect(overlay->editRect(*find(id)));
        return VideoToolOverlayView::handleRects(r, 14)[static_cast<std::size_t>(handle)].center();
    }
    void select(const QUuid& id) { model->setSelectedRegionId(RegionRef{RegionKind::annotation, id}); }
    // A press, one drag step and the release, through the handlers.
    void gesture(QPointF from, QPointF to) {
        // The points are the overlay's own, not the screen points that at() gives for XTEST. The
        // calls run synchronously, so callers read the model straight after without waiting.
        overlay->handleMouseDown(from);
        overlay->handleMouseDragged(to);
        overlay->handleMouseUp();
    }
};

TEST_F(ToolOverlayGestures, ArrowDragCreatesOneAnnotationSpanningTheGestureInOneUndoStep) {
    model->setCurrentTool(ToolKind::arrow);
    // Counted after the tool is chosen, so that only the drag can account for the one step
    // expected below.
    const std::size_t steps = model->undoStack().size();
    input.drag(at(400, 100), at(250, 250));
    ASSERT_TRUE(settled(1));
    const AnnotationRegion a = model->annotationRegions().front();
    EXPECT_EQ(a.kind, AnnotationKind::arrow);
    // The drag from (400, 100) to (250, 250) runs right to left, yet the stored rectangle is
    // normalised: x is the smaller 250 and the width 400 − 250 = 150.
    EXPECT_NEAR(a.rect.x(), 250.0 / kWidth, kTolerance);
    // Model rectangles count y upwards from the picture's bottom, so the origin is the lower
    // screen edge, 250 down from the top.
    EXPECT_NEAR(a.rect.y(), 1 - 250.0 / kHeight, kTolerance);
    EXPECT_NEAR(a.rect.width(), 150.0 / kWidth, kTolerance);
    EXPECT_NEAR(a.rect.height(), 150.0 / kHeight, kTolerance);
    // The normalised rectangle no longer tells which corner the drag began at; the direction keeps
    // that.
    EXPECT_EQ(a.lineDirectionRaw, QStringLiteral("downLeft"));
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    // The shaft runs corner to corner; its middle is the tool's yellow.
    EXPECT_TRUE(waitForPixel(325, 175, [](QRgb p) { return near(p, QColor(255, 219, 51), 40); }));
    // One undo must take back the whole gesture, and the pixel turning grey again shows that the
    // overlay repaints after it.
    model->undo();
    EXPECT_TRUE(model->annotationRegions().empty());
    EXPECT_TRUE(waitForPixel(325, 175, [](QRgb p) { return near(p, PictureFrame::grey(), 2); }));
}

TEST_F(ToolOverlayGestures, RectClickCreatesTheDefaultSizeAndADragMovesItUpToThePicturesEdge) {
    model->setCurrentTool(ToolKind::rect);
    // The expected size and starting height are asked of the model, so the test does not depend on
    // what the defaults are.
    const QRectF defaults = model->makeDefaultAnnotation(ToolKind::rect, QPointF(0.5, 0.5), 0, 5).rect;
    const std::size_t steps = model->undoStack().size();
    // Far past the right edge and a little up: the pointer is pinned to the picture.
    input.drag(at(320, 180), at(kWidth + 150, 150));
    ASSERT_TRUE(settled(1));
    const QRectF r = model->annotationRegions().front().rect;
    // The drag is far longer than the default box, so an unchanged size shows that it moved the
    // new annotation instead of stretching it.
    EXPECT_NEAR(r.width(), defaults.width(), 1e-9);
    EXPECT_NEAR(r.height(), defaults.height(), 1e-9);
    EXPECT_NEAR(r.right(), 1.0, 1e-9);
    // The pointer went from y = 180 to 150, which is 30 up on screen and therefore an increase of
    // 30 / kHeight in the model.
    EXPECT_NEAR(r.y(), defaults.y() + 30.0 / kHeight, kTolerance);
    EXPECT_EQ(model->undoStack().size(), steps + 1);
}

TEST_F(ToolOverlayGestures, ALeftHandleDraggedPastTheRightEdgeStopsAtTheSmallestWidth) {
    const QUuid id = add(annotation(AnnotationKind::shape, QRectF(200, 100, 160, 100)));
    commitAnnotations();
    select(id);
    const std::size_t steps = model->undoStack().size();
    const QRectF before = find(id)->rect;
    input.drag(at(handleCentre(id, Handle::left)), at(kWidth + 100, 150));
    // A finished drag alone would also be true before the press arrives, and a changed rectangle
    // alone could be read halfway through the drag.
    ASSERT_TRUE(waitUntil([&] { return find(id)->rect != before && !overlay->isDragging(); }));
    const QRectF r = find(id)->rect;
    EXPECT_NEAR(r.width(), 0.02, 1e-9);
    // The right edge is the anchor and stays at 200 + 160 = 360, while the left edge stops 0.02 of
    // the picture's width short of it.
    EXPECT_NEAR(r.right(), 360.0 / kWidth, kTolerance);
    EXPECT_NEAR(r.height(), 100.0 / kHeight, kTolerance);
    EXPECT_EQ(model->undoStack().size(), steps + 1);
}

TEST_F(ToolOverlayGestures, ResizingATextScalesItsFontByTheLargerGrowthWithinBounds) {
    const struct {
        double font;
        Handle handle;
        double widthFactor;  // of the text box, moved by the handle
        double heightFactor;
        // The larger of the two factors scales the font, within 8 and 160: 20 × max(1.5, 2) = 40,
        // 100 × 2 = 200 is held to 160, and 12 × 0.5 = 6 is raised to 8.
        double expected;
    } cases[] = {
        {20, Handle::topRight, 1.5, 2.0, 40},
        {20, Handle::top, 1.0, 2.0, 40},
        {100, Handle::top, 1.0, 2.0, 160},
        {12, Handle::bottomRight, 0.5, 0.5, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        model->setAnnotationRegions({});
        AnnotationRegion text = annotation(AnnotationKind::text, QRectF(260, 150, 120, 60), c.font);
        text.text = QStringLiteral("Hi");
        const QUuid id = add(text);
        commitAnnotations();
        select(id);
        // The factors apply to the box the overlay edits, from which the handles are placed, and
        // not to the 120 × 60 given above.
        const QRectF box = overlay->viewRect(overlay->editRect(*find(id)));
        const QPointF from = handleCentre(id, c.handle);
        // Up is the smaller y on screen: a top handle grows the box upwards, a bottom
        // handle moving up shrinks it.
        const double grow = box.height() * (c.heightFactor - 1);
        // For a box 60 high, a factor of 2 at a top handle gives −60, and a factor of 0.5 at the
        // bottom right gives grow = −30 and so −30: both move up.
        const double dy = c.handle == Handle::bottomRight ? grow : -grow;
        gesture(from, from + QPointF(box.width() * (c.widthFactor - 1), dy));
        EXPECT_NEAR(find(id)->fontSize, c.expected, c.expected * 0.03);
    }
}

TEST_F(ToolOverlayGestures, HitAreasGrowMoreAroundLinesAndOnlyTheSelectionIsHitOutsideItsTime) {
    const QUuid arrow = add(annotation(AnnotationKind::arrow, QRectF(100, 60, 200, 60)));
    const QUuid shape = add(annotation(AnnotationKind::shape, QRectF(400, 60, 100, 60)));
    AnnotationRegion later = annotation(AnnotationKind::highlight, QRectF(100, 240, 100, 60));
    // A start at 10 s keeps the playhead outside this annotation's time for the whole test.
    later.startSec = 10;
    later.endSec = 20;
    const QUuid hidden = add(later);
    commitAnnotations();
    model->setCurrentTool(ToolKind::selection);
    const struct {
        QPointF point;
        bool accepted;
    } cases[] = {
        {{85, 90}, true},   // 15 beside the arrow
        {{83, 90}, true},   // within its 18
        {{78, 90}, false},  // beyond
        {{385, 90}, false}, // 15 beside the shape
        {{395, 90}, true},  // within its 6
        {{150, 270}, false}, // inside an annotation not at the playhead
        {{-1, 90}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlay->shouldHandleMouse(c.point), c.accepted) << c.point.x() << "," << c.point.y();
    // Selected, the one outside its time is hit and moved.
    select(hidden);
    // The same point was refused in the table above; only the selection has changed since.
    EXPECT_TRUE(overlay->shouldHandleMouse({150, 270}));
    const QRectF before = find(hidden)->rect;
    gesture({150, 270}, {190, 270});
    EXPECT_NEAR(find(hidden)->rect.x(), before.x() + 40.0 / kWidth, 1e-9);
    (void)arrow;
    (void)shape;
}

TEST_F(ToolOverlayGestures, OverlappingHandlesOfATinyAnnotationGoToTheLeftHandle) {
    // 13 × 8: just above the smallest size, well inside one 14-point handle.
    const QUuid id = add(annotation(AnnotationKind::shape, QRectF(300, 170, 13, 8)));
    commitAnnotations();
    select(id);
    // The centre is 6.5 from the sides and 4 from the top and bottom, both less than the 7 that a
    // handle reaches from its own centre, which is why all eight handles contain it.
    const QRectF before = find(id)->rect;
    // The press on the middle lies in all eight handles; only the left edge may move.
    gesture(overlay->viewRect(before).center(), overlay->viewRect(before).center() + QPointF(-60, 40));
    const QRectF after = find(id)->rect;
    // The drag goes 60 left and 40 down. Only the 60 may count: a corner or a bottom handle would
    // have changed the height too, which the last two checks rule out.
    EXPECT_NEAR(after.x(), before.x() - 60.0 / kWidth, 1e-9);
    EXPECT_NEAR(after.right(), before.right(), 1e-12);
    EXPECT_NEAR(after.y(), before.y(), 1e-12);
    EXPECT_NEAR(after.height(), before.height(), 1e-12);
}

TEST_F(ToolOverlayGestures, AClickSelectsWithoutAStepAMovePushesOneAndEmptyClicksClearThenFallThrough) {
    const QUuid id = add(annotation(AnnotationKind::shape, QRectF(200, 100, 120, 80)));
    commitAnnotations();
    model->setCurrentTool(ToolKind::selection);
    const std::size_t steps = model->undoStack().size();
    input.click(at(260, 140));
    ASSERT_TRUE(waitUntil([&] { return model->selectedRegionId().has_value(); }));
    EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::annotation, id}));
    // The press also starts a possible move, so a click that goes nowhere must not leave an undo
    // step.
    EXPECT_EQ(model->undoStack().size(), steps);

    const QRectF before = find(id)->rect;
    input.drag(at(260, 140), at(300, 160));
    ASSERT_TRUE(waitUntil([&] { return find(id)->rect != before && !overlay->isDragging(); }));
    EXPECT_NEAR(find(id)->rect.x(), before.x() + 40.0 / kWidth, kTolerance);
    // Down on screen is a smaller y in the model, hence the minus for a drag 20 downwards.
    EXPECT_NEAR(find(id)->rect.y(), before.y() - 20.0 / kHeight, kTolerance);
    EXPECT_EQ(model->undoStack().size(), steps + 1);

    // The selection tool on empty video: the first click clears, the next reaches the
    // picture below.
    model->setCurrentTool(ToolKind::selection);
    // This point is well clear of the shape, which now covers about 240 to 360 by 120 to 200, so
    // the click meets empty video.
    input.click(at(560, 300));
    ASSERT_TRUE(waitUntil([&] { return !model->selectedRegionId().has_value(); }));
    // The overlay uses up the click that clears the selection; the picture must not see it as
    // well.
    EXPECT_EQ(frame->presses, 0);
    input.click(at(560, 300));
    ASSERT_TRUE(waitUntil([&] { return frame->presses == 1; }));
    EXPECT_EQ(model->annotationRegions().size(), 1u);
}

// Undo and redo walk the history: each state is one the user saw, in order.
TEST_F(ToolOverlayGestures, ADeletionDuringAMoveLeavesTheHistoryWalkable) {
    // The annotation is deleted with the button still down, once with the drag running and once
    // after the drag has been ended explicitly. The two orders leave different numbers of undo
    // steps.
    for (const bool hostEndsTheDragFirst : {false, true}) {
        SCOPED_TRACE(hostEndsTheDragFirst);
        model->setAnnotationRegions({});
        const QUuid id = add(annotation(AnnotationKind::shape, QRectF(200, 100, 120, 80)));
        commitAnnotations();
        model->setCurrentTool(ToolKind::selection);
        const QRectF original = find(id)->rect;
        const std::size_t steps = model->undoStack().size();

        input.moveTo(at(260, 140));
        input.press();
        // The drag must have begun before the pointer moves on, so that the deletion below falls
        // inside a move.
        ASSERT_TRUE(waitUntil([&] { return overlay->isDragging(); }));
        input.moveTo(at(300, 140));
        ASSERT_TRUE(waitUntil([&] { return find(id) && find(id)->rect != original; }));
        const QRectF moved = find(id)->rect;
        if (hostEndsTheDragFirst)
            overlay->endDrag();
        // Works on the selection, which the press on the annotation made. The release that follows
        // then finds its annotation gone and must neither bring it back nor add a step.
        model->deleteSelectedRegion();
        input.release();
        spin();
        ASSERT_TRUE(waitUntil([&] { return !overlay->isDragging(); }));
        ASSERT_EQ(find(id), nullptr);

        if (!hostEndsTheDragFirst) {
            // Only the deletion's step: undo gives back the moved annotation, redo deletes it.
            EXPECT_EQ(model->undoStack().size(), steps + 1);
            model->undo();
            ASSERT_NE(find(id), nullptr);
            EXPECT_EQ(find(id)->rect, moved);
            model->redo();
            EXPECT_EQ(find(id), nullptr);
            model->undo();
            EXPECT_EQ(find(id)->rect, moved);
        } else {
            // The move's step, then the deletion's.
            EXPECT_EQ(model->undoStack().size(), steps + 2);
            model->undo();
            ASSERT_NE(find(id), nullptr);
            EXPECT_EQ(find(id)->rect, moved);
            model->undo();
            EXPECT_EQ(find(id)->rect, original);
            // The history now holds three states, original, moved and deleted; the redos must pass
            // through the same ones in the opposite order.
            model->redo();
            EXPECT_EQ(find(id)->rect, moved);
            model->redo();
            EXPECT_EQ(find(id), nullptr);
        }
    }
}

class TextEditing : public ToolOverlayGestures {
protected:
    // A loaded machine can take longer between the two presses of a double click than a
    // hand does; the test means a double click whatever the load.
    void SetUp() override {
        ToolOverlayGestures::SetUp();
        // The interval belongs to the whole application, so the old value is kept and put back in
        // TearDown; otherwise later tests in the process would run with 3 seconds.
        m_interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(3000);
    }
    void TearDown() override {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_interval);
        ToolOverlayGestures::TearDown();
    }
    int m_interval = 400;

    // The box spans 220 to 420 by 150 to 210, so the tests double-click its centre, (320, 180).
    // The selection tool is set so that the click picks this text.
    QUuid addText(const QString& text) {
        AnnotationRegion a = annotation(AnnotationKind::text, QRectF(220, 150, 200, 60), 28, {1, 1, 1, 1});
        a.text = text;
        const QUuid id = add(a);
        commitAnnotations();
        model->setCurrentTool(ToolKind::selection);
        return id;
    }
    // Returns the field once it can take typed keys, or null after reporting a failure. XTEST keys
    // go to whatever has the focus, so the alert must be active and the field focused; with its
    // text fully selected, typing replaces the old text. The field belongs to the alert and must
    // not be used once that closes.
    QLineEdit* openAlertOn(QPointF point) {
        // The editor's window has the focus back from an earlier alert.
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        input.doubleClick(at(point));
        QLineEdit* field = nullptr;
        const bool open = waitUntil([&] {
            QWidget* alert = overlay->textEditAlert();
            field = alert ? alert->findChild<QLineEdit*>() : nullptr;
            return field && field->hasFocus() && field->selectedText() == field->text() && alert->isActiveWindow();
        });
        if (!open) {
            QWidget* alert = overlay->textEditAlert();
            ADD_FAILURE() << "alert " << alert << " field " << field << " focus " << (field && field->hasFocus())
                          << " active " << (alert && alert->isActiveWindow()) << " selection "
                          << model->selectedRegionId().has_value() << " dragging " << overlay->isDragging()
                          << " focus widget " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        }
        return open ? field : nullptr;
    }
    bool alertClosed() {
        return waitUntil([&] { return overlay->textEditAlert() == nullptr; });
    }
};

TEST_F(TextEditing, OkWithoutAChangeAddsNoUndoStep) {
    const QUuid id = addText(QStringLiteral("Hello"));
    const std::size_t steps = model->undoStack().size();
    QLineEdit* field = openAlertOn({320, 180});
    ASSERT_TRUE(field);
    // The field: 360 by 24, the system font at 13.
    EXPECT_EQ(field->size(), QSize(360, 24));
    EXPECT_EQ(field->font().pixelSize(), 13);
    input.key(XK_Return);
    ASSERT_TRUE(alertClosed());
    // A step that should not appear cannot be waited for, so pending events get a chance to run
    // before the count is compared.
    spin();
    EXPECT_EQ(model->undoStack().size(), steps);
    EXPECT_EQ(find(id)->text, QStringLiteral("Hello"));
}

TEST_F(TextEditing, TypingANewTextAddsOneUndoStepThatUndoReverts) {
    const QUuid id = addText(QStringLiteral("Hello"));
    const std::size_t steps = model->undoStack().size();
    ASSERT_TRUE(openAlertOn({320, 180}));
    input.type(QStringLiteral("World"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return find(id)->text == QStringLiteral("World"); }));
    // Five typed characters make one step, since the model changes when the alert is confirmed and
    // not with each key.
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    model->undo();
    EXPECT_EQ(find(id)->text, QStringLiteral("Hello"));
}

TEST_F(TextEditing, EscapeOrADeletionWhileOpenAppliesNothing) {
    const QUuid id = addText(QStringLiteral("Hello"));
    ASSERT_TRUE(openAlertOn({320, 180}));
    input.type(QStringLiteral("Gone"));
    input.key(XK_Escape);
    ASSERT_TRUE(alertClosed());
    spin();
    EXPECT_EQ(find(id)->text, QStringLiteral("Hello"));

    // Escape left the text as it was, so the same point opens the alert again.
    ASSERT_TRUE(openAlertOn({320, 180}));
    input.type(QStringLiteral("Late"));
    model->deleteAnnotation(id);
    // Taken after the deletion, which may add a step of its own; from here on only the confirmed
    // text could add another.
    const std::size_t steps = model->undoStack().size();
    input.key(XK_Return);
    ASSERT_TRUE(alertClosed());
    spin();
    EXPECT_TRUE(model->annotationRegions().empty());
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(TextEditing, ADoubleClickOnAnArrowSelectsItAndStartsAMoveInstead) {
    const QUuid id = add(annotation(AnnotationKind::arrow, QRectF(200, 100, 200, 120)));
    commitAnnotations();
    model->setCurrentTool(ToolKind::selection);
    input.doubleClick(at(300, 160));
    ASSERT_TRUE(waitUntil([&] { return model->selectedRegionId().has_value(); }));
    spin();
    EXPECT_EQ(overlay->textEditAlert(), nullptr);
    EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::annotation, id}));
    // Selecting an annotation also switches the tool to its kind, which is why other tests set the
    // selection tool again before clicking empty video.
    EXPECT_EQ(model->currentTool(), ToolKind::arrow);
    // The second press began a move: a drag from here moves the arrow.
    const QRectF before = find(id)->rect;
    // The 2 is the click count: the handler is told directly that this is the second press of a
    // double click, which on a text would open the alert.
    overlay->handleMouseDown({300, 160}, 2);
    EXPECT_TRUE(overlay->isDragging());
    overlay->handleMouseDragged({330, 160});
    overlay->handleMouseUp();
    EXPECT_NEAR(find(id)->rect.x(), before.x() + 30.0 / kWidth, 1e-9);
}

} // namespace
} // namespace vesk::test
