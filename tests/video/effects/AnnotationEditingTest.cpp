// The rules behind the panel's annotation editors, over a real editor: the one write path,
// the highlight colour editor, the arrow presets and their glyph, and the add actions.
#include "support/LogLines.h"
#include "support/video/VideoModelFixture.h"
#include "video/effects/model/AnnotationAdds.h"
#include "video/effects/model/AnnotationEdits.h"
#include "video/effects/model/ArrowPresets.h"
#include "video/effects/model/HighlightColorEditing.h"
#include "video/effects/model/VideoMiniArrowGlyph.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The id is left at the record's default, and the tests count on two calls giving different ids,
// since every edit finds its record by id.
AnnotationRegion region(AnnotationKind kind, CodableColor color = {1, 1, 1, 1}, double size = 10) {
    AnnotationRegion r;
    r.kind = kind;
    r.startSec = 1;
    r.endSec = 4;
    r.colorRGBA = color;
    r.fontSize = size;
    return r;
}

// Compares channel by channel with a tolerance, because stored colours may come out of arithmetic.
// A missing colour ends this helper only, not the test that called it.
void expectColor(const std::optional<CodableColor>& actual, const CodableColor& expected) {
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->r, expected.r, 1e-9);
    EXPECT_NEAR(actual->g, expected.g, 1e-9);
    EXPECT_NEAR(actual->b, expected.b, 1e-9);
    EXPECT_NEAR(actual->a, expected.a, 1e-9);
}

class AnnotationEditing : public test::VideoModelTest {
protected:
    // A stored list without an undo step, and the autosave it armed forgotten.
    AnnotationRegion store(const AnnotationRegion& r) {
        // Works on a copy and hands the whole list back, the way the model takes its annotations.
        // Forgetting the autosave afterwards matters: a later isAutosavePending() then speaks for
        // the edit under test and not for this set-up.
        std::vector<AnnotationRegion> list = vm->annotationRegions();
        list.push_back(r);
        vm->setAnnotationRegions(list);
        vm->cancelPendingAutosave();
        return r;
    }
    // at() throws when the index is missing, so a test that expects too many records fails instead
    // of reading past the list.
    const AnnotationRegion& stored(std::size_t index = 0) const { return vm->annotationRegions().at(index); }

    std::shared_ptr<VideoEditorVM> vm = makeModel();
};

