/*
 * Builds the option panes of the arrow, pen, line, highlighter and shape tools. Each builder
 * fetches the bindings of its tool and adds rows in the order they are shown. The numeric rows
 * made here write through a binding's set and are refreshed by its onChange, while rules that link
 * one row to another, such as hiding or disabling it, sit in the section's onRefresh callbacks.
 * Those callbacks hold on to the view model or its tool styles, which must therefore outlive the
 * section.
 */
#include "inspector/view/StrokeSections.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/SectionBindings.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/CustomizeBlocks.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/SelectedLayerRows.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/rows/ShapeFillRows.h"
#include "inspector/rows/StrokeStyleRows.h"
#include "inspector/view/StyleSections.h"
#include "layers/EllipseLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <typeinfo>

namespace vesk {

namespace {

// The width limits are shared by the arrow, pen, line and shape sections, so a change here moves
// all four. The range is 1 to 30 in half steps.
constexpr double kWidthLower = 1;
constexpr double kWidthUpper = 30;
constexpr double kWidthStep = 0.5;

// A numeric row of a tool style: writes as the user types, refreshes on its binding.
NumericSliderRow* sectionStyleRow(NumericRowSpec spec, StyleBinding<double> binding, QWidget* parent) {
    // The spec is the function's own copy, so this overrides whatever the caller had put in the
    // field without touching the caller's spec.
    spec.commitWhileTyping = true;
    auto* row = new NumericSliderRow(std::move(spec), binding.get, [set = binding.set](double v) { set(v); }, parent);
    // The row follows its binding directly, so callers need no onRefresh callback to keep its
    // value current. The row is passed along as the owner of the callback.
    binding.onChange(row, [row] { row->refresh(); });
    return row;
}

// The widgets may be made without a parent or with another one, as each is moved into the holder,
// which then owns it. The pointers are used unchecked and must not be null.
QWidget* sectionStack(int spacing, std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        widget->setParent(holder);
        column->addWidget(widget);
    }
    return holder;
}

} // namespace

StyleSection* arrowSection(EditorVM& vm, QWidget* parent) {
    ArrowBindings b = arrowBindings(vm);
    // The pointer is fetched once and kept by the refresh callbacks, so the view model has to keep
    // the same ToolStyleState for as long as the section exists.
    ToolStyleState* s = vm.styles();
    auto* section = new StyleSection(ToolKind::arrow, 8, parent);
    section->add(customizeBlock(vm, localized("Width"), b.width, kWidthLower, kWidthUpper, kWidthStep));
    section->add(new LineStyleRow(localized("Style"), b.lineStyle));
    section->add(lineCapOverrideRow(b.lineCapOverride, b.lineCap));
    section->add(sectionStack(4, {opacityRow(b.shadow, b.opacity)}, section));

    // The spec is filled by position: label, label width 72, range 0.3 to 3.0, step 0.1, display
    // scale 1, one decimal. Reordering the fields of NumericRowSpec would shift these numbers
    // without an error where the types still fit.
    NumericSliderRow* start = sectionStyleRow({localized("Start size"), 72, 0.3, 3.0, 0.1, 1, 1, {}, {}}, b.startSize, nullptr);
    NumericSliderRow* end = sectionStyleRow({localized("End size"), 72, 0.3, 3.0, 0.1, 1, 1, {}, {}}, b.endSize, nullptr);
    section->add(sectionStack(4, {start, end}, section));
    // A size row that does not apply to the head style stays visible, disabled.
    section->onRefresh([s, start, end] {
        // With the head style `end`, the start row is disabled and the end row enabled; `both`
        // enables the two, and a style that is none of the three named here disables them.
        const ArrowHeadStyle heads = s->arrowHeadStyle();
        start->setEnabled(heads == ArrowHeadStyle::start || heads == ArrowHeadStyle::both);
        end->setEnabled(heads == ArrowHeadStyle::end || heads == ArrowHeadStyle::both);
    });

    section->add(boundCheckBox(localized("Outline Head"), b.headOutline));
    // The three override rows share one holder, so a single setVisible call shows or hides them
    // together and no empty gaps are left between them.
    QWidget* outline = sectionStack(
        8,
        {headOutlineWidthRows(b.headOutlineWidthOverride, b.headOutlineWidth),
         colorOverrideRows(localized("Outline Color"), b.headOutlineColorOverride, b.headOutlineColor),
         overrideRow<ArrowLineStyle>(localized("Outline Line"), localized("Override head outline line style"),
                                     localized("Solid"), b.headOutlineStyleOverride, b.headOutlineStyle,
                                     ArrowLineStyle::solid,
                                     {{ArrowLineStyle::solid, localized("Solid")},
                                      {ArrowLineStyle::dashed, localized("Dashed")},
                                      {ArrowLineStyle::dotted, localized("Dotted")}})},
        section);
    outline->setObjectName(QStringLiteral("headOutlineRows"));
    section->add(outline);
    // Switching Outline Head off hides the outline rows and keeps their values.
    section->onRefresh([s, outline] { outline->setVisible(s->arrowHeadOutline()); });
    // Sits outside the outline holder, so the head colour stays available when Outline Head is
    // off.
    section->add(colorOverrideRows(localized("Head Color"), b.headColorOverride, b.headColor));
    return section;
}

