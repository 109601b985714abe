// The callout style editor: the four menus, the Advanced group's colour, gradient,
// override and tail rows, and the shared shadow and opacity rows. They write the tool
// style only; a selected callout keeps its look and the history stays as it was.
#include "InspectorFixtures.h"

#include "inspector/CalloutMenus.h"
#include "inspector/CalloutStyleWrites.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/CalloutMenuRows.h"
#include "inspector/rows/DisclosureGroup.h"
#include "inspector/rows/LineStylePickers.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/rows/ColorControls.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/GradientFill.h"
#include "layers/SymbolCatalog.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace calloutstylerows_test {
namespace {

using test::blankModel;

// The literal has enough digits to give the double nearest to pi, because the default gradient's
// angle is compared with kPi / 2 by exact equality, not within a tolerance.
constexpr double kPi = 3.141592653589793;

// Each call makes a new layer, so a test that later checks the selection or the layer list by
// pointer must keep the one it added.
LayerPtr callout() {
    CalloutLayer::Fields f;
    f.rect = {20, 20, 120, 60};
    f.text = QStringLiteral("Hi");
    f.color = test::kRed;
    return CalloutLayer::make(f);
}

// The result refers into the list passed in, so it lives only as long as that list. A call on a
// temporary list is fine inside one full expression, as in the isMarked checks below. Dividers are
// passed over.
const CalloutMenuItem& itemTitled(const std::vector<CalloutMenuItem>& items, const QString& title) {
    for (const CalloutMenuItem& item : items)
        if (!item.divider && item.title == title)
            return item;
    // Static, so that the reference returned after a miss stays valid. The miss is recorded as a
    // failure, but the caller runs on with an empty item.
    static const CalloutMenuItem none;
    ADD_FAILURE() << "no item " << title.toStdString();
    return none;
}

// Types into the field and commits, as a user does.
void commit(NumericSliderRow* row, const QString& text) {
    // QLineEdit::setText does not emit editingFinished, so the signal that ends a user's edit is
    // emitted by hand.
    row->field()->setText(text);
    emit row->field()->editingFinished();
}

TEST(CalloutMenus, OutlineFacesAndMarks) {
    auto vm = blankModel();
    ToolStyleState& styles = *vm->styles();
    struct Case {
        double width;
        const char* face;
        const char* marked; // the marked width item, or nullptr
    };
    // The mark and the face have separate limits. At 0.005 the face reads "No Outline" and that
    // item is marked; at 0.01 the face still reads so, but nothing is marked. 1.995 lies 0.005
    // from 2, so it marks "2 pt" and its face rounds to "2.0 pt". 2.5 falls between the items and
    // marks none.
    for (const Case& c : {Case{0, "No Outline", "No Outline"}, Case{0.005, "No Outline", "No Outline"},
                          Case{0.01, "No Outline", nullptr}, Case{2.5, "2.5 pt", nullptr},
                          Case{1.995, "2.0 pt", "2 pt"}, Case{2, "2.0 pt", "2 pt"}}) {
        styles.setCalloutOutlineWidth(c.width);
        EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::outline).title, QString::fromLatin1(c.face)) << c.width;
        const auto items = calloutMenuItems(styles, CalloutMenuRow::outline);
        QStringList marked;
        // Just the first seven items are widths. The groups behind the divider are left out, so
        // that a mark in one of them is not taken for a width's.
        for (std::size_t i = 0; i < 7; ++i)
            if (items[i].isMarked())
                marked << items[i].title;
        // Comparing the whole list catches a second marked width as well as a missing one.
        EXPECT_EQ(marked, c.marked ? QStringList{QString::fromLatin1(c.marked)} : QStringList{}) << c.width;
    }
}

