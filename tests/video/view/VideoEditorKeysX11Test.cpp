// The video editor's keys through XTEST with the focus in and around the editor, its menu
// commands and their enabling rules, its right-click menus, and commands that arrive in
// the middle of a drag.
#include "VideoEditorWindow.h"

#include "editor/canvas/ResponderChain.h"
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"
#include "support/WaitUntil.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoToolOverlayView.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineEditorView.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

class EditorKeys : public VideoEditorWindowTest {
protected:
    void SetUp() override {
        // The chapter tool has no letter of its own.
        Cfg::shared().setShortcutOverrides({{QStringLiteral("chapter"), QStringLiteral("J")}});
        Cfg::shared().setCommandShortcutOverrides({});
        open();
        model->setChapterSegments({});
        focus(editor);
    }
    void TearDown() override {
        Cfg::shared().setShortcutOverrides({});
        Cfg::shared().setCommandShortcutOverrides({});
        VideoEditorWindowTest::TearDown();
    }
    // A box annotation over the middle of the movie for the first 5 s, selected.
    QUuid selectedAnnotation() {
        AnnotationRegion note;
        note.kind = AnnotationKind::shape;
        note.text = QStringLiteral("rect");
        note.startSec = 0;
        note.endSec = 5;
        note.rect = QRectF(0.4, 0.4, 0.2, 0.2);
        note.fontSize = 4;
        note.colorRGBA = CodableColor{1, 0, 0, 1};
        model->setAnnotationRegions({note});
        model->setSelectedRegionId(RegionRef{RegionKind::annotation, note.id});
        return note.id;
    }
    static ChapterSegment chapter(double start, double end) {
        ChapterSegment c;
        c.startSec = start;
        c.endSec = end;
        return c;
    }
    static std::uint32_t letterKey(ToolKind tool) {
        const std::optional<QString> letter = Cfg::shared().shortcut(tool);
        EXPECT_TRUE(letter);
        return letter ? letter->toLower().at(0).unicode() : 0; // a letter's keysym is its code
    }
};

TEST_F(EditorKeys, SpaceTogglesPlaybackOnlyWithTheFocusInTheEditor) {
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaybackPlaying(); }));
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return !model->isPlaybackPlaying(); }));
    // The timeline is inside the editor.
    focus(editor->timelineView());
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaybackPlaying(); }));
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return !model->isPlaybackPlaying(); }));
    // A text field types it; a control outside the editor keeps it.
    focus(field);
    key(XK_space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    focus(button);
    key(XK_space);
    EXPECT_FALSE(model->isPlaybackPlaying());

    // Held down it toggles once: the repeats are swallowed.
    focus(editor);
    input.keyDown(XK_space);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaybackPlaying(); }));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(editor, &repeat);
    input.keyUp(XK_space);
    settleInput();
    EXPECT_TRUE(model->isPlaybackPlaying());
}

TEST_F(EditorKeys, DeleteKeysActOnTheSelectionOrTheWholeCapture) {
    // Nothing selected, or Shift held: not ours.
    const QUuid id = selectedAnnotation();
    key(XK_BackSpace, Qt::ShiftModifier);
    EXPECT_EQ(model->annotationRegions().size(), 1u);
    // Ctrl deletes the capture shown, even with a region selected.
    key(XK_BackSpace, Qt::ControlModifier);
    EXPECT_EQ(port.calls, QStringList{QStringLiteral("deleteCurrentEntry")});
    EXPECT_EQ(model->annotationRegions().size(), 1u);
    // Never in a text field; with a button of the window focused, yes.
    focus(field);
    key(XK_BackSpace);
    EXPECT_EQ(model->annotationRegions().size(), 1u);
    focus(button);
    key(XK_Delete);
    EXPECT_TRUE(model->annotationRegions().empty());
    EXPECT_FALSE(model->selectedRegionId());
    (void)id;
    const std::size_t undoSteps = model->undoStack().size();
    focus(editor);
    key(XK_BackSpace);
    EXPECT_EQ(model->undoStack().size(), undoSteps);
}

TEST_F(EditorKeys, SplitKeySplitsSilentlyAndTheMenuCommandBeeps) {
    // A menu shortcut on the same key must not take it.
    int menuSplits = 0;
    QAction menuSplit(window.get());
    menuSplit.setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    window->addAction(&menuSplit);
    QObject::connect(&menuSplit, &QAction::triggered, [&] { ++menuSplits; });

    model->seek(4.0);
    settle(*model);
    focus(button); // works from any control of the window
    key(XK_b, Qt::ControlModifier);
    ASSERT_EQ(model->chapterSegments().size(), 2u);
    EXPECT_DOUBLE_EQ(model->chapterSegments()[0].endSec, 4.0);
    EXPECT_EQ(menuSplits, 0);
    // The timeline shows the new boundary.
    DragThroughView* chapters = editor->timelineView()->row(RowKind::chapters)->spanContainer();
    ASSERT_TRUE(waitUntil([&] { return chapters->spans().size() == 2; }));

    // Refused at the same place again: silent from the keyboard, a beep from the menu.
    focus(editor);
    const int beeps = beeper.count;
    key(XK_b, Qt::ControlModifier);
    EXPECT_EQ(model->chapterSegments().size(), 2u);
    EXPECT_EQ(beeper.count, beeps);
    EXPECT_FALSE(ResponderChain::validate(EditorCommand::splitChapter, editor));
    ResponderChain::perform(EditorCommand::splitChapter, editor);
    EXPECT_EQ(beeper.count, beeps + 1);
    // A changed letter is the split key from then on; the old one is not.
    Cfg::shared().setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QStringLiteral("K")}});
    model->seek(7.0);
    settle(*model);
    key(XK_b, Qt::ControlModifier);
    EXPECT_EQ(model->chapterSegments().size(), 2u);
    key(XK_k, Qt::ControlModifier);
    EXPECT_EQ(model->chapterSegments().size(), 3u);
}