// Adds a join row and the Smooth Curves box to the rows it shares with the line section. No row
// here depends on another, so there is no onRefresh callback.
StyleSection* penSection(EditorVM& vm, QWidget* parent) {
    PenBindings b = penBindings(vm);
    auto* section = new StyleSection(ToolKind::pen, 8, parent);
    section->add(customizeBlock(vm, localized("Width"), b.width, kWidthLower, kWidthUpper, kWidthStep));
    section->add(new LineStyleRow(localized("Style"), b.lineStyle));
    section->add(lineCapOverrideRow(b.lineCapOverride, b.lineCap));
    section->add(lineJoinOverrideRow(b.lineJoinOverride, b.lineJoin));
    section->add(sectionStack(4, {opacityRow(b.shadow, b.opacity)}, section));
    section->add(boundCheckBox(localized("Smooth Curves"), b.smoothCurves));
    return section;
}

// The shortest of the sections: width, style, cap and opacity. As in the pen section, each row
// looks after its own binding.
StyleSection* lineSection(EditorVM& vm, QWidget* parent) {
    LineBindings b = lineBindings(vm);
    auto* section = new StyleSection(ToolKind::line, 8, parent);
    section->add(customizeBlock(vm, localized("Width"), b.width, kWidthLower, kWidthUpper, kWidthStep));
    section->add(new LineStyleRow(localized("Style"), b.lineStyle));
    section->add(lineCapOverrideRow(b.lineCapOverride, b.lineCap));
    section->add(sectionStack(4, {opacityRow(b.shadow, b.opacity)}, section));
    return section;
}

namespace {

// Lets the user pick the highlighter's shape. Shapes travel through the picker as ints inside a
// QVariant: the segments, the selection and the value read back all use that form, and a change to
// one of them must be made in the others.
class HighlighterShapeRow final : public QWidget {
public:
    HighlighterShapeRow(StyleBinding<HighlighterShape> binding, QWidget* parent = nullptr)
        : QWidget(parent), m_binding(std::move(binding)), m_picker(new SegmentedPicker(this)) {
        setObjectName(QStringLiteral("highlighterShapeRow"));
        // Four segments do not fit beside the 72 wide label column in the pane's width:
        // the label sits above them, so no segment is cut off.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* label = new QLabel(localized("Shape"), this);
        label->setFont(captionFont(font()));
        layout->addWidget(label);
        std::vector<SegmentedPicker::Item> items;
        // The order of this table is the order of the segments. The texts are keys for
        // localized(), which is called when the segments are made.
        const std::pair<HighlighterShape, const char*> shapes[] = {{HighlighterShape::rect, "Rectangle"},
                                                                    {HighlighterShape::rounded, "Rounded"},
                                                                    {HighlighterShape::ellipse, "Ellipse"},
                                                                    {HighlighterShape::underline, "Underline"}};
        for (const auto& [shape, text] : shapes)
            items.push_back({QVariant(int(shape)), SegmentedPicker::Label::text(localized(text))});
        // The segments have to be in place before the selection is set at the end of the
        // constructor, or there would be nothing for it to match.
        m_picker->setItems(std::move(items));
        m_picker->setControlSize(ControlSize::small);
        layout->addWidget(m_picker);
        connect(m_picker, &SegmentedPicker::selectionChanged, this,
                [this](const QVariant& value) { m_binding.set(HighlighterShape(value.toInt())); });
        m_binding.onChange(this, [this] { m_picker->setSelection(QVariant(int(m_binding.get()))); });
        // Shows the current shape right away; the callback above takes care of later changes.
        m_picker->setSelection(QVariant(int(m_binding.get())));
    }

private:
    // Kept as a member because the handlers reach it through `this` for as long as the row lives.
    StyleBinding<HighlighterShape> m_binding;
    SegmentedPicker* m_picker;
};

OptionalNumericRow* highlighterOptionalRow(const QString& label, double lower,
                                           StyleBinding<std::optional<double>> binding, double unsetStandIn) {
    OptionalNumericRow* row = panelOptionalRow(
        label, lower, 40,
        {binding.get, [set = binding.set](std::optional<double> v) { set(v); },
         [] { return kPanelOptionalFirstValue; }, unsetStandIn});
    binding.onChange(row, [row] { row->refresh(); });
    return row;
}

} // namespace

