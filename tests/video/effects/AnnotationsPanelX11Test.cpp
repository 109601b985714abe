// The Annotations section and the annotation style section in real windows on X, driven
// through XTEST: row taps, typing, deleting, the arrow presets on screen, the add buttons'
// alerts and the image chooser.
#include "support/CountingBeeper.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "ui/ValueSlider.h"
#include "video/effects/AnnotationEditors.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/AnnotationSectionBuilders.h"
#include "video/effects/AnnotationStyleSection.h"
#include "video/effects/AnnotationsSection.h"
#include "video/effects/ArrowPresetTile.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/ArrowPresets.h"
#include "video/effects/model/ChapterColorPickerModel.h"
#include "video/effects/model/VideoMiniArrowGlyph.h"
#include "video/view/VideoToolOverlayView.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The position is worked out at the time of the call. A window that moves afterwards makes the
// point stale, so it is asked for right before each click.
QPointF middleOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Compares red, green and blue one by one and leaves alpha out. The tolerance leaves room for
// antialiasing and blending on the screen.
bool closeTo(QRgb pixel, const QColor& color, int tolerance) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Hidden windows are skipped, so a dialog that was closed but not yet deleted counts as gone. The
// tests poll this both for a dialog to appear and for it to disappear.
template <typename T>
T* visibleTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Holds the panel in a real top-level window. A test first puts the model into the state it needs,
// then calls build(), then clicks and types through the X server and waits for the model or the
// widgets to follow.
class AnnotationsPanel : public test::VideoModelTest {
protected:
    void SetUp() override { installAnnotationSectionBuilders(); }
    // The window goes first, and the panel with it, so no live panel is left when its builders are
    // removed. The builders are registered for the whole process, and any left behind would carry
    // over into later tests.
    void TearDown() override {
        window.reset();
        PanelSectionBuilders::remove(PanelSectionId::annotations);
        PanelSectionBuilders::remove(PanelSectionId::style);
    }

    // A model passed in replaces the default one and must be given here, since the panel takes it
    // on construction. A failed wait ends only this function, so tests check the sections they
    // get.
    void build(std::shared_ptr<VideoEditorVM> model = nullptr) {
        if (model)
            vm = std::move(model);
        window = std::make_unique<QWidget>();
        QPalette palette = FusionAppearance::darkPalette();
        palette.setColor(QPalette::Window, inspectorPaneBackground());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->move(60, 40);
        window->resize(300, 900);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the panel; the member is a plain pointer that holds until TearDown()
        // resets the window.
        panel = new VideoEffectsPanel(vm, std::nullopt, window.get());
        column->addWidget(panel);
        window->show();
        // Input sent through XTEST goes to whatever is on the screen at that point, so nothing may
        // be clicked before the window is shown there.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        // The result is not asserted: a window that is slow to become active does not fail here.
        waitUntil([&] { return window->isActiveWindow(); }, 5s);
    }
    // Looked up on each call and null while the panel does not show the section, since the
    // sections come and go with the selection and the tool. Tests should ask again after a change
    // instead of keeping the pointer.
    AnnotationsSection* list() const {
        VideoPanelSection* section = panel->section(PanelSectionId::annotations);
        return section ? section->findChild<AnnotationsSection*>() : nullptr;
    }
    AnnotationStyleSection* style() const {
        VideoPanelSection* section = panel->section(PanelSectionId::style);
        return section ? section->findChild<AnnotationStyleSection*>() : nullptr;
    }
    // Once its window is on screen and has the focus: the window manager places a new
    // window (an alert) after mapping it, and a press before that lands where it was.
    void click(QWidget& widget) {
        // A visible widget can still be clipped away entirely, by a scroll area for example, and a
        // press on it would then land elsewhere.
        ASSERT_TRUE(waitUntil([&] { return widget.isVisible() && !widget.visibleRegion().isEmpty(); }));
        // This is the widget's own top-level window, which may be an alert or a popover, and it
        // hides the member of the same name.
        QWidget* window = widget.window();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        // After 5 s the click goes ahead even if the window never reported itself active.
        waitUntil([&] { return window->isActiveWindow(); }, 5s);
        input.click(middleOf(widget));
    }
    // A point of the row that no control takes: right of the header's text.
    QPointF rowBlankPoint(const AnnotationRow& row) {
        const QLabel& header = *row.header();
        return header.mapToGlobal(QPointF(header.width() + 4, header.height() / 2.0));
    }
    // Adds to the list without an undo step. Unlike appendAnnotation(), it does not select the new
    // record, so the panel keeps showing the list.
    void store(const AnnotationRegion& region) {
        std::vector<AnnotationRegion> list = vm->annotationRegions();
        list.push_back(region);
        vm->setAnnotationRegions(list);
    }