TEST(CalloutMenus, FillChoicesAndTheirMarks) {
    auto vm = blankModel();
    ToolStyleState& styles = *vm->styles();
    const LayerPtr selected = callout();
    // The callout is selected throughout, so that a menu action which wrote to it would show in
    // the checks at the end.
    test::addSelected(*vm, selected);
    // The items are built afresh on each call, from the style as it is then. An empty title means
    // choose by position, and that position counts dividers too, as they are entries of the same
    // list.
    auto choose = [&](const QString& title, std::size_t index = 0) {
        const auto items = calloutMenuItems(styles, CalloutMenuRow::fill);
        const CalloutMenuItem& item = title.isEmpty() ? items[index] : itemTitled(items, title);
        item.action(styles);
    };

    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::fill).symbol, QStringLiteral("paintbucket.fill"));
    choose(QStringLiteral("Gradient Fill"));
    EXPECT_EQ(styles.calloutGradient(), GradientFill::defaultGradient());
    EXPECT_EQ(styles.calloutGradient()->angle, kPi / 2);
    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::fill).title, QStringLiteral("Gradient Fill"));
    EXPECT_TRUE(itemTitled(calloutMenuItems(styles, CalloutMenuRow::fill), QStringLiteral("Gradient Fill")).isMarked());

    // A gradient already set is kept exactly.
    GradientFill own{{1, 0, 0, 1}, {0, 1, 0, 1}, 0.3};
    // This gradient differs from the default in both colours and in its angle, so putting the
    // default in its place could not go unnoticed.
    styles.setCalloutGradient(own);
    choose(QStringLiteral("Gradient Fill"));
    EXPECT_EQ(styles.calloutGradient(), own);

    // A colour item (the green one) ends the gradient and stores the colour opaque.
    choose({}, 5);
    // Position 5 in the menu has to store palette entry 2, as other entries come before the
    // colours.
    EXPECT_EQ(styles.calloutGradient(), std::nullopt);
    EXPECT_EQ(styles.strokeColor(), quickColorPalette()[2]);

    styles.setCalloutGradient(own);
    // A half-transparent colour tells the two kinds of item apart: a colour item would overwrite
    // it, while Solid Fill must drop the gradient and leave even the alpha of 0.5.
    styles.setStrokeColor({0.1, 0.2, 0.3, 0.5});
    choose(QStringLiteral("Solid Fill"));
    EXPECT_EQ(styles.calloutGradient(), std::nullopt);
    EXPECT_EQ(styles.strokeColor(), (CodableColor{0.1, 0.2, 0.3, 0.5})) << "Solid Fill keeps the colour";
    EXPECT_TRUE(itemTitled(calloutMenuItems(styles, CalloutMenuRow::fill), QStringLiteral("Solid Fill")).isMarked());

    // Every menu choice leaves the canvas alone.
    for (CalloutMenuRow row : {CalloutMenuRow::outline, CalloutMenuRow::shape, CalloutMenuRow::shadow})
        for (const CalloutMenuItem& item : calloutMenuItems(styles, row))
            if (item.action)
                item.action(styles);
    // Layers are compared by pointer. A restyled copy put in the callout's place would fail here
    // even if it looked the same.
    EXPECT_EQ(vm->selectedLayer(), selected);
    EXPECT_EQ(vm->layers(), LayerList{selected});
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST(CalloutMenus, ShapeAndShadowFacesAndEverySymbolIsDrawn) {
    auto vm = blankModel();
    ToolStyleState& styles = *vm->styles();
    styles.setCalloutShape(CalloutShape::cloud);
    styles.setCalloutShadow(ShadowStyle::none);
    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::shape).symbol, QStringLiteral("cloud.fill"));
    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::shape).title, QStringLiteral("Cloud"));
    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::shadow).symbol, QStringLiteral("circle"));
    styles.setCalloutShadow(ShadowStyle::hard);
    EXPECT_EQ(calloutMenuFace(styles, CalloutMenuRow::shadow).symbol, QStringLiteral("circle.dashed"));

    // Gathers the symbol names from the menus, then draws each one. A name that the catalog cannot
    // draw would otherwise show up only as a blank spot on a button or in a menu.
    QStringList symbols{QStringLiteral("chevron.down")};
    for (CalloutMenuRow row : {CalloutMenuRow::fill, CalloutMenuRow::outline, CalloutMenuRow::shape,
                               CalloutMenuRow::shadow}) {
        symbols << calloutMenuFace(styles, row).symbol;
        for (const CalloutMenuItem& item : calloutMenuItems(styles, row))
            if (!item.symbol.isEmpty())
                symbols << item.symbol;
    }
    // A face shows only the shape that is set, here the cloud, so the symbols of all the shapes
    // are added from the full list.
    for (CalloutShape shape : CalloutShapes::allCases())
        symbols << calloutShapeSymbol(shape);
    symbols << QStringLiteral("paintbucket") << QStringLiteral("circle.lefthalf.filled");
    for (const QString& name : symbols) {
        const QImage image = SymbolCatalog::render(name, QSize(16, 16), Qt::black);
        // Fatal, because the pixel loop below needs a 16 by 16 image to read from.
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(inked, 8) << name.toStdString();
    }
}