StyleSection* highlighterSection(EditorVM& vm, QWidget* parent) {
    HighlighterBindings b = highlighterBindings(vm);
    ToolStyleState* s = vm.styles();
    auto* section = new StyleSection(ToolKind::highlighter, 8, parent);
    section->add(customizeColorBlock(vm));
    section->add(new HighlighterShapeRow(b.shape));
    OptionalNumericRow* corner = highlighterOptionalRow(localized("Corner"), 0, b.corner, 0);
    corner->setObjectName(QStringLiteral("highlighterCornerRows"));
    OptionalNumericRow* thick = highlighterOptionalRow(localized("Thick"), 1, b.thickness, kPanelOptionalFirstValue);
    thick->setObjectName(QStringLiteral("highlighterThicknessRows"));
    section->add(corner);
    section->add(thick);
    // At most one of the two rows is visible: the corner for a rounded shape, the thickness for an
    // underline. Rectangle and ellipse hide both. Hiding a row leaves its value alone.
    section->onRefresh([s, corner, thick] {
        corner->setVisible(s->highlighterShape() == HighlighterShape::rounded);
        thick->setVisible(s->highlighterShape() == HighlighterShape::underline);
    });
    section->add(sectionStack(4, {opacityRow(b.shadow, b.opacity, nullptr, true)}, section));
    return section;
}

namespace {

// Compares exact types, so a layer of a class derived from one of the three does not count. The
// null test must come before typeid, which looks at the layer itself.
bool isSelectedShapeLayer(const EditorVM& vm) {
    const LayerPtr& layer = vm.selectedLayer();
    if (!layer)
        return false;
    const std::type_info& type = typeid(*layer);
    return type == typeid(RectLayer) || type == typeid(EllipseLayer) || type == typeid(PolygonLayer);
}

} // namespace

// One section serves several shape tools. It is created under ToolKind::rect, but the refresh
// callback asks the view model for the tool in use and shows the rows that fit it.
StyleSection* shapeSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    ShapeBindings b = shapeBindings(vm, state);
    auto* section = new StyleSection(ToolKind::rect, 8, parent);
    section->add(customizeBlock(vm, localized("Width"), b.width, kWidthLower, kWidthUpper, kWidthStep));
    section->add(new LineStyleRow(localized("Style"), b.lineStyle));
    section->add(new ShapeFillRows(vm));
    section->add(sectionStack(4, {opacityRow(b.shadow, b.opacity)}, section));

    NumericSliderRow* corner = sectionStyleRow({localized("Corner"), 72, 0, 40, 1, 1, 0, QStringLiteral("pt"), {}}, b.corner, section);
    corner->setObjectName(QStringLiteral("shapeCornerRow"));
    // The range goes from a triangle to a polygon with 12 sides, in whole numbers.
    NumericSliderRow* sides = sectionStyleRow({localized("Sides"), 72, 3, 12, 1, 1, 0, {}, {}}, b.sides, section);
    sides->setObjectName(QStringLiteral("shapeSidesRow"));
    // Stored as a fraction and shown as a percentage by the display scale of 100: a stored 0.65
    // reads 65 %, and a step of 0.05 moves the display by 5. The limits 0.3 and 1 are in stored
    // units and appear as 30 % and 100 %.
    NumericSliderRow* star = sectionStyleRow({localized("Star"), 72, 0.3, 1, 0.05, 100, 0, QStringLiteral("%"), {}}, b.star, section);
    star->setObjectName(QStringLiteral("shapeStarRow"));
    section->add(corner);
    section->add(sides);
    section->add(star);

    // Holds the divider, the caption and the rotate row, so that hiding this one widget takes all
    // three away.
    auto* selected = new QWidget(section);
    selected->setObjectName(QStringLiteral("selectedShapeBlock"));
    auto* column = new QVBoxLayout(selected);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* divider = new QFrame(selected);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* caption = new QLabel(localized("Selected Shape"), selected);
    QFont captionBold = captionFont(caption->font());
    captionBold.setWeight(QFont::DemiBold);
    caption->setFont(captionBold);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    NumericSliderRow* rotate = shapeRotateRow(vm, state, selected);
    rotate->setObjectName(QStringLiteral("shapeRotateRow"));
    column->addWidget(rotate);
    section->add(selected);

    // The first three rows follow the tool, the last block follows the selection, and the two are
    // independent. With the polygon tool active and a rectangle selected, Sides and Star are
    // shown, Corner is hidden and the Selected Shape block is visible.
    section->onRefresh([&vm, corner, sides, star, selected] {
        const ToolKind tool = vm.currentTool();
        corner->setVisible(tool == ToolKind::rect);
        sides->setVisible(tool == ToolKind::polygon);
        star->setVisible(tool == ToolKind::polygon);
        selected->setVisible(isSelectedShapeLayer(vm));
    });
    return section;
}

} // namespace vesk