    // Declared before the window, so the model is destroyed after the widgets that use it.
    std::shared_ptr<VideoEditorVM> vm = makeModel();
    std::unique_ptr<QWidget> window;
    VideoEffectsPanel* panel = nullptr;
    test::ScreenGrab grab;
    test::XTestInput input;
};

// Only the record is made, no picture on disk. An empty file name gives the row of a missing
// image.
AnnotationRegion imageRegion(const QString& file) {
    AnnotationRegion image;
    image.kind = AnnotationKind::image;
    image.startSec = 2;
    image.endSec = 4;
    image.rect = QRectF(0.2, 0.2, 0.35, 0.25);
    image.imageFileName = file;
    image.colorRGBA = {1, 1, 1, 1};
    image.fontSize = 32;
    return image;
}

TEST_F(AnnotationsPanel, ATapSelectsTheRowAndSeeksOnlyWhenThePlayheadLiesOutside) {
    const AnnotationRegion image = imageRegion(QStringLiteral("Demo.annotation-A.png"));
    store(image);
    AnnotationRegion missing = imageRegion(QString());
    missing.startSec = 10;
    store(missing);
    // The image runs from 2 to 4, so this is the last position that still counts as inside. The
    // tap below must select without moving the playhead.
    vm->seek(4); // exactly the end: inside
    build();
    AnnotationsSection* section = list();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->rows().size(), 2u);
    EXPECT_FALSE(section->noneLabel()->isVisible());
    AnnotationRow* row = section->rows()[0];
    EXPECT_EQ(row->header()->text(), QStringLiteral("0:02 \u2013 0:04 \u00B7 Image"));
    EXPECT_EQ(row->fileLine()->accessibleName(), QStringLiteral("Demo.annotation-A.png"));
    EXPECT_EQ(section->rows()[1]->fileLine()->text(), QStringLiteral("Missing image"));

    input.click(rowBlankPoint(*row));
    // Input travels through the X server and comes back as events, so each effect is waited for.
    // The playhead is compared only once the selection shows that the tap has arrived.
    ASSERT_TRUE(waitUntil([&] { return vm->selectedRegionId() == RegionRef{RegionKind::annotation, image.id}; }));
    EXPECT_EQ(vm->playheadPosition(), 4);
    // An image keeps the list, its row highlighted in the accent.
    EXPECT_NE(panel->section(PanelSectionId::annotations), nullptr);
    EXPECT_TRUE(row->isSelectedRow());
    EXPECT_FALSE(section->rows()[1]->isSelectedRow());
    // The expected border is worked out from the row's own palette and the pane colour, so the
    // test does not depend on a fixed accent.
    const QColor accent = row->palette().color(QPalette::Highlight);
    const QColor pane = inspectorPaneBackground();
    // Border at 65 % of the accent over the pane.
    const QColor border = QColor::fromRgbF(pane.redF() * 0.35f + accent.redF() * 0.65f,
                                           pane.greenF() * 0.35f + accent.greenF() * 0.65f,
                                           pane.blueF() * 0.35f + accent.blueF() * 0.65f);
    // Half a pixel below the row's top edge lies in the border line, and the middle of the width
    // keeps clear of the corners.
    EXPECT_TRUE(waitUntil([&] {
        return closeTo(grab.pixelAt(row->mapToGlobal(QPointF(row->width() / 2.0, 0.5))), border, 24);
    }));

    // The selection is cleared so that the second tap has to set it again. 4.01 is just past the
    // end, which makes the same tap seek to the start, 2.
    vm->setSelectedRegionId(std::nullopt);
    vm->seek(4.01);
    input.click(rowBlankPoint(*row));
    ASSERT_TRUE(waitUntil([&] { return vm->playheadPosition() == 2; }));
    EXPECT_EQ(vm->selectedRegionId(), (RegionRef{RegionKind::annotation, image.id}));
}