TEST_F(AnnotationEditing, RowWritesChangeOneFieldArmTheAutosaveAndRecordNoUndoStep) {
    const AnnotationRegion arrow = store(region(AnnotationKind::arrow, {0.2, 0.4, 0.6, 0.5}));
    // The picked alpha of 0.2 differs from the stored 0.5 on purpose; with equal values the test
    // could not tell whose alpha was kept.
    EXPECT_TRUE(AnnotationEdits::pickColor(*vm, arrow.id, {0.9, 0.1, 0.3, 0.2}));
    expectColor(stored().colorRGBA, {0.9, 0.1, 0.3, 0.5}); // the record keeps its own alpha
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_TRUE(vm->undoStack().empty());

    // Unlike a pick, a reset replaces the alpha too: 0.5 goes back to 1 together with the three
    // colour channels.
    AnnotationEdits::resetColor(*vm, arrow.id);
    EXPECT_EQ(stored().colorRGBA, (CodableColor{1, 1, 1, 1}));
    AnnotationEdits::setFontSize(*vm, arrow.id, 48);
    EXPECT_EQ(stored().fontSize, 48);
    // The write path goes through the whole record, so fields that were not edited are checked as
    // well.
    EXPECT_EQ(stored().kind, AnnotationKind::arrow);
    EXPECT_EQ(stored().startSec, arrow.startSec);

    // Text: an emptied field stores an empty text, not none.
    const AnnotationRegion text = store(region(AnnotationKind::text));
    // A null QString still counts as a text here. The has_value() check below keeps "emptied"
    // apart from "never set", which isEmpty() alone could not do.
    AnnotationEdits::setText(*vm, text.id, QString());
    ASSERT_TRUE(stored(1).text.has_value());
    EXPECT_TRUE(stored(1).text->isEmpty());
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST_F(AnnotationEditing, LineStyleReadsOnlyExactRawValuesAndWritesLowerCase) {
    // Reading is case-sensitive: "Dashed" is treated like the unknown "wavy", and both fall back
    // to solid, as does a record with no style at all.
    const struct {
        std::optional<QString> raw;
        ArrowLineStyle shown;
    } cases[] = {
        {std::nullopt, ArrowLineStyle::solid},
        {QStringLiteral("solid"), ArrowLineStyle::solid},
        {QStringLiteral("dashed"), ArrowLineStyle::dashed},
        {QStringLiteral("dotted"), ArrowLineStyle::dotted},
        {QStringLiteral("Dashed"), ArrowLineStyle::solid},
        {QStringLiteral("wavy"), ArrowLineStyle::solid},
    };
    for (const auto& c : cases) {
        AnnotationRegion r = region(AnnotationKind::line);
        r.lineStyleRaw = c.raw;
        EXPECT_EQ(AnnotationEdits::lineStyleOf(r), c.shown) << c.raw.value_or(QStringLiteral("none")).toStdString();
    }
    AnnotationRegion r = region(AnnotationKind::arrow);
    r.lineStyleRaw = QStringLiteral("Dashed");
    store(r);
    // The record starts with "Dashed", which reads as solid. Setting dashed must therefore replace
    // the raw string, and the result is the lower-case form that reads back as dashed.
    AnnotationEdits::setLineStyle(*vm, r.id, ArrowLineStyle::dashed);
    EXPECT_EQ(stored().lineStyleRaw, QStringLiteral("dashed"));
}

TEST_F(AnnotationEditing, AWriteForAGoneIdChangesNothingAndTheEditorShowsItsCopy) {
    const AnnotationRegion kept = store(region(AnnotationKind::arrow));
    // This record is never stored, so its id is unknown to the model. It stands for an editor that
    // still holds its copy after the record was deleted.
    AnnotationRegion gone = region(AnnotationKind::text, {0.1, 0.2, 0.3, 1});
    const std::vector<AnnotationRegion> before = vm->annotationRegions();
    EXPECT_FALSE(AnnotationEdits::setText(*vm, gone.id, QStringLiteral("x")));
    EXPECT_FALSE(AnnotationEdits::pickColor(*vm, gone.id, {0, 0, 0, 1}));
    // A failed write must leave the list equal to the snapshot and must not arm the autosave, or a
    // stale editor would cause a save with nothing changed.
    EXPECT_EQ(vm->annotationRegions(), before);
    EXPECT_FALSE(vm->isAutosavePending());
    // With no stored record to read, current() hands back the values of the copy passed in, so an
    // open editor still has something to show.
    EXPECT_EQ(AnnotationEdits::current(*vm, gone).colorRGBA, gone.colorRGBA);

    // Two records of one id (a hand-edited project): writes go to the first.
    store(kept);
    // Both records start at size 10. Only the one at index 0 becomes 30; an edit that touched
    // every match would change the second too.
    AnnotationEdits::setFontSize(*vm, kept.id, 30);
    EXPECT_EQ(stored(0).fontSize, 30);
    EXPECT_EQ(stored(1).fontSize, kept.fontSize);
}

// A text fills its rectangle in the movie: its font size grows and shrinks the rectangle
// about its centre, kept inside the picture; other kinds keep theirs.
TEST_F(AnnotationEditing, ATextsFontSizeScalesItsRectangleInsideThePicture) {
    // The factor is to / from. From 20 to 40 it is 2: 0.2 x 0.1 about the centre (0.5, 0.45)
    // becomes 0.4 x 0.2 at (0.3, 0.35). At the edge the centre is x = 0.15 and the new width 0.6,
    // which would start at -0.15, so the rectangle is moved to 0 with its size kept. In the last
    // case the factor 4 would give 2.4, so the size is limited to 1.
    const struct {
        const char* name;
        QRectF rect;
        double from;
        double to;
        QRectF expected;
    } cases[] = {
        {"doubled about the centre", {0.4, 0.4, 0.2, 0.1}, 20, 40, {0.3, 0.35, 0.4, 0.2}},
        {"halved", {0.4, 0.4, 0.2, 0.1}, 40, 20, {0.45, 0.425, 0.1, 0.05}},
        {"pushed back inside at an edge", {0.0, 0.45, 0.3, 0.1}, 10, 20, {0.0, 0.4, 0.6, 0.2}},
        {"never beyond the picture", {0.2, 0.2, 0.6, 0.6}, 10, 40, {0.0, 0.0, 1.0, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the list first puts this case's record at index 0, where stored() looks by
        // default.
        vm->setAnnotationRegions({});
        AnnotationRegion text = region(AnnotationKind::text, {1, 1, 1, 1}, c.from);
        text.rect = c.rect;
        store(text);
        ASSERT_TRUE(AnnotationEdits::setFontSize(*vm, text.id, c.to));
        EXPECT_EQ(stored().fontSize, c.to);
        EXPECT_NEAR(stored().rect.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(stored().rect.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(stored().rect.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(stored().rect.height(), c.expected.height(), 1e-9);
    }
    vm->setAnnotationRegions({});
    // The same doubling from 20 to 40 as in the first case, on a kind other than text: the size
    // changes and the rectangle must not.
    AnnotationRegion callout = region(AnnotationKind::callout, {1, 0, 0, 1}, 20);
    callout.rect = QRectF(0.4, 0.4, 0.2, 0.1);
    store(callout);
    AnnotationEdits::setFontSize(*vm, callout.id, 40);
    EXPECT_EQ(stored().rect, callout.rect);
}

TEST_F(AnnotationEditing, RowHeaderAndFileLine) {
    AnnotationRegion arrow = region(AnnotationKind::arrow);
    // The fractions show that times are cut to whole seconds, not rounded: 65.4 s gives 1:05, and
    // 125.9 s below gives 2:05 where rounding would give 2:06.
    arrow.startSec = 65.4;
    arrow.endSec = 70.4;
    EXPECT_EQ(AnnotationEdits::rowHeader(arrow), QStringLiteral("1:05 \u2013 1:10 \u00B7 Arrow"));
    AnnotationRegion image = region(AnnotationKind::image);
    image.startSec = 125.9;
    image.endSec = 130.2;
    EXPECT_EQ(AnnotationEdits::rowHeader(image), QStringLiteral("2:05 \u2013 2:10 \u00B7 Image"));
    EXPECT_EQ(AnnotationEdits::imageFileLine(image), QStringLiteral("Missing image"));
    // A name that is set but empty is treated like no name at all, so the row does not show a
    // blank line.
    image.imageFileName = QString();
    EXPECT_EQ(AnnotationEdits::imageFileLine(image), QStringLiteral("Missing image"));
    image.imageFileName = QStringLiteral("Demo.annotation-1.png");
    EXPECT_EQ(AnnotationEdits::imageFileLine(image), QStringLiteral("Demo.annotation-1.png"));
}

// ----- Highlight colour editor ---------------------------------------------------------

TEST_F(AnnotationEditing, HighlightMarksFollowTheColourForARegionAndForTheTool) {
    // Swatch numbers run along the rows, four to a row, and the row is the depth: 12 is row 3,
    // column 0. Its case has red, green and blue each 0.03 off and still matches, while 0.46 lies
    // 0.04 from the depth 0.42 and matches nothing. The grey has a known depth but no known hue,
    // so the depth is marked without a swatch.
    const struct {
        CodableColor color;
        std::optional<std::size_t> swatch;
        std::optional<std::size_t> depth;
    } cases[] = {
        {{1, 0.86, 0.2, 0.42}, 4, 1},   // second row, first column
        {{1, 0.86, 0.2, 0.44}, 4, 1},   // within 0.03
        {{1, 0.86, 0.2, 0.46}, {}, {}}, // neither: the custom tile
        {{0.5, 0.5, 0.5, 0.42}, {}, 1},
        {{1.03, 0.83, 0.23, 0.74}, 12, 3},
    };
    // The same table runs twice, because the editor reads its colour from the tool when it has no
    // target and from the stored record when it has one.
    for (const bool tool : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (tool ? "tool " : "region ") << c.color.r << " " << c.color.a);
            std::optional<AnnotationRegion> target;
            if (tool) {
                vm->setAnnotationHighlightColorRGBA(c.color);
            } else {
                vm->setAnnotationRegions({});
                target = store(region(AnnotationKind::highlight, c.color));
            }
            const HighlightColorEditing editing(*vm, target);
            // An empty optional equals no index, so for a colour without a swatch this loop
            // requires all sixteen to be unmarked.
            for (std::size_t i = 0; i < 16; ++i)
                EXPECT_EQ(editing.isSwatchSelected(i), c.swatch == i) << "swatch " << i;
            // The custom tile depends on the swatch alone. The grey case shows it although a depth
            // is marked at the same time.
            EXPECT_EQ(editing.showsCustomTile(), !c.swatch.has_value());
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(editing.isDepthSelected(i), c.depth == i) << "depth " << i;
        }
    }
}

TEST_F(AnnotationEditing, HighlightWritesKeepWhatTheyShould) {
    const AnnotationRegion highlight = store(region(AnnotationKind::highlight, {0.5, 0.6, 0.7, 0.3}));
    HighlightColorEditing editing(*vm, highlight);

    // Depth 2 is alpha 0.58; red, green and blue stay as they were stored.
    editing.applyDepth(2); // the depth alone
    expectColor(stored().colorRGBA, {0.5, 0.6, 0.7, 0.58});
    EXPECT_TRUE(vm->isAutosavePending());
    // The pick keeps 0.58, the depth just written, and not the 0.3 of the copy the editor was
    // built with. Each write therefore has to start from the stored record, or edits made in a row
    // would undo each other.
    editing.pick({0.1, 0.2, 0.3, 1}); // the hue alone
    expectColor(stored().colorRGBA, {0.1, 0.2, 0.3, 0.58});
    // Swatch 1 is row 0, column 1: the second base colour at the first depth, 0.30. It sets hue
    // and depth together, so the 0.58 is gone.
    editing.applySwatch(1); // all four
    const CodableColor green = HighlightColorEditing::baseColors()[1];
    expectColor(stored().colorRGBA, green.withAlpha(0.30));
    // The reset value is the colour of swatch 4, so a reset highlight shows a marked swatch rather
    // than the custom tile.
    editing.reset();
    expectColor(stored().colorRGBA, {1, 0.86, 0.2, 0.42});
    EXPECT_TRUE(vm->undoStack().empty());

    // The tool's colour: written directly, never saved.
    vm->cancelPendingAutosave();
    HighlightColorEditing tool(*vm, std::nullopt);
    // 6 is 1 * 4 + 2: the third base colour at the second depth, 0.42.
    tool.applySwatch(6);
    expectColor(vm->annotationHighlightColorRGBA(), HighlightColorEditing::baseColors()[2].withAlpha(0.42));
    // Depth 0 changes the tool's alpha from 0.42 to 0.30. The autosave was cleared just before the
    // tool's writes, so the check below would catch either of them arming it.
    tool.applyDepth(0);
    EXPECT_DOUBLE_EQ(vm->annotationHighlightColorRGBA().a, 0.30);
    EXPECT_FALSE(vm->isAutosavePending());
}

TEST_F(AnnotationEditing, HighlightHelpTexts) {
    // The channels are rounded to bytes: 0.86 * 255 is 219.3, so DB, and 0.2 * 255 is 51, so 33.
    // The alpha becomes a whole percentage.
    EXPECT_EQ(HighlightColorEditing::swatchHelpText(HighlightColorEditing::swatchColors()[4], false),
              QStringLiteral("#FFDB33 42%"));
    // Halves round up: 0.5 * 255 is 127.5 and gives 80 in hex, and 12.5 % gives 13 %. The second
    // argument adds the prefix for a custom colour.
    EXPECT_EQ(HighlightColorEditing::swatchHelpText({0.5, 0.5, 0.5, 0.125}, true), QStringLiteral("DIY #808080 13%"));
    EXPECT_EQ(HighlightColorEditing::depthHelpText(0), QStringLiteral("30%"));
    EXPECT_EQ(HighlightColorEditing::depthHelpText(3), QStringLiteral("74%"));
}

// ----- Arrow presets -------------------------------------------------------------------

TEST_F(AnnotationEditing, TheToolStyleSelectsAPresetOnlyWhenAllFourMatch) {
    // The default tool colour is no palette colour: no preset.
    vm->setAnnotationToolLineWidth(4);
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::toolStyle(*vm)), std::nullopt);

    // Without an id the preset goes to the tool settings, which are not part of the saved project;
    // that is why no autosave is pending afterwards.
    ArrowPresets::apply(*vm, 0, std::nullopt);
    EXPECT_EQ(vm->annotationToolColorRGBA(), (CodableColor{0.93, 0.27, 0.27, 1}));
    EXPECT_EQ(vm->annotationToolLineWidth(), 10);
    EXPECT_EQ(vm->annotationToolLineStyle(), ArrowLineStyle::solid);
    EXPECT_EQ(vm->annotationToolArrowHeadStyle(), ArrowHeadStyle::end);
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::toolStyle(*vm)), 0);
    EXPECT_FALSE(vm->isAutosavePending());

    // The width may differ from the preset's by less than half a unit: 9.6 is 0.4 away from 10 and
    // still selects preset 0, but 9.5 is exactly 0.5 away and does not.
    vm->setAnnotationToolLineWidth(9.6);
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::toolStyle(*vm)), 0);
    vm->setAnnotationToolLineWidth(9.5);
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::toolStyle(*vm)), std::nullopt);

    // Preset 9: column 2's blue, row 3 (start head, dashed, 8).
    ArrowPresets::apply(*vm, 9, std::nullopt);
    // Presets are numbered along the rows, four to a row, so 9 is 2 * 4 + 1. Reading the style
    // back must select the same preset, or the grid would not mark the tile just pressed.
    const ArrowStyle nine = ArrowPresets::toolStyle(*vm);
    EXPECT_EQ(nine.color, (CodableColor{0.22, 0.56, 0.96, 1}));
    EXPECT_EQ(nine.head, ArrowHeadStyle::start);
    EXPECT_EQ(nine.line, ArrowLineStyle::dashed);
    EXPECT_EQ(ArrowPresets::selectedPreset(nine), 9);
}

