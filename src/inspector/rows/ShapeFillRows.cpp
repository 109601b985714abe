/*
 * Builds the fill and gradient controls and ties them to the tool styles held by the view model.
 * The widget keeps no colour state of its own: clicks, wells, eyedroppers and the angle field call
 * write functions on the view model. The styles' two change signals lead back to refresh(), which
 * reads everything again, so changes made elsewhere show up by the same path. The view model must
 * outlive the widget, because the callbacks and m_vm refer to it directly.
 */
#include "inspector/rows/ShapeFillRows.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/StyleWrites.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/tiles/TilePalette.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr double kPi = 3.141592653589793;

// The fixed width gives the fill and gradient rows the same label column, so their controls start
// at the same x position.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(parent->font()));
    label->setFixedWidth(72);
    return label;
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

// While no gradient is set its colours read as the default gradient's.
CodableColor gradientStart(const EditorVM& vm) {
    // The gradient is an optional and is tested before use. The colour is returned by value, so
    // callers may keep it after the gradient is cleared.
    const auto& g = vm.styles()->shapeGradient();
    return g ? g->startColor : GradientFill::defaultGradient().startColor;
}
CodableColor gradientEnd(const EditorVM& vm) {
    const auto& g = vm.styles()->shapeGradient();
    return g ? g->endColor : GradientFill::defaultGradient().endColor;
}

} // namespace