TEST(CalloutMenus, TheButtonsMenuHoldsTheItemsWithTheirIcons) {
    auto vm = blankModel();
    CalloutQuickStyleMenu rows(vm->styles());
    CalloutMenuButton* outline = rows.button(CalloutMenuRow::outline);
    EXPECT_EQ(outline->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(outline->focusPolicy(), Qt::TabFocus);
    // The menu is never opened in this test, so it is filled by a direct call.
    outline->rebuildMenu();
    const QList<QAction*> actions = outline->menu()->actions();
    // Seven widths, a divider, three items, a divider and four items make 16 actions. The check is
    // fatal because an action is picked by its index below.
    ASSERT_EQ(actions.size(), 7 + 1 + 3 + 1 + 4);
    for (QAction* action : actions)
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->text().toStdString();
    actions[3]->trigger(); // 4 pt
    EXPECT_EQ(vm->styles()->calloutOutlineWidth(), 4);
    // The button is not told of the change: its face has to follow the style that the action
    // wrote.
    EXPECT_EQ(outline->face().title, QStringLiteral("4.0 pt"));
}

// ----- Advanced -------------------------------------------------------------------------

class Advanced : public ::testing::Test {
protected:
    // The body is built on the model and on the shared state, so the model has to exist first. The
    // body is never shown, which is why these tests ask isHidden and not isVisible.
    void SetUp() override {
        vm = blankModel();
        styles = vm->styles();
        body = std::make_unique<CalloutAdvancedBody>(*vm, state);
    }

    std::unique_ptr<EditorVM> vm;
    ToolStyleState* styles = nullptr;
    ToolOptionsState state;
    // Declared last and so destroyed first, while the model and the state it was built on still
    // exist.
    std::unique_ptr<CalloutAdvancedBody> body;
};

// A group is built before its section reaches the pane: its title must take the
// secondary colour of the pane's palette once it is there, and of any later one.
TEST(DisclosureGroup, TheTitleTakesTheSecondaryColourOfWhereItIsPlaced) {
    // Built without a parent on purpose, so that it cannot pick up the pane's palette while it is
    // being constructed.
    auto group = std::make_unique<DisclosureGroup>(QStringLiteral("Advanced"), [] { return false; }, [](bool) {},
                                                   new QWidget);
    QWidget pane;
    // The first round sets the palette before the group joins the pane, the second changes it
    // afterwards, so both ways of receiving a palette are covered.
    for (const QColor secondary : {QColor(170, 160, 150), QColor(90, 200, 120)}) {
        QPalette palette = pane.palette();
        palette.setColor(QPalette::PlaceholderText, secondary);
        // White is the colour a title would show if it merely inherited the pane's ButtonText, so
        // the check below tells inheriting from taking the secondary colour.
        palette.setColor(QPalette::ButtonText, Qt::white);
        pane.setPalette(palette);
        if (!group->parentWidget())
            group->setParent(&pane);
        EXPECT_EQ(group->toggle()->palette().color(QPalette::ButtonText), secondary) << secondary.name().toStdString();
        EXPECT_EQ(group->toggle()->palette().color(QPalette::WindowText), secondary);
    }
    // The pane was declared after the group's pointer and is destroyed before it, deleting its
    // children. Without the release the pointer would then delete the group a second time.
    group.release(); // the pane owns it now
}

TEST_F(Advanced, PaddingAndOpacityFieldsSnapToTheirGrids) {
    struct Case {
        NumericSliderRow* row;
        const char* typed;
        double stored;
        const char* shown;
    };
    // The cases run in order on the same rows. Padding snaps to whole numbers from 0 to 24, so
    // 12.6 gives 13 and 30 gives 24. "xy" is no number and leaves the 0 that "-3" stored. Opacity
    // is typed in percent and stored as a fraction: 87 snaps to 85 and is stored as 0.85, and 5 is
    // raised to the least value, 10. "0,5" must not be taken for one half, which would show as 50.
    for (const Case& c : {Case{body->paddingRow(), "12.6", 13, "13"}, Case{body->paddingRow(), "30", 24, "24"},
                          Case{body->paddingRow(), "-3", 0, "0"}, Case{body->paddingRow(), "xy", 0, "0"},
                          Case{body->opacityRow(), "87", 0.85, "85"}, Case{body->opacityRow(), "5", 0.1, "10"},
                          Case{body->opacityRow(), "0,5", 0.1, "10"}}) {
        commit(c.row, c.typed);
        const double stored = c.row == body->paddingRow() ? styles->calloutPadding() : styles->calloutOpacity();
        EXPECT_NEAR(stored, c.stored, 1e-12) << c.typed;
        // The field has to be rewritten with the stored value, also when the typed text was out of
        // range or no number.
        EXPECT_EQ(c.row->field()->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    EXPECT_TRUE(body->opacityRow()->spec().commitWhileTyping);
    EXPECT_FALSE(body->opacityRow()->spec().editingChanged) << "a drag records no undo step";
}

// Nothing here runs the event loop between a style write and its check, so a row has to be shown
// or hidden during the write itself.
TEST_F(Advanced, RowsThatComeAndGoFollowTheStyleAtOnce) {
    EXPECT_TRUE(body->gradientRow()->isHidden());
    styles->setCalloutGradient(GradientFill::defaultGradient());
    EXPECT_FALSE(body->gradientRow()->isHidden());
    // Picking a fill colour also ends the gradient, and that is what takes the gradient row away.
    pickCalloutFillColor(*styles, test::kBlue);
    EXPECT_TRUE(body->gradientRow()->isHidden());

    EXPECT_TRUE(body->underlineStyleRow()->isHidden());
    styles->setCalloutUnderline(true);
    EXPECT_FALSE(body->underlineStyleRow()->isHidden());
    styles->setCalloutStrike(true);
    EXPECT_FALSE(body->strikeStyleRow()->isHidden());

    // The chosen tail segment follows the style, whoever sets it.
    styles->setCalloutTailStyle(CalloutTailStyle::none);
    EXPECT_TRUE(body->tailStyleSegment(CalloutTailStyle::none)->isChosen());
    EXPECT_FALSE(body->tailStyleSegment(CalloutTailStyle::arrow)->isChosen());
    // The other direction: a click on a segment writes the style.
    body->tailStyleSegment(CalloutTailStyle::triangle)->click();
    EXPECT_EQ(styles->calloutTailStyle(), CalloutTailStyle::triangle);
}

TEST_F(Advanced, TheSelectedCalloutGroupComesBackWithItsExpansion) {
    DisclosureGroup* group = body->selectedGroup();
    EXPECT_TRUE(group->isHidden());
    ArrowLayer::Fields arrow;
    arrow.end = {50, 50};
    // An arrow comes first, to show that the group waits for a selected callout and not for just
    // any selected layer.
    test::addSelected(*vm, ArrowLayer::make(arrow));
    EXPECT_TRUE(group->isHidden());
    const LayerPtr bubble = callout();
    test::addSelected(*vm, bubble);
    EXPECT_FALSE(group->isHidden());
    EXPECT_FALSE(group->isExpanded()) << "collapsed the first time";
    EXPECT_TRUE(group->content()->isHidden());
    group->toggle()->click();
    // The expansion is kept in the shared state and not just in the widget. That is how it
    // outlasts the group being hidden, and even the body itself.
    EXPECT_TRUE(state.calloutAdvancedSelectedExpanded);
    vm->setSelectedLayer(nullptr);
    EXPECT_TRUE(group->isHidden());
    vm->setSelectedLayer(bubble);
    EXPECT_FALSE(group->isHidden());
    EXPECT_TRUE(group->isExpanded());
    EXPECT_FALSE(group->content()->isHidden());
    // A body built again, as when the tool comes back, opens as the user left it.
    CalloutAdvancedBody again(*vm, state);
    EXPECT_TRUE(again.selectedGroup()->isExpanded());
    // Each group has its own flag: opening the selected callout's group must not open the text
    // group.
    EXPECT_FALSE(again.textGroup()->isExpanded());
}

// The cases share one fixture and run in the order listed, so each starts from the style the one
// before it left. An edit, a removal or a new order can change what a later case begins with.
TEST_F(Advanced, ColourGradientAndOverrideEdits) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const GradientFill gradient = GradientFill::defaultGradient();
    const std::vector<Case> cases{
        {"blue swatch over a gradient",
         [&] {
             styles->setCalloutGradient(gradient);
             EXPECT_FALSE(body->fillSwatch(1)->isMarked());
             styles->setStrokeColor(test::kBlue);
             // The stroke colour now is the swatch's blue, yet the gradient is what fills the
             // callout, so the swatch must stay unmarked.
             EXPECT_FALSE(body->fillSwatch(1)->isMarked()) << "no swatch while a gradient is set";
             body->fillSwatch(1)->click();
         },
         [&] {
             EXPECT_EQ(styles->strokeColor(), (CodableColor{0.22, 0.56, 0.96, 1}));
             EXPECT_EQ(styles->calloutGradient(), std::nullopt);
             EXPECT_TRUE(body->gradientRow()->isHidden());
             EXPECT_TRUE(body->fillSwatch(1)->isMarked());
         }},
        {"red at alpha 0.5",
         [&] {
             styles->setStrokeColor({0.95, 0.29, 0.25, 0.5});
             // The mark ignores alpha, so red at 0.5 still marks the red swatch. Clicking the
             // marked swatch must write all the same, since the click is what brings the full
             // palette colour back.
             EXPECT_TRUE(body->fillSwatch(0)->isMarked());
             body->fillSwatch(0)->click();
         },
         [&] { EXPECT_EQ(styles->strokeColor(), quickColorPalette()[0]); }},
        {"corner on for a rounded rect, then off",
         [&] {
             styles->setCalloutShape(CalloutShape::roundedRect);
             // Switching an override on needs a first value, and this one depends on the shape: 24
             // for a rounded rectangle, 48 for the speech bubble below. Switching it off stores no
             // value at all, and the Auto label returns.
             body->cornerRow()->toggle()->click();
             EXPECT_EQ(styles->calloutCornerRadius(), 24.0);
             EXPECT_EQ(body->cornerRow()->numericRow()->field()->text(), QStringLiteral("24"));
             body->cornerRow()->toggle()->click();
         },
         [&] {
             EXPECT_EQ(styles->calloutCornerRadius(), std::nullopt);
             EXPECT_FALSE(body->cornerRow()->autoLabel()->isHidden());
         }},
        {"corner on for a speech bubble",
         [&] {
             styles->setCalloutShape(CalloutShape::speechBubble);
             body->cornerRow()->toggle()->click();
         },
         [&] { EXPECT_EQ(styles->calloutCornerRadius(), 48.0); }},
        {"tail size for an arrow tail, typed 1 and 100",
         [&] {
             // The first value goes by the tail style: 14 for an arrow, 32 for the triangle in the
             // next case. Typed sizes are held between 2 and 64, so 1 becomes 2 and 100 becomes
             // 64.
             styles->setCalloutTailStyle(CalloutTailStyle::arrow);
             body->tailSizeRow()->toggle()->click();
             EXPECT_EQ(styles->calloutTailSize(), 14.0);
             commit(body->tailSizeRow()->numericRow(), "1");
             EXPECT_EQ(styles->calloutTailSize(), 2.0);
             commit(body->tailSizeRow()->numericRow(), "100");
         },
         [&] { EXPECT_EQ(styles->calloutTailSize(), 64.0); }},
        {"tail size for a triangle tail",
         [&] {
             // The case before left a size of 64. Without this reset the click would switch the
             // override off and not on.
             styles->setCalloutTailSize(std::nullopt);
             styles->setCalloutTailStyle(CalloutTailStyle::triangle);
             body->tailSizeRow()->toggle()->click();
         },
         [&] { EXPECT_EQ(styles->calloutTailSize(), 32.0); }},
        {"tail line while the outline is dashed",
         [&] {
             styles->setCalloutOutlineStyle(ArrowLineStyle::dashed);
             // With the override switched on, the tail takes over the outline's dashed style, so
             // its look does not jump.
             body->tailLineRow()->toggle()->click();
         },
         [&] {
             EXPECT_EQ(styles->calloutTailLineStyle(), ArrowLineStyle::dashed);
             EXPECT_EQ(body->tailLinePicker()->selection().toString(), QStringLiteral("dashed"));
             EXPECT_FALSE(body->tailLinePicker()->isHidden());
             EXPECT_TRUE(body->tailLineRow()->placeholder()->isHidden());
         }},
        {"tail colour on",
         [&] {
             // The first tail colour is the body's colour made opaque: an alpha of 0.3 becomes 1.
             styles->setStrokeColor({0.2, 0.4, 0.6, 0.3});
             EXPECT_EQ(body->tailColorRow()->placeholder()->text(), QStringLiteral("Body"));
             body->tailColorRow()->toggle()->click();
         },
         [&] {
             EXPECT_EQ(styles->calloutTailColor(), (CodableColor{0.2, 0.4, 0.6, 1}));
             EXPECT_FALSE(body->tailColorRow()->valueControl()->isHidden());
             EXPECT_TRUE(body->tailColorRow()->placeholder()->isHidden());
         }},
        {"gradient angle 370 and 45",
         [&] {
             styles->setCalloutGradient(gradient);
             // 370 is held at 360 degrees, which is 2 pi, and does not wrap round to 10.
             commit(body->gradientAngleRow(), "370");
             EXPECT_NEAR(styles->calloutGradient()->angle, 2 * kPi, 1e-12);
             commit(body->gradientAngleRow(), "45");
         },
         [&] {
             EXPECT_NEAR(styles->calloutGradient()->angle, kPi / 4, 1e-12);
             EXPECT_EQ(styles->calloutGradient()->startColor, gradient.startColor);
         }},
        {"gradient edits without a gradient",
         [&] {
             // Angle and colour edits change a gradient that is there. With none set they must do
             // nothing, and above all not create one.
             styles->setCalloutGradient(std::nullopt);
             setCalloutGradientAngleDegrees(*styles, 90);
             setCalloutGradientStartColor(*styles, test::kRed);
         },
         [&] { EXPECT_EQ(styles->calloutGradient(), std::nullopt); }},
        {"Auto in the Tail group's Anchor row",
         [&] {
             styles->setCalloutTailAnchor(CalloutTailAnchor::top);
             // Segment 0 is the Auto choice. The anchor is set to top first, so that the click has
             // something to change.
             body->tailAnchorPicker()->segment(0)->click();
         },
         [&] { EXPECT_EQ(styles->calloutTailAnchor(), CalloutTailAnchor::automatic); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        c.check();
    }
    EXPECT_TRUE(vm->undoStack().empty());
}

// ----- Shadow and opacity -----------------------------------------------------------------

TEST(ShadowOpacityRows, OpacityFieldAndASharedShadow) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    QWidget pane;
    // Both rows are bound to the same two style properties, so an edit in one must show in the
    // other. The pane owns them and is destroyed before the model that holds the style.
    ShadowOpacityRows* line = opacityRow(VESK_STYLE_BINDING(styles, shapeShadow, ShapeShadow),
                                         VESK_STYLE_BINDING(styles, shapeOpacity, ShapeOpacity), &pane);
    ShadowOpacityRows* shape = opacityRow(VESK_STYLE_BINDING(styles, shapeShadow, ShapeShadow),
                                          VESK_STYLE_BINDING(styles, shapeOpacity, ShapeOpacity), &pane);
    styles->setShapeOpacity(0.8);
    EXPECT_EQ(shape->opacity()->field()->text(), QStringLiteral("80"));
    struct Case {
        const char* typed;
        double stored;
    };
    // 37 snaps down to 35, and 72,5, read with a decimal comma, snaps up to 75. 150 is held at
    // 100, and "abc" leaves the 1.0 from the case before it.
    for (const Case& c : {Case{"37", 0.35}, Case{"72,5", 0.75}, Case{"150", 1.0}, Case{"abc", 1.0}}) {
        commit(line->opacity(), c.typed);
        EXPECT_NEAR(styles->shapeOpacity(), c.stored, 1e-12) << c.typed;
    }
    QComboBox* menu = line->shadowMenu();
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("No Shadow"));
    menu->setCurrentIndex(2);
    // QComboBox emits activated for a user's choice only, not for setCurrentIndex, so the test
    // emits it itself.
    emit menu->activated(2);
    EXPECT_EQ(styles->shapeShadow(), ShadowStyle::hard);
    EXPECT_EQ(shape->shadowMenu()->currentText(), QStringLiteral("Hard"));
    EXPECT_EQ(menu->focusPolicy(), Qt::TabFocus);
}

} // namespace
} // namespace calloutstylerows_test
} // namespace vesk