TEST_F(AnnotationsPanel, AColourPickedInARowShowsOnTheVideo) {
    AnnotationRegion arrow;
    arrow.kind = AnnotationKind::arrow;
    arrow.startSec = 0;
    arrow.endSec = 5;
    arrow.rect = QRectF(0.2, 0.2, 0.6, 0.6);
    arrow.colorRGBA = {1, 1, 1, 1};
    arrow.fontSize = 16;
    store(arrow);
    // The arrow runs from 0 to 5, so at 1 it is on the picture.
    vm->seek(1);
    // The video: a black picture with the tool overlay over it, beside the panel.
    QWidget video;
    video.setWindowFlag(Qt::FramelessWindowHint);
    video.setAutoFillBackground(true);
    QPalette black = video.palette();
    black.setColor(QPalette::Window, Qt::black);
    video.setPalette(black);
    // The panel window spans x from 60 to 360, so a video starting at 420 stays clear of it and
    // its pixels can be read.
    video.setGeometry(420, 40, 320, 180);
    auto* overlay = new VideoToolOverlayView(vm.get(), &video, &video);
    overlay->setGeometry(0, 0, 320, 180);
    video.show();
    ASSERT_TRUE(waitUntil([&] { return video.windowHandle() && video.windowHandle()->isExposed(); }));
    // Mapped on every look: the window manager may still move the window.
    const auto centre = [&] { return overlay->mapToGlobal(overlay->viewRect(arrow.rect).center()); };
    // The arrow's shaft crosses the centre of its rectangle. Seeing white there first proves that
    // the overlay draws the arrow, so a later change of that pixel comes from the pick.
    ASSERT_TRUE(waitUntil([&] { return closeTo(grab.pixelAt(centre()), Qt::white, 30); }));

    build();
    ASSERT_EQ(list()->rows().size(), 1u);
    ChapterColorPicker* picker = list()->rows()[0]->colorSliderRow()->picker();
    // The palette sits in a popover that the swatch button opens; its cells can be clicked only
    // once it is visible.
    click(*picker->swatchButton());
    ASSERT_TRUE(waitUntil([&] { return picker->popover()->isVisible(); }));
    click(*picker->paletteCell(0));
    const QColor picked = ChapterColorPickerModel::palette()[0].toQColor();
    // The model is checked before the screen, so a failure tells whether the write or the repaint
    // is missing.
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].colorRGBA == ChapterColorPickerModel::palette()[0]; }));
    EXPECT_TRUE(waitUntil([&] { return closeTo(grab.pixelAt(centre()), picked, 30); }));

    // The Width slider's ends store the range's ends.
    ValueSlider* width = list()->rows()[0]->colorSliderRow()->slider();
    // The click gives the slider the keyboard focus and may move its value as well. That does no
    // harm, because End and Home then set the two ends whatever the value was.
    click(*width);
    ASSERT_TRUE(waitUntil([&] { return width->hasFocus(); }));
    input.key(XK_End);
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].fontSize == 48; }));
    input.key(XK_Home);
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].fontSize == 2; }));
    // The width writes must leave the picked colour alone, although both go to the same record.
    EXPECT_EQ(vm->annotationRegions()[0].colorRGBA, ChapterColorPickerModel::palette()[0]);
}