TEST_F(AnnotationEditing, ASelectedArrowIsReadFromItsRecordAndAPresetWritesItsFourFields) {
    // The alpha of 0.4 does not keep this colour from matching preset 2, so the comparison leaves
    // alpha out. The unset line style reads as solid.
    AnnotationRegion arrow = region(AnnotationKind::arrow, {0.2, 0.78, 0.35, 0.4}, 10);
    arrow.arrowHeadStyleRaw = QStringLiteral("sideways"); // not a head style: an end head
    arrow.text = QStringLiteral("kept");
    store(arrow);
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::effectiveStyle(*vm, arrow)), 2);

    const std::size_t steps = vm->undoStack().size();
    // 15 is 3 * 4 + 3, the last tile. An arrow keeps its line width in fontSize, so the preset's
    // width 6 lands there, and the raw head style that could not be read is replaced by a known
    // one.
    EXPECT_TRUE(ArrowPresets::apply(*vm, 15, arrow.id));
    EXPECT_EQ(stored().colorRGBA, (CodableColor{1.0, 0.74, 0.0, 1}));
    EXPECT_EQ(stored().fontSize, 6);
    EXPECT_EQ(stored().lineStyleRaw, QStringLiteral("dotted"));
    EXPECT_EQ(stored().arrowHeadStyleRaw, QStringLiteral("none"));
    EXPECT_EQ(stored().text, QStringLiteral("kept"));
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_EQ(vm->undoStack().size(), steps);
    // The copy passed in still holds the old style. Preset 15 comes out only because the style is
    // looked up by id in the model.
    EXPECT_EQ(ArrowPresets::selectedPreset(ArrowPresets::effectiveStyle(*vm, arrow)), 15);

    // Gone: nothing written, and the grid reads the copy.
    vm->setAnnotationRegions({});
    EXPECT_FALSE(ArrowPresets::apply(*vm, 0, arrow.id));
    EXPECT_TRUE(vm->annotationRegions().empty());
    // With the record gone the width is that of the copy, 10, and not the 6 written to the record
    // before it was removed.
    EXPECT_EQ(ArrowPresets::effectiveStyle(*vm, arrow).width, 10);
}

