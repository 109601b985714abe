// The spotlight, simplify and loupe panels on the offscreen platform: typed fields,
// switches and swatches, and what each leaves in the tool style.
#include "InspectorFixtures.h"

#include "inspector/EffectPanelWrites.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/EffectPanels.h"
#include "inspector/panels/EffectRows.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "inspector/view/ToolOptionsBody.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace vesk {
namespace {

// Stands in for a user's edit. setText clears the line edit's modified flag and does not emit
// editingFinished, so the flag is set after the text and the signal is emitted by hand. In the
// other order the row would see an unmodified field.
void typeInField(NumericSliderRow* row, const QString& text) {
    row->field()->setText(text);
    row->field()->setModified(true);
    emit row->field()->editingFinished();
}

// The field rules of each slider row: what a typed text stores, and what a stored value shows.
struct FieldCase {
    // Key into the test's rows map. It is looked up with at(), so a misspelt name throws instead
    // of adding an empty entry.
    const char* row;
    QString typed;
    // Expected value in the style's own units, which need not be those of the field: Dim typed as
    // 50 is stored as 0.5.
    double stored;
};

// Typing writes straight into the tool style, while values set on the style directly reach the
// widgets through refresh(). The test goes both ways, then walks the rows whose visibility hangs
// on another value.
TEST(SpotlightPanel, FieldsClampAndSnapAndDependentRowsFollowTheStyle) {
    auto vm = test::blankModel();
    SpotlightPanel panel(*vm);
    ToolStyleState* s = vm->styles();
    // Pairs a row with a reader of the style property behind it. The reader is a function because
    // the value has to be fetched after the typing, not when the map is built.
    const std::map<std::string, std::pair<NumericSliderRow*, std::function<double()>>> rows{
        {"Dim", {panel.dimRow(), [s] { return s->spotlightDimAlpha(); }}},
        {"Border", {panel.borderRow(), [s] { return s->spotlightBorderWidth(); }}},
    };
    // The cases share one panel and run in order, so "abc" expects the 0.85 that "100" left
    // behind: text that is no number keeps the old value. Dim is clamped to 20…85 and snaps to
    // steps of 5, so 47 becomes 45. Border snaps to halves up to 8, so 0.7 becomes 0.5, and it
    // accepts a decimal comma and surrounding spaces.
    const FieldCase cases[] = {
        {"Dim", "50", 0.5}, {"Dim", "5", 0.2}, {"Dim", "47", 0.45}, {"Dim", "100", 0.85}, {"Dim", "abc", 0.85},
        {"Border", "1,5", 1.5}, {"Border", "9", 8}, {"Border", "0.7", 0.5}, {"Border", " 2 ", 2},
    };
    for (const FieldCase& c : cases) {
        const auto& [row, read] = rows.at(c.row);
        typeInField(row, c.typed);
        EXPECT_NEAR(read(), c.stored, 1e-9) << c.row << " " << c.typed.toStdString();
    }
    // The last border text was " 2 "; after a refresh the field shows the stored value with one
    // decimal. Dim, below, shows a whole percentage.
    panel.refresh();
    EXPECT_EQ(panel.borderRow()->field()->text(), "2.0");
    s->setSpotlightDimAlpha(0.35);
    panel.refresh();
    EXPECT_EQ(panel.dimRow()->field()->text(), "35");

    // Style only with an outline; the corner only for the rounded shape.
    s->setSpotlightBorderWidth(0);
    panel.refresh();
    EXPECT_TRUE(panel.styleRow()->isHidden());
    // Half a unit is already an outline, so the row must return at 0.5, not first at 1.
    s->setSpotlightBorderWidth(0.5);
    panel.refresh();
    EXPECT_FALSE(panel.styleRow()->isHidden());
    for (MosaicShape shape : {MosaicShape::rect, MosaicShape::ellipse}) {
        s->setSpotlightShape(shape);
        panel.refresh();
        EXPECT_TRUE(panel.cornerRows()->isHidden());
    }
    // The rounded segment is the second; picking it is what the user does.
    panel.shapeRow()->picker()->segment(1)->click();
    // The click itself has written the shape, before any refresh. The corner group is checked
    // after the refresh that follows.
    EXPECT_EQ(s->spotlightShape(), MosaicShape::roundedRect);
    panel.refresh();
    ASSERT_FALSE(panel.cornerRows()->isHidden());
    OptionalNumericRow* corner = panel.cornerRows()->rows();
    // With no radius stored the group shows "Auto" in place of the number. The two swap as soon as
    // the switch is clicked, without a refresh from the test, and the radius starts at 12.
    EXPECT_FALSE(corner->autoLabel()->isHidden());
    EXPECT_TRUE(corner->numericRow()->isHidden());
    corner->toggle()->click();
    EXPECT_EQ(s->spotlightCornerRadius(), std::optional<double>(12));
    EXPECT_TRUE(corner->autoLabel()->isHidden());
    EXPECT_FALSE(corner->numericRow()->isHidden());
    EXPECT_EQ(corner->numericRow()->field()->text(), "12");
    // No layer is selected, so all these edits touched the tool style alone and left no undo step.
    EXPECT_TRUE(vm->undoStack().empty());
}

// The dim colour is optional: no value means the switch is off and the colour row hidden.
// Switching on stores opaque black, and a preset or the colour well then replaces it.
TEST(SpotlightPanel, DimColorSwitchWellAndPresets) {
    auto vm = test::blankModel();
    SpotlightPanel panel(*vm);
    ToolStyleState* s = vm->styles();
    DimColorRows* dim = panel.dimColorRows();
    EXPECT_FALSE(dim->toggle()->isChecked());
    EXPECT_TRUE(dim->colorRow()->isHidden());

    dim->toggle()->click();
    EXPECT_EQ(s->spotlightDimColor(), std::optional<CodableColor>(CodableColor{0, 0, 0, 1}));
    EXPECT_FALSE(dim->colorRow()->isHidden());
    // The preset is picked so that the stored colour differs from black; otherwise the off and on
    // below could not tell a forgotten colour from a kept one.
    dim->preset(2)->click();
    EXPECT_EQ(s->spotlightDimColor(), std::optional<CodableColor>(CodableColor{0.05, 0.1, 0.25, 1}));
    // Off forgets the colour: on again is black.
    dim->toggle()->click();
    EXPECT_EQ(s->spotlightDimColor(), std::nullopt);
    EXPECT_TRUE(dim->colorRow()->isHidden());
    dim->toggle()->click();
    EXPECT_EQ(s->spotlightDimColor(), std::optional<CodableColor>(CodableColor{0, 0, 0, 1}));

    // A half-transparent pick is stored opaque.
    setDimColorFromWell(*vm, {0.2, 0.4, 0.6, 0.5});
    EXPECT_EQ(s->spotlightDimColor(), std::optional<CodableColor>(CodableColor{0.2, 0.4, 0.6, 1}));
}

TEST(SimplifyPanel, PaletteMarksNearlyEqualColoursAndPickersStoreOpaque) {
    auto vm = test::blankModel();
    ToolOptionsState state;
    SimplifyPanel panel(*vm, state);
    ToolStyleState* s = vm->styles();
    struct Case {
        CodableColor stroke;
        // Index of the swatch expected to carry the mark.
        int marked; // -1: none
    };
    // A swatch matches when red, green and blue are each less than 0.05 away. The last case
    // differs from swatch 3, the 0.85 grey, in blue alone and by 0.05, so nothing is marked.
    const Case cases[] = {
        {{0, 0, 0, 1}, 0},
        {{0.55, 0.55, 0.55, 0.4}, 2}, // alpha is not compared
        {{0.3, 0.34, 0.3, 1}, 1},     // within 0.05
        {{0.3, 0.35, 0.3, 1}, -1},    // 0.05 off in one channel
        {{0.85, 0.85, 0.90, 1}, -1},
    };
    for (const Case& c : cases) {
        s->setStrokeColor(c.stroke);
        panel.refresh();
        // All four swatches are checked in each case, so a second mark next to the right one fails
        // too.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel.colorRow()->swatch(i)->isMarked(), i == c.marked) << c.stroke.g << " swatch " << i;
    }
    panel.colorRow()->swatch(3)->click();
    EXPECT_EQ(s->strokeColor(), (CodableColor{0.85, 0.85, 0.85, 1}));

    // The stroke colour can hold an alpha set elsewhere. The well reports it as opaque when
    // reading, and the picker's write below turns alpha 0.3 into 1 as well.
    s->setStrokeColor({0.1, 0.2, 0.3, 0.5});
    EXPECT_EQ(simplifyWellColor(*vm), (CodableColor{0.1, 0.2, 0.3, 1}));
    setSimplifyColorFromPicker(*vm, {0.9, 0.1, 0.1, 0.3});
    EXPECT_EQ(s->strokeColor(), (CodableColor{0.9, 0.1, 0.1, 1}));

    // Shared rows on the simplify properties.
    typeInField(panel.borderRow(), "9");
    // The 9 is clamped to 8. That non-zero width is also what makes the style row visible after
    // the refresh, so the dotted segment can be clicked.
    EXPECT_EQ(s->simplifyBorderWidth(), 8);
    panel.refresh();
    EXPECT_FALSE(panel.styleRow()->isHidden());
    panel.styleRow()->picker()->segment(2)->click();
    EXPECT_EQ(s->simplifyBorderStyle(), ArrowLineStyle::dotted);
    s->setSimplifyShape(MosaicShape::ellipse);
    panel.refresh();
    EXPECT_TRUE(panel.cornerRows()->isHidden());
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST(SimplifyPanel, AutoSimplifyIsOfferedWhenWiredAndRefusesWhileBusy) {
    // A panel without a start action offers no button.
    auto alone = test::blankModel();
    // Declared before the panel that is given it, so it is destroyed after the panel.
    ToolOptionsState aloneState;
    SimplifyPanel bare(*alone, aloneState);
    EXPECT_TRUE(bare.autoSimplifyButton()->isHidden());
    EXPECT_TRUE(bare.scanningRow()->isHidden());

    // The body hands its scan in.
    auto vm = test::blankModel();
    // The tool is chosen before the body is built, so that the simplify panel exists when it is
    // asked for below.
    vm->setCurrentTool(ToolKind::simplify);
    ToolOptionsBody body(*vm);
    // A reference into the body: the busy flag set through it is the one that body.refresh()
    // shows.
    ToolOptionsState& state = body.state();
    ASSERT_NE(body.simplifyPanel(), nullptr);
    EXPECT_FALSE(body.simplifyPanel()->autoSimplifyButton()->isHidden());
    EXPECT_TRUE(body.simplifyPanel()->autoSimplifyButton()->isEnabled());
    EXPECT_TRUE(body.simplifyPanel()->scanningRow()->isHidden());

    int starts = 0;
    body.setSimplifyAutoAction([&] {
        ++starts;
        state.simplifyAutoBusy = true;
        body.refresh();
    });
    // The action outlives the panel: a panel built later for the tool offers it too.
    vm->setCurrentTool(ToolKind::spotlight);
    vm->setCurrentTool(ToolKind::simplify);
    // Fetched again after the tool changes, since a pointer taken earlier may belong to a panel
    // that has been replaced.
    SimplifyPanel* panel = body.simplifyPanel();
    EXPECT_FALSE(panel->autoSimplifyButton()->isHidden());
    panel->autoSimplifyButton()->click();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(panel->autoSimplifyButton()->isEnabled());
    EXPECT_FALSE(panel->scanningRow()->isHidden());
    // Even a press that gets through (a shortcut, say) does not start a second scan.
    emit panel->autoSimplifyButton()->clicked();
    // click() does nothing on a disabled button, so the signal was emitted directly. The count
    // staying at 1 shows that the start itself is refused while busy, not merely that the button
    // is greyed out.
    EXPECT_EQ(starts, 1);
    // Lowering the flag does not touch the widgets; the refresh brings the button back and hides
    // the scanning row.
    state.simplifyAutoBusy = false;
    body.refresh();
    EXPECT_TRUE(panel->autoSimplifyButton()->isEnabled());
    EXPECT_TRUE(panel->scanningRow()->isHidden());
}

TEST(MagnifyPanel, FieldsCornerGroupAndTilesWriteOnlyTheToolStyle) {
    auto vm = test::blankModel();
    MagnifyPanel panel(*vm);
    ToolStyleState* s = vm->styles();

    // Zoom is stored as a factor and shown in percent, so the initial 200 stands for 2.
    EXPECT_EQ(panel.zoomRow()->field()->text(), "200");
    const std::map<std::string, std::pair<NumericSliderRow*, std::function<double()>>> rows{
        {"Zoom", {panel.zoomRow(), [s] { return s->magnifyZoom(); }}},
        {"Size", {panel.sizeRow(), [s] { return s->magnifyLensSize(); }}},
        {"Border", {panel.borderRow(), [s] { return s->magnifyBorderWidth(); }}},
        {"Source X", {panel.sourceXRow(), [s] { return s->magnifySourceOffsetX(); }}},
        {"Source Y", {panel.sourceYRow(), [s] { return s->magnifySourceOffsetY(); }}},
    };
    // Zoom snaps to quarters: 237 is 2.37, which is 0.12 from 2.25 and 0.13 from 2.5, so 2.25
    // wins. Size goes in tens from 60 to 320, and the halfway 65 goes up to 70. Border and the
    // source offsets take whole numbers, with 2.5 becoming 3 and 499.5 becoming 500; the offset
    // -900 stops at -500.
    const FieldCase cases[] = {
        {"Zoom", "237", 2.25}, {"Zoom", "50", 1},       {"Zoom", "1000", 5},   {"Size", "65", 70},
        {"Size", "1000", 320}, {"Size", "10", 60},      {"Border", "2.5", 3},  {"Border", "-1", 0},
        {"Source X", "-12,4", -12}, {"Source X", "-900", -500}, {"Source Y", "499.5", 500},
    };
    for (const FieldCase& c : cases) {
        const auto& [row, read] = rows.at(c.row);
        typeInField(row, c.typed);
        EXPECT_NEAR(read(), c.stored, 1e-9) << c.row << " " << c.typed.toStdString();
    }

    // Border 0 hides the style row; 1 brings it back with the style it had.
    s->setMagnifyBorderStyle(ArrowLineStyle::dashed);
    s->setMagnifyBorderWidth(0);
    panel.refresh();
    EXPECT_TRUE(panel.styleRow()->isHidden());
    s->setMagnifyBorderWidth(1);
    panel.refresh();
    EXPECT_FALSE(panel.styleRow()->isHidden());
    // The picker carries the enum value as an integer. Dashed was set before the border went to 0,
    // so finding it here shows that hiding the row did not reset the style.
    EXPECT_EQ(panel.styleRow()->picker()->selection().toInt(), int(ArrowLineStyle::dashed));

    // Tiles: circle is current; the rounded one brings the corner group with "Auto".
    EXPECT_TRUE(panel.shapeTile(0)->isSelected());
    EXPECT_TRUE(panel.cornerRows()->isHidden());
    // Choosing a tile writes the shape; the marks on the tiles and the corner group are read after
    // the refresh.
    panel.shapeTile(2)->click();
    panel.refresh();
    EXPECT_EQ(s->magnifyShape(), MagnifyShape::roundedRect);
    EXPECT_FALSE(panel.shapeTile(0)->isSelected());
    EXPECT_TRUE(panel.shapeTile(2)->isSelected());
    ASSERT_FALSE(panel.cornerRows()->isHidden());
    OptionalNumericRow* corner = panel.cornerRows()->rows();
    EXPECT_FALSE(corner->autoLabel()->isHidden());
    EXPECT_TRUE(corner->numericRow()->isHidden());
    corner->toggle()->click();
    // The loupe's radius starts at 32 when switched on, unlike the spotlight's 12. Typed values
    // stop at 40 and round to whole numbers, so 55 gives 40 and 2.5 gives 3.
    EXPECT_EQ(s->magnifyCornerRadius(), std::optional<double>(32));
    EXPECT_EQ(corner->numericRow()->field()->text(), "32");
    typeInField(corner->numericRow(), "55");
    EXPECT_EQ(s->magnifyCornerRadius(), std::optional<double>(40));
    typeInField(corner->numericRow(), "2.5");
    EXPECT_EQ(s->magnifyCornerRadius(), std::optional<double>(3));
    // Off clears the radius altogether. On again gives the starting 32, not the 3 typed last.
    corner->toggle()->click();
    EXPECT_EQ(s->magnifyCornerRadius(), std::nullopt);
    corner->toggle()->click();
    EXPECT_EQ(s->magnifyCornerRadius(), std::optional<double>(32));

    // Asking the slider for 0 stores 0.1, the lowest opacity the loupe can be given here.
    panel.opacityRows()->opacity()->slider()->setValue(0);
    EXPECT_NEAR(s->magnifyOpacity(), 0.1, 1e-9);
    EXPECT_TRUE(vm->undoStack().empty());
}

// The loupe's shape tiles as painted: the selected one on the accent at 26 % inside a
// 2 px accent ring with its symbol in the accent, the others on the tile background with
// a 1 px white ring at 18 % and the symbol in the text colour. Rendered over a known
// backdrop so every expected pixel is a plain blend.
TEST(MagnifyPanel, ShapeTilesPaintTheirPlateRingAndSymbol) {
    const QColor backdrop(40, 40, 40);
    const QColor accent = inspectorAccentColor();
    const QColor tile = inspectorTileBackground().toQColor();
    // Source-over on an opaque ground, rounded per channel. White at 0.18 over a channel of 40
    // gives 45.9 + 32.8 = 78.7, so 79.
    auto blend = [](const QColor& over, double alpha, const QColor& under) {
        return qRgb(int(std::lround(over.red() * alpha + under.red() * (1 - alpha))),
                    int(std::lround(over.green() * alpha + under.green() * (1 - alpha))),
                    int(std::lround(over.blue() * alpha + under.blue() * (1 - alpha))));
    };
    // Compares channel by channel, leaving room for the painter rounding differently from blend().
    auto near = [](QRgb a, QRgb b, int tolerance) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    auto hex = [](QRgb c) { return QColor(c).name().toStdString(); };
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        MagnifyShapeTile shape(MagnifyShape::circle, QStringLiteral("circle"));
        shape.setSelected(selected);
        // The pixel positions below are written out for this size, so another size has to stop the
        // test here.
        ASSERT_EQ(shape.size(), QSize(36, 28));
        QImage image(shape.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        // The empty flags leave out the window background that render() draws by default. With it
        // the known backdrop would be painted over and the expected blends would no longer hold.
        shape.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());

        // The accent plate lets the backdrop through, while the plain tile colour is expected as
        // it is, without blending.
        const QRgb plate = selected ? blend(accent, 0.26, backdrop) : tile.rgb();
        // Four points, one towards each side, chosen between the ring and the symbol's square,
        // where nothing but the plate is painted.
        for (const QPoint inside : {QPoint(4, 14), QPoint(31, 14), QPoint(18, 3), QPoint(18, 24)})
            EXPECT_TRUE(near(image.pixel(inside), plate, 2)) << hex(image.pixel(inside)) << " at " << inside.x() << ","
                                                             << inside.y() << ", want " << hex(plate);
        if (selected) {
            // The 2 px ring covers the two outer rows and columns along each side.
            for (const QPoint ring : {QPoint(18, 0), QPoint(18, 1), QPoint(0, 14), QPoint(35, 14), QPoint(18, 27)})
                EXPECT_TRUE(near(image.pixel(ring), accent.rgb(), 2)) << hex(image.pixel(ring)) << " at " << ring.x();
            // Row 2 is the first one inside the ring, so a ring drawn too thick shows up here.
            EXPECT_TRUE(near(image.pixel(18, 2), plate, 2)) << "the ring is 2 px, no more";
        } else {
            // The 1 px ring lies on the outer row, over the half-covered edge of the plate.
            const QRgb edge = blend(QColor(255, 255, 255), 0.18, QColor(blend(tile, 0.5, backdrop)));
            // The expected edge is two blends deep: the tile colour at one half over the backdrop,
            // then white at 0.18 over that. Both are rounded, and the comparison allows 4 per
            // channel.
            for (const QPoint ring : {QPoint(18, 0), QPoint(0, 14), QPoint(35, 14), QPoint(18, 27)})
                EXPECT_TRUE(near(image.pixel(ring), edge, 4)) << hex(image.pixel(ring)) << ", want " << hex(edge);
            EXPECT_TRUE(near(image.pixel(18, 1), plate, 2)) << "the ring is 1 px";
        }

        // The symbol: 14 px in the middle, drawn in the accent or in the text colour. Its
        // most covered pixel is that colour; nothing of it lies outside its square.
        const QColor ink = selected ? accent : shape.palette().color(QPalette::WindowText);
        int inked = 0;
        // Starts as the plate colour, so if no symbol is painted it stays there and the comparison
        // with the ink has nothing darker or lighter to use.
        QRgb strongest = plate;
        auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        // The 14 px square centred in 36 by 28: (36 - 14) / 2 = 11 and (28 - 14) / 2 = 7, hence
        // columns 11…24 and rows 7…20.
        for (int y = 7; y < 21; ++y)
            for (int x = 11; x < 25; ++x) {
                const QRgb c = image.pixel(x, y);
                // The distance is summed over three channels. A plate pixel off by the permitted 2
                // in each adds up to 6, well under 30, so rounding is not counted as ink.
                inked += distance(c, plate) > 30 ? 1 : 0;
                if (distance(c, plate) > distance(strongest, plate))
                    strongest = c;
            }
        EXPECT_GT(inked, 20) << "the symbol is drawn";
        // The tolerance is wider than for the plate, because even the most covered pixel of a
        // thin, smoothed line may keep a little of the plate.
        EXPECT_TRUE(near(strongest, ink.rgb(), 12)) << hex(strongest) << ", want " << hex(ink.rgb());
        // Columns 5…10 lie between the ring and the symbol's square at mid-height, so a symbol
        // drawn too wide or shifted to the left is caught.
        for (int x = 5; x < 11; ++x)
            EXPECT_TRUE(near(image.pixel(x, 14), plate, 2)) << "left of the symbol at " << x;
    }
}

TEST(EffectPanels, TheBodyBuildsThemAndEveryControlButTheFieldsTakesTabFocusOnly) {
    auto vm = test::blankModel();
    ToolOptionsBody body(*vm);
    for (ToolKind tool : {ToolKind::cutout, ToolKind::spotlight, ToolKind::simplify, ToolKind::magnify}) {
        SCOPED_TRACE(ToolKinds::toRaw(tool).toStdString());
        vm->setCurrentTool(tool);
        // The four panels have different types, so each is cast to QWidget* to give the
        // conditional a common one.
        QWidget* panel = tool == ToolKind::cutout      ? static_cast<QWidget*>(body.cutOutPanel())
                         : tool == ToolKind::spotlight ? static_cast<QWidget*>(body.spotlightPanel())
                         : tool == ToolKind::simplify  ? static_cast<QWidget*>(body.simplifyPanel())
                                                       : static_cast<QWidget*>(body.magnifyPanel());
        // Stops here on a missing panel, since the search for children below would go through a
        // null pointer.
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(body.toolPanel()->isHidden());
        int controls = 0;
        // The search is recursive and takes in hidden widgets too, so rows that the current style
        // hides are held to the same rule.
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            // Text fields and labels are neither buttons nor sliders and are passed over, which is
            // how the fields are exempt.
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QSlider*>(w))
                continue;
            ++controls;
            // TabFocus lets the keyboard reach a control, while a mouse click on it does not take
            // the focus away from where it was.
            EXPECT_EQ(w->focusPolicy(), Qt::TabFocus) << w->metaObject()->className() << " "
                                                      << w->accessibleName().toStdString();
        }
        // Without a minimum count, a panel with no controls found would pass the loop unchecked.
        EXPECT_GT(controls, 3);
    }
}

} // namespace
} // namespace vesk