TEST_F(AnnotationsPanel, TypingWritesEveryKeyWithoutAnUndoStepAndTheAutosaveFollowsTheLastKey) {
    AnnotationRegion text;
    text.kind = AnnotationKind::text;
    text.startSec = 0;
    text.endSec = 5;
    text.text = QStringLiteral("Text");
    text.colorRGBA = {1, 1, 1, 1};
    text.fontSize = 48;
    // Added through the model's own path, because the last part of the test needs a real undo step
    // to take back.
    vm->appendAnnotation(text); // one undo step, and the selection
    // With the text still selected the panel would show its style section instead of the list, and
    // there would be no row to type in.
    vm->setSelectedRegionId(std::nullopt);
    vm->setCurrentTool(ToolKind::selection);
    // Saves now, so that an autosave pending later comes from the typing.
    vm->flushAutosave();
    build();
    ASSERT_EQ(list()->rows().size(), 1u);
    AnnotationRow* row = list()->rows()[0];
    QLineEdit* field = row->textField();
    ASSERT_NE(field, nullptr);

    // The row's field takes its own press: no selection.
    click(*field);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(vm->selectedRegionId(), std::nullopt);
    // The click puts the caret wherever the pointer landed in the text. End moves it behind the
    // last letter, so the typed character is appended.
    input.key(XK_End);
    input.type(QStringLiteral("!"));
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].text == QStringLiteral("Text!"); }));
    // Each key changes the model, and the model's signal updates the field in turn. Setting the
    // same text again would move the caret, which would spoil typing in the middle of a word.
    EXPECT_EQ(field->cursorPosition(), 5) << "the echo of the typing leaves the caret";

    // A tap on the row shows the Text style section; its field writes on every key.
    input.click(rowBlankPoint(*row));
    // The selection swaps the list for the style section, so the row and field found before are
    // not touched again from here on.
    ASSERT_TRUE(waitUntil([&] { return style() && style()->textField() && style()->textField()->isVisible(); }));
    EXPECT_EQ(panel->section(PanelSectionId::style)->title(), QStringLiteral("Text"));
    QLineEdit* styleField = style()->textField();
    EXPECT_EQ(styleField->text(), QStringLiteral("Text!"));
    click(*styleField);
    ASSERT_TRUE(waitUntil([&] { return styleField->hasFocus(); }));
    // Everything is selected first, so the first key replaces the old text. The model then sees
    // "H" and "Hi", with no empty text in between.
    input.key(XK_a, Qt::ControlModifier);
    std::vector<QString> seen;
    // Records the text after each change the model reports, which shows that every key is written
    // at once and not only the final text.
    const QMetaObject::Connection watch =
        QObject::connect(vm.get(), &VideoEditorVM::annotationRegionsChanged, styleField,
                         [&] { seen.push_back(vm->annotationRegions()[0].text.value_or(QStringLiteral("<none>"))); });
    input.type(QStringLiteral("Hi"));
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].text == QStringLiteral("Hi"); }));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("H"), QStringLiteral("Hi")}));
    // The one step is the add at the start of the test; neither field has added any.
    EXPECT_EQ(vm->undoStack().size(), 1u);
    // Disconnected before the undo below: the handler reads the first record, and the undo empties
    // the list.
    QObject::disconnect(watch);

    EXPECT_TRUE(vm->isAutosavePending());
    // The test moves the clock itself instead of waiting: 1400 ms leaves the save pending, and
    // another 100 ms make up the full 1.5 s.
    clock.advance(1400ms);
    EXPECT_TRUE(vm->isAutosavePending());
    clock.advance(100ms);
    EXPECT_FALSE(vm->isAutosavePending()) << "saved 1.5 s after the last key";

    // Cleared: an empty text, and the field stays empty.
    input.key(XK_a, Qt::ControlModifier);
    input.key(XK_BackSpace);
    // In Qt a null and an empty string compare equal, but an unset optional equals neither. The
    // wait therefore ends only when an empty text is stored.
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions()[0].text == QString(); }));
    EXPECT_TRUE(vm->annotationRegions()[0].text.has_value());
    EXPECT_TRUE(styleField->text().isEmpty());

    // No step of its own: Undo takes the typing back together with the add.
    vm->undo();
    EXPECT_TRUE(vm->annotationRegions().empty());
}