TEST(VideoMiniArrow, GeometryOfAnEightyPointTile) {
    // The arrow runs from the upper right to the lower left, 6 points in from the edges: x from 72
    // - 6 = 66 to 6, y from 6 to 34 - 6 = 28.
    const VideoMiniArrowGlyph solid = videoMiniArrowGlyph(QSizeF(72, 34), ArrowHeadStyle::end, ArrowLineStyle::solid, 4);
    EXPECT_EQ(solid.start, QPointF(66, 6));
    EXPECT_EQ(solid.end, QPointF(6, 28));
    EXPECT_EQ(solid.penWidth, 1);
    EXPECT_TRUE(solid.dashInPoints.isEmpty());
    EXPECT_TRUE(solid.startHead.isEmpty());
    ASSERT_EQ(solid.endHead.size(), 3);
    EXPECT_EQ(solid.endHead[0], solid.end);
    // The shaft stops short of the tip where there is a head. At the start there is none, so the
    // shaft begins at the start point itself.
    EXPECT_NEAR(QLineF(solid.shaftEnd, solid.end).length(), 8.660254037844387, 1e-9);
    EXPECT_EQ(solid.shaftStart, solid.start);

    const VideoMiniArrowGlyph dashed = videoMiniArrowGlyph(QSizeF(72, 34), ArrowHeadStyle::both, ArrowLineStyle::dashed, 10);
    EXPECT_EQ(dashed.penWidth, 2);
    EXPECT_EQ(dashed.dashInPoints, (QList<qreal>{5, 3}));
    // Qt multiplies a dash pattern by the pen width, so the lengths in points are divided by it
    // first: 5 / 2 is 2.5 and 3 / 2 is 1.5.
    EXPECT_EQ(dashed.penDashPattern(), (QList<qreal>{2.5, 1.5})); // QPen counts in pen widths
    EXPECT_EQ(dashed.startHead.size(), 3);
    EXPECT_NEAR(QLineF(dashed.start, dashed.shaftStart).length(), 8.660254037844387, 1e-9);
    EXPECT_EQ(videoMiniArrowGlyph(QSizeF(72, 34), ArrowHeadStyle::none, ArrowLineStyle::dotted, 6).dashInPoints,
              (QList<qreal>{2, 3}));
}