ShapeFillRows::ShapeFillRows(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The lambdas below run long after the constructor has returned, so they copy this pointer
    // instead of capturing the reference parameter.
    EditorVM* model = &vm;
    const auto noAlpha = [] { return false; };

    auto* fillRow = new QWidget(this);
    QHBoxLayout* fill = rowLayout(fillRow);
    fill->addWidget(captionLabel(localized("Fill"), fillRow));
    m_noFill = new SwatchButton({1, 1, 1, 0.15}, SwatchButton::Face::noFill, fillRow);
    connect(m_noFill, &QAbstractButton::clicked, this, [model] { clearShapeFill(*model); });
    fill->addWidget(m_noFill);
    // The bound is the size of m_swatches, so the palette must hold at least four colours. Each
    // click handler captures its own copy of the colour.
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        const CodableColor color = quickColorPalette()[i];
        auto* swatch = new SwatchButton(color, SwatchButton::Face::color, fillRow);
        connect(swatch, &QAbstractButton::clicked, this, [model, color] { pickShapeFillColor(*model, color); });
        fill->addWidget(swatch);
        m_swatches[i] = swatch;
    }
    // With no fill set, the well and the eyedropper still need a colour to start from and get
    // opaque white. This is only a reading: nothing is stored until the user picks a colour.
    const auto fillOrWhite = [model] { return model->styles()->shapeFillColor().value_or(CodableColor{1, 1, 1, 1}); };
    m_fillWell = new ColorWell(fillOrWhite, [model](const CodableColor& c) { setShapeFillFromPicker(*model, c); },
                               noAlpha, 32, fillRow);
    fill->addWidget(m_fillWell);
    fill->addWidget(eyedropperButton({[fillOrWhite] { return toSRGBColor(fillOrWhite()); },
                                      [model](const SRGBColor& c) { setShapeFillFromPicker(*model, toCodableColor(c)); }},
                                     false, fillRow));
    m_gradient = new SwatchButton(gradientStart(vm), SwatchButton::Face::gradient, fillRow);
    m_gradient->setToolTip(localized("Gradient fill"));
    connect(m_gradient, &QAbstractButton::clicked, this, [model] { toggleShapeGradient(*model); });
    fill->addWidget(m_gradient);
    fill->addStretch(1);
    column->addWidget(fillRow);

    m_gradientRow = new QWidget(this);
    QHBoxLayout* gradient = rowLayout(m_gradientRow);
    gradient->addWidget(captionLabel(localized("Gradient"), m_gradientRow));
    // The well gets the start colour with alpha forced to 1, while the eyedropper beside it reads
    // the colour as stored.
    m_startWell = new ColorWell([model] { return gradientStart(*model).withAlpha(1); },
                                [model](const CodableColor& c) { setShapeGradientStartColor(*model, c); }, noAlpha, 40,
                                m_gradientRow);
    gradient->addWidget(m_startWell);
    gradient->addWidget(
        eyedropperButton({[model] { return toSRGBColor(gradientStart(*model)); },
                          [model](const SRGBColor& c) { setShapeGradientStartColor(*model, toCodableColor(c)); }},
                         false, m_gradientRow));
    m_endWell = new ColorWell([model] { return gradientEnd(*model).withAlpha(1); },
                              [model](const CodableColor& c) { setShapeGradientEndColor(*model, c); }, noAlpha, 40,
                              m_gradientRow);
    gradient->addWidget(m_endWell);
    gradient->addWidget(
        eyedropperButton({[model] { return toSRGBColor(gradientEnd(*model)); },
                          [model](const SRGBColor& c) { setShapeGradientEndColor(*model, toCodableColor(c)); }},
                         false, m_gradientRow));
    m_angle = new NumericSliderRow(
        // The angle is a tool style: typed degrees apply as they are typed.
        {{}, 0, 0, 360, 1, 1, 0, QStringLiteral("°"), {}, true},
        [model] {
            // The angle is stored in radians and shown in degrees: π/2 becomes 90. Without a
            // gradient the field reads 0.
            const auto& g = model->styles()->shapeGradient();
            return g ? g->angle * 180 / kPi : 0.0;
        },
        [model](double degrees) { setShapeGradientAngleDegrees(*model, degrees); }, m_gradientRow);
    m_angle->setUnitColumnFixed(false);
    // Two colours, two eyedroppers and the angle do not fit one line of the pane: the
    // angle takes a line of its own under the colours, in the same label column.
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* colours = new QHBoxLayout;
    colours->setContentsMargins(0, 0, 0, 0);
    colours->setSpacing(gradient->spacing());
    // Moves everything after the caption into the colour line. takeAt(1) closes the gap it leaves,
    // so index 1 yields well, eyedropper, well, eyedropper in order until only the caption at
    // index 0 remains. This must run before `lines` joins the row, or the loop would take that
    // layout too. Only the layout items move; the widgets remain children of m_gradientRow.
    while (gradient->count() > 1) {
        QLayoutItem* item = gradient->takeAt(1);
        colours->addItem(item);
    }
    colours->addStretch(1);
    lines->addLayout(colours);
    lines->addWidget(m_angle);
    gradient->addLayout(lines, 1);
    column->addWidget(m_gradientRow);
    connect(vm.styles(), &ToolStyleState::shapeFillColorChanged, this, &ShapeFillRows::refresh);
    connect(vm.styles(), &ToolStyleState::shapeGradientChanged, this, &ShapeFillRows::refresh);
    // Comes last because refresh() dereferences every control. It also hides the gradient row from
    // the start when no gradient is set.
    refresh();
}

// Only shows state and writes none. The wells were built with getters, so a repaint is enough for
// them, whereas the swatches and the gradient button have to be told their marks and colours.
void ShapeFillRows::refresh() {
    m_noFill->setMarked(isShapeNoFillMarked(m_vm));
    for (SwatchButton* swatch : m_swatches)
        swatch->setMarked(isShapeFillSwatchMarked(m_vm, swatch->color()));
    m_gradient->setMarked(isShapeGradientMarked(m_vm));
    m_gradient->setGradientColors(gradientStart(m_vm), gradientEnd(m_vm));
    m_fillWell->update();
    m_startWell->update();
    m_endWell->update();
    // A hidden widget takes no space in the column, so the fill row stands alone until a gradient
    // is set.
    m_gradientRow->setVisible(m_vm.styles()->shapeGradient().has_value());
    m_angle->refresh();
}

} // namespace vesk
