#include "InspectorFixtures.h"

#include "inspector/SectionBindings.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/NumericField.h"
#include "layers/PenLayer.h"


#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace vesk {
namespace {

using test::addSelected;
using test::blankModel;

// The names of the style properties that announce a change while `write` runs.
std::set<std::string> changedProperties(ToolStyleState& styles, const std::function<void()>& write) {
    std::set<std::string> changed;
    QObject guard;
#define VESK_TEST_LISTEN(Type, name, Name, init) \
    QObject::connect(&styles, &ToolStyleState::name##Changed, &guard, \
                     [&changed](const auto&) { changed.insert(#name); });
    VESK_TOOL_STYLE_PROPERTIES(VESK_TEST_LISTEN)
#undef VESK_TEST_LISTEN
    write();
    return changed;
}

// A value the binding does not hold.
double other(double v) { return v == 2 ? 3 : 2; }
bool other(bool v) { return !v; }
QString other(const QString& v) { return v == QLatin1String("Serif") ? QStringLiteral("Sans") : QStringLiteral("Serif"); }
CodableColor other(const CodableColor& v) {
    return v.r < 0.5 ? CodableColor{0.9, 0.6, 0.1, 1} : CodableColor{0.1, 0.2, 0.3, 1};
}
template <typename E>
E other(E v) requires std::is_enum_v<E> {
    return E(int(v) == 0 ? 1 : 0);
}
template <typename T>
std::optional<T> other(const std::optional<T>& v) {
    return v ? std::nullopt : std::optional<T>(T{});
}


LayerPtr penLayer() {
    PenLayer::Fields f;
    f.points = {{10, 10}, {40, 30}, {70, 20}};
    f.color = test::kBlue;
    f.strokeWidth = 3;
    return PenLayer::make(f);
}

// Walks a section's table: every plain, whole and override write changes exactly its own
// property (an override may also leave its value unchanged when on), no layer, no undo.
template <typename Table>
void expectStyleOnlyWrites(EditorVM& vm, Table table, const char* section) {
    table.forEach([&](const char* control, const char* property, BindingKind kind, auto& binding) {
        if (kind != BindingKind::plain && kind != BindingKind::whole && kind != BindingKind::override)
            return;
        const LayerList layers = vm.layers();
        const LayerPtr selected = vm.selectedLayer();
        const std::size_t undo = vm.undoStack().size();
        const auto before = binding.get();
        const auto changed = changedProperties(*vm.styles(), [&] { binding.set(other(before)); });
        const std::string where = std::string(section) + " " + control;
        EXPECT_EQ(changed, std::set<std::string>{property}) << where;
        EXPECT_EQ(vm.layers(), layers) << where;
        EXPECT_EQ(vm.selectedLayer(), selected) << where;
        EXPECT_EQ(vm.undoStack().size(), undo) << where;
    });
}

TEST(SectionBindings, StrokeAndShapeWritesChangeOnlyTheirOwnProperty) {
    for (const LayerPtr& layer : {test::arrowLayer(), test::rectLayer(), penLayer()}) {
        auto vm = blankModel();
        ToolOptionsState state;
        addSelected(*vm, layer);
        expectStyleOnlyWrites(*vm, arrowBindings(*vm), "arrow");
        expectStyleOnlyWrites(*vm, penBindings(*vm), "pen");
        expectStyleOnlyWrites(*vm, lineBindings(*vm), "line");
        expectStyleOnlyWrites(*vm, shapeBindings(*vm, state), "shape");
        expectStyleOnlyWrites(*vm, stepBindings(*vm), "step");
    }
}

TEST(SectionBindings, WholeRoundsAndStarSnapsThroughTheFieldRule) {
    auto vm = blankModel();
    ToolOptionsState state;
    ShapeBindings b = shapeBindings(*vm, state);
    b.sides.set(5.4);
    EXPECT_EQ(vm->styles()->polygonSides(), 5);
    b.sides.set(7.5);
    EXPECT_EQ(vm->styles()->polygonSides(), 8);
    // Damaged values change nothing and convert nothing out of range.
    b.sides.set(std::nan(""));
    EXPECT_EQ(vm->styles()->polygonSides(), 8);
    b.sides.set(1e300);
    EXPECT_EQ(vm->styles()->polygonSides(), std::numeric_limits<int>::max());

    // The rows' field rule in front of the bindings: (text, lower, upper, step, scale).
    const struct {
        const char* text;
        double lower, upper, step, scale, expected;
    } typed[] = {
        {"2", 3, 12, 1, 1, 3}, {"7.5", 3, 12, 1, 1, 8},           // Sides
        {"50", 0.3, 1, 0.05, 100, 0.5}, {"52", 0.3, 1, 0.05, 100, 0.5}, {"10", 0.3, 1, 0.05, 100, 0.3}, // Star
    };
    for (const auto& c : typed) {
        const std::optional<double> v = commitNumericFieldText(c.text, c.scale, c.lower, c.upper, c.step);
        ASSERT_TRUE(v) << c.text;
        EXPECT_NEAR(*v, c.expected, 1e-9) << c.text;
    }
}

TEST(SectionBindings, StepDiameterAndRestart) {
    auto vm = blankModel();
    StepBindings b = stepBindings(*vm);
    b.size.set(40);
    EXPECT_EQ(vm->styles()->stepRadius(), 20);
    EXPECT_EQ(b.size.get(), 40);
    vm->styles()->setStepCount(9);
    b.restart();
    EXPECT_EQ(vm->styles()->stepCount(), 1);
    vm->styles()->setStepRadius(3);
    b.cornerOverride.set(true);
    EXPECT_EQ(vm->styles()->stepCornerRadius(), 2.0); // 0.3 × 3 is below the floor of 2
}

// The cap rule of the three cap overrides, as one table: (section, line style) → cap, and
// the other sections' caps untouched.
TEST(SectionBindings, LineCapOverrideFollowsTheRowsOwnLineStyle) {
    const struct {
        ArrowLineStyle style;
        LineCap cap;
    } rule[] = {{ArrowLineStyle::solid, LineCap::round},
                {ArrowLineStyle::dashed, LineCap::butt},
                {ArrowLineStyle::dotted, LineCap::butt}};
    for (const auto& r : rule) {
        auto vm = blankModel();
        ToolStyleState* s = vm->styles();
        // Arrow reads arrowLineStyle; pen reads penLineStyle, set the other way to show it.
        s->setArrowLineStyle(r.style);
        s->setPenLineStyle(r.style == ArrowLineStyle::solid ? ArrowLineStyle::dashed : ArrowLineStyle::solid);
        arrowBindings(*vm).lineCapOverride.set(true);
        EXPECT_EQ(s->arrowLineCap(), r.cap);
        EXPECT_FALSE(s->lineLineCap());
        EXPECT_FALSE(s->penLineCap());
        lineBindings(*vm).lineCapOverride.set(true);
        EXPECT_EQ(s->lineLineCap(), r.cap);
        s->setPenLineStyle(r.style);
        penBindings(*vm).lineCapOverride.set(true);
        EXPECT_EQ(s->penLineCap(), r.cap);
    }

    // Off, a style change, on again: the rule is applied anew.
    auto vm = blankModel();
    ToolStyleState* s = vm->styles();
    PenBindings pen = penBindings(*vm);
    pen.lineCapOverride.set(true);
    EXPECT_EQ(s->penLineCap(), LineCap::round);
    pen.lineCapOverride.set(false);
    EXPECT_FALSE(s->penLineCap());
    s->setPenLineStyle(ArrowLineStyle::dotted);
    pen.lineCapOverride.set(true);
    EXPECT_EQ(s->penLineCap(), LineCap::butt);
    pen.lineJoinOverride.set(true);
    EXPECT_EQ(s->penLineJoin(), LineJoin::round);
}

TEST(SectionBindings, ArrowHeadOverridesStoreTheirFallbacks) {
    auto vm = blankModel();
    ToolStyleState* s = vm->styles();
    ArrowBindings b = arrowBindings(*vm);
    // Outline Color: the stroke colour without a head colour, the head colour with one.
    s->setStrokeColor(test::kBlue);
    EXPECT_EQ(b.headOutlineColor.get(), test::kBlue);
    b.headOutlineColorOverride.set(true);
    EXPECT_EQ(s->arrowHeadOutlineColor(), test::kBlue);
    b.headOutlineColorOverride.set(false);
    b.headColorOverride.set(true);
    EXPECT_EQ(s->arrowHeadColor(), test::kBlue);
    const CodableColor yellow{1, 0.8, 0.1, 1};
    s->setArrowHeadColor(yellow);
    b.headOutlineColorOverride.set(true);
    EXPECT_EQ(s->arrowHeadOutlineColor(), yellow);

    // Head Outline Width at a stroke width of 30 stores 30, above its slider's 20.
    s->setStrokeWidth(30);
    EXPECT_EQ(b.headOutlineWidth.get(), 30);
    b.headOutlineWidthOverride.set(true);
    EXPECT_EQ(s->arrowHeadOutlineWidth(), 30);

    b.headOutlineStyleOverride.set(true);
    EXPECT_EQ(s->arrowHeadOutlineStyle(), ArrowLineStyle::solid);
}

} // namespace
} // namespace vesk