// ----- Adds ----------------------------------------------------------------------------

TEST_F(AnnotationEditing, TheTextAddTakesFiveSecondsAtThePlayheadCutAtTheEnd) {
    // At the very end of a 60 s recording the start is pulled back to 59.9, so the text still has
    // a length. In the 3 s recording 1 + 5 would be 6, and the end is cut to 3.
    const struct {
        double duration;
        double playhead;
        double start;
        double end;
    } cases[] = {{60, 60, 59.9, 60}, {3, 1, 1, 3}, {60, 10, 10, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s at " << c.playhead);
        std::shared_ptr<VideoEditorVM> model = makeModel(Setup().withDuration(c.duration));
        model->setPlayheadPosition(c.playhead);
        // An empty optional means the add succeeded; a value would carry the failure's texts.
        EXPECT_EQ(AnnotationAdds::addText(*model), std::nullopt);
        ASSERT_EQ(model->annotationRegions().size(), 1u);
        const AnnotationRegion& text = model->annotationRegions()[0];
        EXPECT_NEAR(text.startSec, c.start, 1e-9);
        EXPECT_NEAR(text.endSec, c.end, 1e-9);
        EXPECT_EQ(text.text, QStringLiteral("Text"));
        EXPECT_EQ(text.rect, QRectF(0.1, 0.75, 0.35, 0.08));
        EXPECT_EQ(text.fontSize, 48);
        EXPECT_EQ(text.colorRGBA, (CodableColor{1, 1, 1, 1}));
        // An add is one undo step, unlike the field edits above, and it leaves the new record
        // selected.
        EXPECT_EQ(model->undoStack().size(), 1u);
        EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::annotation, text.id}));
    }
}