TEST_F(AnnotationsPanel, TheTrashDeletesInOneStepAndADeletedSelectedImageLeavesAnEmptyStyleSection) {
    const AnnotationRegion image = imageRegion(QStringLiteral("Demo.annotation-B.png"));
    vm->appendAnnotation(image); // selected; an image keeps the full list
    build();
    ASSERT_NE(list(), nullptr);
    ASSERT_EQ(list()->rows().size(), 1u);
    // Counted after the add, so the difference below is the deletion alone.
    const std::size_t steps = vm->undoStack().size();
    click(*list()->rows()[0]->trashButton());
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions().empty(); }));
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    // The selection still names the image, which the list no longer holds: style mode,
    // the selection tool's title, no content.
    EXPECT_EQ(vm->selectedRegionId(), (RegionRef{RegionKind::annotation, image.id}));
    ASSERT_TRUE(waitUntil([&] { return panel->section(PanelSectionId::style) != nullptr; }));
    EXPECT_EQ(panel->section(PanelSectionId::style)->title(), QStringLiteral("Select"));
    // The section is there with its title, but no annotation editor was built into it, because the
    // selected id leads to no record.
    EXPECT_EQ(style(), nullptr);

    // The list comes back only when the selection no longer puts the panel into style mode, so it
    // is cleared before the undo.
    vm->setSelectedRegionId(std::nullopt);
    vm->undo();
    ASSERT_TRUE(waitUntil([&] { return list() && list()->rows().size() == 1u; }));
    // The undo brings back the same record with its id, not a new one that merely looks alike.
    EXPECT_EQ(list()->rows()[0]->region().id, image.id);
}

TEST_F(AnnotationsPanel, PresetFivePickedWithTheArrowToolIsOutlinedAndTheCustomRowGoes) {
    vm->setCurrentTool(ToolKind::arrow);
    // Width 4 keeps the tool's style from matching a preset, so the section starts out with its
    // custom row showing.
    vm->setAnnotationToolLineWidth(4);
    build();
    AnnotationStyleSection* section = style();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(panel->section(PanelSectionId::style)->title(), QStringLiteral("Arrow"));
    ASSERT_NE(section->addButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return section->diyRow()->isVisible(); }));
    EXPECT_TRUE(section->diyTile()->isSelectedTile());
    EXPECT_NE(section->toolColorPicker(), nullptr);
    EXPECT_EQ(section->toolWidthValue()->text(), QStringLiteral("4"));

    // Tile 5 is 1 * 4 + 1: second row, second column, which is the blue with heads at both ends.
    VideoAnnotationArrowPresetTile* five = section->presetTile(5);
    click(*five);
    // The mark and the custom row change together: once the four tool values match a preset, the
    // custom row has nothing left to show.
    ASSERT_TRUE(waitUntil([&] { return five->isSelectedTile() && !section->diyRow()->isVisible(); }));
    EXPECT_EQ(vm->annotationToolColorRGBA(), (CodableColor{0.22, 0.56, 0.96, 1}));
    EXPECT_EQ(vm->annotationToolArrowHeadStyle(), ArrowHeadStyle::both);
    EXPECT_EQ(section->toolWidthValue()->text(), QStringLiteral("10"));

    // On screen: the accent outline along the tile's left edge, the tile brown on the
    // unselected neighbour's.
    const QColor accent = five->palette().color(QPalette::Highlight);
    // Mapped on every look: the window manager may still move the window.
    const auto edge = [&] { return five->mapToGlobal(QPointF(1, five->height() / 2.0)); };
    // Keeps the last pixel read, so a failed wait can report the colour that was there.
    QRgb seen = 0;
    EXPECT_TRUE(waitUntil([&] { return closeTo(seen = grab.pixelAt(edge()), accent, 40); }))
        << QColor(seen).name().toStdString() << " for " << accent.name().toStdString();
    // Both heads of the glyph in the preset's blue; a head-less glyph (row 4) has none.
    const QColor blue = QColor::fromRgbF(0.22f, 0.56f, 0.96f);
    VideoMiniArrowView* glyph = five->glyph();
    // The same function that supplies the glyph's geometry, called with the tile's own size and
    // preset 5's values, tells where the heads must be. No pixel positions are written into the
    // test.
    const VideoMiniArrowGlyph geometry =
        videoMiniArrowGlyph(QSizeF(glyph->size()), ArrowHeadStyle::both, ArrowLineStyle::solid, 10);
    // The mean of a triangle's three corners lies inside it, away from the antialiased edges.
    const auto inside = [&](const QPolygonF& head) { return (head[0] + head[1] + head[2]) / 3; };
    const QImage picture = grab.grabWidget(*glyph);
    const auto colourAt = [&](QPointF p) { return picture.pixel(p.toPoint()); };
    EXPECT_TRUE(closeTo(colourAt(inside(geometry.endHead)), blue, 40));
    EXPECT_TRUE(closeTo(colourAt(inside(geometry.startHead)), blue, 40));
    // 13 is 3 * 4 + 1, the same blue in the row without heads. The spot inside the end head must
    // not be blue there, and the wider tolerance of 60 makes this check harder to pass, not
    // easier.
    VideoMiniArrowView* plain = section->presetTile(13)->glyph();
    const QImage plainPicture = grab.grabWidget(*plain);
    EXPECT_FALSE(closeTo(plainPicture.pixel(inside(geometry.endHead).toPoint()), blue, 60));
}