TEST_F(EditorKeys, ToolLettersOfTheVideoEditorOnly) {
    const QUuid id = selectedAnnotation();
    // A tool of the image editor only (the pen, a mosaic) is not the video editor's: its
    // letter is not taken.
    std::optional<ToolKind> imageOnly;
    for (ToolKind tool : {ToolKind::pen, ToolKind::mosaic, ToolKind::blur, ToolKind::crop, ToolKind::step, ToolKind::stamp})
        if (!imageOnly && Cfg::shared().shortcut(tool))
            imageOnly = tool;
    ASSERT_TRUE(imageOnly);
    const ToolKind before = model->currentTool();
    key(letterKey(*imageOnly));
    EXPECT_EQ(model->currentTool(), before);
    EXPECT_TRUE(model->selectedRegionId());
    // The text tool's letter clears the selection, from a button of the window too.
    focus(button);
    key(letterKey(ToolKind::text));
    EXPECT_EQ(model->currentTool(), ToolKind::text);
    EXPECT_FALSE(model->selectedRegionId());
    (void)id;
    // The chapter tool's letter keeps a selected chapter.
    const ChapterSegment first = chapter(0, 5);
    const ChapterSegment second = chapter(5, 10);
    model->setChapterSegments({first, second});
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, second.id});
    key(letterKey(ToolKind::chapter));
    EXPECT_EQ(model->currentTool(), ToolKind::chapter);
    EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::chapter, second.id}));
    // Caps Lock counts for nothing; Meta (or Alt) makes it another key.
    input.key(XK_Caps_Lock);
    key(letterKey(ToolKind::rect));
    input.key(XK_Caps_Lock);
    EXPECT_EQ(model->currentTool(), ToolKind::rect);
    key(letterKey(ToolKind::line), Qt::MetaModifier);
    key(letterKey(ToolKind::line), Qt::AltModifier);
    EXPECT_EQ(model->currentTool(), ToolKind::rect);
    // In a text field the letter is text.
    focus(field);
    key(letterKey(ToolKind::arrow));
    EXPECT_EQ(model->currentTool(), ToolKind::rect);
    EXPECT_EQ(field->text().size(), 1);
}

TEST_F(EditorKeys, CopyGoesThroughTheMainWindowAndSaysWhenThereIsNothing) {
    QStringList posted;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, window.get(),
                     [&](const QString& name) { posted << name; });
    key(XK_c, Qt::ControlModifier);
    EXPECT_EQ(port.calls, QStringList{QStringLiteral("copyCurrentMedia")});
    EXPECT_EQ(viewBeeps.count(), 0);
    port.copyResult = false;
    key(XK_c, Qt::ControlModifier);
    EXPECT_EQ(viewBeeps.count(), 1);
    EXPECT_EQ(posted, QStringList{QStringLiteral("vesk.copyUnavailable")});
}

TEST_F(EditorKeys, MenuCommandsAreEnabledAsTheirRulesSay) {
    struct Row {
        const char* what;
        std::vector<ChapterSegment> chapters;
        double playhead;
        bool canSplit;
    };
    const std::vector<ChapterSegment> two{chapter(0, 4), chapter(4, 10)};
    const Row rows[] = {
        {"at the start", {}, 0.05, false},   {"just inside the start", {}, 0.06, true},
        {"at the end", {}, 9.95, false},     {"just inside the end", {}, 9.94, true},
        {"at a boundary", two, 4.04, false}, {"past a boundary", two, 4.06, true},
        {"before a boundary", two, 3.96, false}, {"well before it", two, 3.94, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model->setChapterSegments(row.chapters);
        model->setPlayheadPosition(row.playhead);
        EXPECT_EQ(editor->validate(EditorCommand::splitChapter), row.canSplit);
    }
    model->setChapterSegments(two);
    EXPECT_FALSE(editor->validate(EditorCommand::undo));
    EXPECT_FALSE(editor->validate(EditorCommand::deleteSelection));
    EXPECT_FALSE(editor->validate(EditorCommand::renameChapter));
    EXPECT_TRUE(editor->validate(EditorCommand::saveDocumentAs));
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, two[0].id});
    EXPECT_TRUE(editor->validate(EditorCommand::renameChapter));
    EXPECT_FALSE(editor->validate(EditorCommand::deleteChapterMarker)) << "the first chapter has no marker";
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, two[1].id});
    EXPECT_TRUE(editor->validate(EditorCommand::deleteChapterMarker));
    // A selection naming no chapter renames nothing: a beep.
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, QUuid::createUuid()});
    editor->perform(EditorCommand::renameChapter);
    EXPECT_EQ(viewBeeps.count(), 1);
    EXPECT_FALSE(VideoChapterRenameSheet::current());
}