TEST_F(AnnotationEditing, AddsInATooShortRecordingFailWithTheirTexts) {
    // 0.05 s is less than the 0.1 s that the text at the end of a recording is given above, so
    // there is no range to insert into.
    std::shared_ptr<VideoEditorVM> model = makeModel(Setup().withDuration(0.05));
    const std::optional<AnnotationFailure> text = AnnotationAdds::addText(*model);
    ASSERT_TRUE(text);
    // A failure carries two texts: a general one for the user and a log line that names the kind
    // of annotation and the reason.
    EXPECT_EQ(text->userText, QStringLiteral("Could not add annotation."));
    EXPECT_EQ(text->logText, QStringLiteral("[VideoEditor] Could not add text annotation: no valid insertion range"));
    const std::optional<AnnotationFailure> arrow = AnnotationAdds::addArrow(*model);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->logText, QStringLiteral("[VideoEditor] Could not add arrow annotation: no valid insertion range"));
    EXPECT_TRUE(model->annotationRegions().empty());
    EXPECT_TRUE(model->undoStack().empty());
}

TEST_F(AnnotationEditing, ARefusedImageNamesItsFileAfterTheModelsOwnReason) {
    // PNG bytes under a JPEG name.
    QImage picture(4, 4, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved.
    picture.fill(Qt::red);
    const QString file = path(QStringLiteral("shot.jpg"));
    // The explicit format overrides the one Qt would take from the file name, which is how the
    // bytes and the suffix come to disagree.
    ASSERT_TRUE(picture.save(file, "PNG"));
    const std::optional<AnnotationFailure> failure = AnnotationAdds::addImage(*vm, file);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->userText, QStringLiteral("Could not add image annotation."));
    EXPECT_EQ(failure->logText, QStringLiteral("[VideoEditor] Failed to add image annotation: shot.jpg"));
    // This line is logged by the model itself during the add. The line that names the failed add
    // is only returned, for the caller to log.
    EXPECT_TRUE(test::loggedLines().contains(
        QStringLiteral("[VideoEditor] Image annotation signature validation failed: shot.jpg")));
    EXPECT_TRUE(vm->annotationRegions().empty());
    EXPECT_TRUE(vm->undoStack().empty());

    const QString good = path(QStringLiteral("shot.png"));
    // The same picture under a name that fits its bytes is accepted, so the refusal above came
    // from the mismatch and not from the picture.
    ASSERT_TRUE(picture.save(good, "PNG"));
    EXPECT_EQ(AnnotationAdds::addImage(*vm, good), std::nullopt);
    ASSERT_EQ(vm->annotationRegions().size(), 1u);
    EXPECT_EQ(vm->annotationRegions()[0].kind, AnnotationKind::image);
}

} // namespace
} // namespace vesk