TEST_F(AnnotationsPanel, StyleSectionsOfTheLineToolAndTheHighlighter) {
    vm->setCurrentTool(ToolKind::line);
    build();
    ASSERT_NE(style(), nullptr);
    // Presets belong to the arrow; for the line tool the lookup gives null, while colour, line
    // style and width are still offered.
    EXPECT_EQ(style()->presetTile(0), nullptr);
    EXPECT_NE(style()->toolColorPicker(), nullptr);
    EXPECT_NE(style()->toolLineStylePicker(), nullptr);
    EXPECT_NE(style()->toolWidthSlider(), nullptr);
    // The label cuts the fraction: 12.9 reads 12, not 13. It is read without a wait, so it has to
    // follow the model's change at once.
    vm->setAnnotationToolLineWidth(12.9);
    EXPECT_EQ(style()->toolWidthValue()->text(), QStringLiteral("12"));

    vm->setCurrentTool(ToolKind::highlighter);
    // A change of tool puts a new section in place. The wait checks the section's own tool, so the
    // old one is not mistaken for it.
    ASSERT_TRUE(waitUntil([&] { return style() && style()->tool() == ToolKind::highlighter; }));
    EXPECT_EQ(style()->addButton(), nullptr);
    HighlightColorEditorView* editor = style()->highlightEditor();
    ASSERT_NE(editor, nullptr);
    // The tool's default colour is swatch 4; a depth tile pressed writes the tool colour.
    EXPECT_TRUE(editor->swatch(4)->isSelectedTile());
    EXPECT_FALSE(editor->customRow()->isVisible());
    // Depth 3 is alpha 0.74. The hue stays, so the mark moves straight down its column, from
    // swatch 4 to 3 * 4 + 0 = 12.
    click(*editor->depth(3));
    ASSERT_TRUE(waitUntil([&] { return std::abs(vm->annotationHighlightColorRGBA().a - 0.74) < 1e-9; }));
    EXPECT_TRUE(editor->swatch(12)->isSelectedTile());
    EXPECT_FALSE(vm->isAutosavePending());
}

TEST_F(AnnotationsPanel, AnAddThatCannotActBeepsLogsAndAlerts) {
    // Stands in for the application's beep and counts the calls, for as long as it is in scope.
    test::ScopedAppBeeper beeper;
    // A recording of 0.05 s has no room for an annotation, so the press on the button must fail.
    build(makeModel(Setup().withDuration(0.05)));
    ASSERT_NE(list(), nullptr);
    click(*list()->textButton());
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleTopLevel<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Could not add annotation."));
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    // Window-modal, so the alert blocks only the window it belongs to.
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(beeper.count(), 1);
    EXPECT_TRUE(test::loggedLines().contains(
        QStringLiteral("[VideoEditor] Could not add text annotation: no valid insertion range")));
    ASSERT_EQ(alert->buttons().size(), 1);
    QAbstractButton* ok = alert->buttons()[0];
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    click(*ok);
    // The alert has to close through its own button; left open, it would still block the panel's
    // window.
    ASSERT_TRUE(waitUntil([&] { return visibleTopLevel<QMessageBox>() == nullptr; }));
    EXPECT_TRUE(vm->annotationRegions().empty());
}