TEST_F(EditorKeys, SaveAsFromTheMoviesMenuButNoEditorMenuOnTheTimeline) {
    const QPointF movie = editor->playerView()->mapToGlobal(QPointF(editor->playerView()->rect().center()));
    QStringList shown;
    withMenu(movie, [&](QMenu& menu) {
        shown = texts(menu);
        input.click(menu.mapToGlobal(QPointF(menu.actionGeometry(menu.actions().value(0)).center())));
    });
    EXPECT_EQ(shown, QStringList{QStringLiteral("Save As...")});
    ASSERT_TRUE(waitUntil([&] { return port.calls == QStringList{QStringLiteral("saveAsCurrentMedia")}; }));
    grab.grabWidget(*editor).save(QStringLiteral("/tmp/vesk-video-editor-keys.png"));

    TimelineEditorView* timeline = editor->timelineView();
    withMenu(timeline->mapToGlobal(QPointF(timeline->width() / 2.0, 12)), [&](QMenu& menu) {
        shown = texts(menu);
        menu.close();
    });
    EXPECT_FALSE(shown.contains(QStringLiteral("Save As...")));
}

TEST_F(EditorKeys, DeleteDuringAnAnnotationDragLeavesAConsistentHistory) {
    const QUuid id = selectedAnnotation();
    const QRectF original = model->annotationRegions()[0].rect;
    const QWidget* player = editor->playerView();
    const QPointF centre(player->width() * 0.5, player->height() * 0.5);
    input.moveTo(movieAt(centre.x(), centre.y()));
    input.press();
    input.moveTo(movieAt(centre.x() + 30, centre.y()));
    input.moveTo(movieAt(centre.x() + 60, centre.y()));
    ASSERT_TRUE(waitUntil([&] { return editor->toolOverlayView()->isDragging() && model->annotationRegions()[0].rect != original; }));
    const QRectF moved = model->annotationRegions()[0].rect;
    key(XK_BackSpace);
    input.release();
    settleInput();
    ASSERT_TRUE(model->annotationRegions().empty());
    ASSERT_EQ(model->undoStack().size(), 2u); // the move, then the deletion

    const auto rect = [&]() -> std::optional<QRectF> {
        if (model->annotationRegions().size() != 1 || model->annotationRegions()[0].id != id)
            return std::nullopt;
        return model->annotationRegions()[0].rect;
    };
    editor->perform(EditorCommand::undo);
    EXPECT_EQ(rect(), moved);
    editor->perform(EditorCommand::undo);
    EXPECT_EQ(rect(), original);
    editor->perform(EditorCommand::redo);
    EXPECT_EQ(rect(), moved);
    editor->perform(EditorCommand::redo);
    EXPECT_TRUE(model->annotationRegions().empty());
}

// The same for a trim span held on the timeline: the drag lands as its own step before the
// deletion's.
TEST_F(EditorKeys, BackspaceDuringATrimDragLeavesAConsistentHistory) {
    TrimRegion cut;
    cut.startSec = 2;
    cut.endSec = 4;
    model->setTrimRegions({cut});
    DragThroughView* trims = editor->timelineView()->row(RowKind::trim)->spanContainer();
    ASSERT_TRUE(waitUntil([&] { return trims->spans().size() == 1 && trims->spans().front()->frame().width() > 20; }));
    const QRectF frame = trims->spans().front()->frame();
    const double oneSecond = frame.width() / 2;
    const QPointF start = trims->mapToGlobal(frame.center());
    input.moveTo(start);
    input.press();
    input.moveTo(start + QPointF(oneSecond / 2, 0));
    input.moveTo(start + QPointF(oneSecond, 0));
    ASSERT_TRUE(waitUntil([&] {
        const auto* span = dynamic_cast<const SpanView*>(trims->draggedSpan());
        return span && span->startSec() == 3;
    }));
    key(XK_BackSpace);
    input.release();
    settleInput();
    ASSERT_TRUE(model->trimRegions().empty());
    ASSERT_EQ(model->undoStack().size(), 2u); // the move, then the deletion

    const auto startOfCut = [&]() -> std::optional<double> {
        if (model->trimRegions().size() != 1 || model->trimRegions()[0].id != cut.id)
            return std::nullopt;
        return model->trimRegions()[0].startSec;
    };
    editor->perform(EditorCommand::undo);
    EXPECT_EQ(startOfCut(), 3);
    editor->perform(EditorCommand::undo);
    EXPECT_EQ(startOfCut(), 2);
    editor->perform(EditorCommand::redo);
    EXPECT_EQ(startOfCut(), 3);
    editor->perform(EditorCommand::redo);
    EXPECT_TRUE(model->trimRegions().empty());
}

} // namespace
} // namespace vesk::test