TEST_F(AnnotationsPanel, TheImageChooserAddsAChosenFileAndReportsARefusedOne) {
    test::ScopedAppBeeper beeper;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    const QString good = path(QStringLiteral("Logo.png"));
    // The suffix is in capitals, and the log lines below must give the name exactly as it is
    // written here.
    const QString refused = path(QStringLiteral("Fake.PNG"));
    ASSERT_TRUE(picture.save(good, "PNG"));
    ASSERT_TRUE(picture.save(refused, "JPEG")); // JPEG bytes under a PNG name
    build();
    ASSERT_NE(list(), nullptr);

    // Opens the chooser and enters a file, or cancels with Escape when given none. A failed
    // assertion in here leaves only this function, so the checks after each call also cover a
    // chooser that did not work.
    const auto choose = [&](const std::optional<QString>& file) {
        // Back from the last dialog first: a press before the window manager gives the
        // window back goes nowhere.
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && !QApplication::activeModalWidget(); }, 10s));
        click(*list()->imageButton());
        QFileDialog* dialog = nullptr;
        const bool shown = waitUntil([&] { return (dialog = visibleTopLevel<QFileDialog>()) != nullptr; });
        ASSERT_TRUE(shown);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose an image annotation."));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // Typed keys go to the window with the focus, so the chooser must be active first or the
        // path would be typed into the panel.
        ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow(); }, 5s));
        if (file) {
            input.type(*file);
            // The first Return may only close the name completer's list.
            for (int tries = 0; tries < 3 && visibleTopLevel<QFileDialog>(); ++tries) {
                // Return is pressed again only while the chooser is still open, up to three times.
                // A press after it had closed would go to the panel's window.
                input.key(XK_Return);
                waitUntil([&] { return visibleTopLevel<QFileDialog>() == nullptr; }, 2s);
            }
        } else {
            input.key(XK_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return visibleTopLevel<QFileDialog>() == nullptr; }));
    };

    choose(std::nullopt);
    // Lets handlers that are still queued run, so a cancelled chooser that adds something late
    // would be noticed.
    QApplication::processEvents();
    EXPECT_TRUE(vm->annotationRegions().empty());
    EXPECT_EQ(beeper.count(), 0);

    choose(good);
    ASSERT_TRUE(waitUntil([&] { return vm->annotationRegions().size() == 1u; }));
    const AnnotationRegion& added = vm->annotationRegions()[0];
    EXPECT_EQ(added.kind, AnnotationKind::image);
    EXPECT_EQ(vm->selectedRegionId(), (RegionRef{RegionKind::annotation, added.id}));
    // The added image is selected, and as an image it leaves the list in place, with its row
    // highlighted.
    ASSERT_TRUE(waitUntil([&] { return list() && list()->rows().size() == 1u; }));
    EXPECT_TRUE(list()->rows()[0]->isSelectedRow());
    // Compared with the name in the record and not with the chosen file's, because the record's
    // name is what the row has to show.
    EXPECT_EQ(list()->rows()[0]->fileLine()->accessibleName(), added.imageFileName.value_or(QString()));

    choose(refused);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleTopLevel<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Could not add image annotation."));
    // One beep for the whole test: the cancelled chooser and the accepted file made none.
    EXPECT_EQ(beeper.count(), 1);
    const QStringList lines = test::loggedLines();
    // lastIndexOf() gives -1 for a line that is missing. The first check rules that out for the
    // model's line, and the second then fails if the panel's line is missing or comes first.
    const qsizetype modelLine = lines.lastIndexOf(QStringLiteral("[VideoEditor] Image annotation signature validation failed: Fake.PNG"));
    const qsizetype panelLine = lines.lastIndexOf(QStringLiteral("[VideoEditor] Failed to add image annotation: Fake.PNG"));
    ASSERT_GE(modelLine, 0);
    EXPECT_GT(panelLine, modelLine);
    click(*alert->buttons()[0]);
    ASSERT_TRUE(waitUntil([&] { return visibleTopLevel<QMessageBox>() == nullptr; }));
    // The image added before is still the only one; the refused file has left no record behind.
    EXPECT_EQ(vm->annotationRegions().size(), 1u);
}

} // namespace
} // namespace vesk
