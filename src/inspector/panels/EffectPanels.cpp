/*
 * Builds the option panels of the spotlight, simplify and magnify tools. Each constructor stacks
 * rows whose closures read and write the shared ToolStyleState, then restricts focus to Tab and
 * calls refresh(). Data flows from a control through its setter into the style, and refresh()
 * pulls it back into the rows and shows or hides those that depend on border width or shape.
 * SimplifyPanel additionally starts a scan through an action attached after construction and reads
 * the busy flag from ToolOptionsState.
 */
#include "inspector/panels/EffectPanels.h"
#include "inspector/panels/TilePlatePainter.h"

#include "app/model/CommandKeys.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/EffectPanelWrites.h"
#include "inspector/SectionBindings.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/EffectRows.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/rows/StrokeColorRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/SymbolCatalog.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"
#include "ui/SegmentedPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSlider>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

QVBoxLayout* panelColumn(QWidget* owner) {
    // Passing the owner installs the layout on it, so the caller only adds rows and never deletes
    // the column.
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

// A slider row of the effect panels: 48 wide label, writing as the user types.
NumericSliderRow* panelSlider(const QString& label, double lower, double upper, double step, double scale,
                              int decimals, const QString& unit, std::function<double()> get,
                              std::function<void(double)> set, QWidget* parent) {
    // Lower, upper and step are in stored units; scale and unit affect what the user reads. A
    // stored 0.5 with scale 100 and "%" reads as 50%.
    NumericRowSpec spec{label, 48, lower, upper, step, scale, decimals, unit, {}};
    spec.commitWhileTyping = true;
    return new NumericSliderRow(spec, std::move(get), std::move(set), parent);
}

// Everything but the number fields is reached with Tab and takes no focus from a click, so
// a text being typed on the canvas keeps its edit.
void tabFocusPicker(SegmentedPicker* picker) {
    // The loop has no count to go by: it ends when segment(i) returns null past the last segment.
    for (int i = 0; QAbstractButton* segment = picker->segment(i); ++i)
        segment->setFocusPolicy(Qt::TabFocus);
}

// The same for the shared rows a panel places, whatever their own default.
void tabFocusControls(QWidget* panel) {
    // findChildren searches nested rows as well, but finds only widgets that exist at the time of
    // the call. Call this after the panel's rows have been created. Text fields are of none of the
    // three types below and so keep their click focus.
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::TabFocus);
    for (QSlider* slider : panel->findChildren<QSlider*>())
        slider->setFocusPolicy(Qt::TabFocus);
    for (QComboBox* menu : panel->findChildren<QComboBox*>())
        menu->setFocusPolicy(Qt::TabFocus);
}

} // namespace

// ----- Spotlight --------------------------------------------------------------------------

SpotlightPanel::SpotlightPanel(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    QVBoxLayout* column = panelColumn(this);
    // The closures below keep this pointer for as long as the panel lives, so the model must hold
    // on to the same style object. refresh() asks the model for it again.
    ToolStyleState* s = vm.styles();
    column->addWidget(panelHint(localized("Drag to highlight a region. Everything else dims."), this));
    m_shape = new EffectShapeRow(VESK_STYLE_BINDING(s, spotlightShape, SpotlightShape), this);
    tabFocusPicker(m_shape->picker());
    column->addWidget(m_shape);
    // The stored alpha runs from 0.2 to 0.85, shown as 20% to 85% in steps of 5. The image around
    // the region can thus be neither fully clear nor fully black by this slider.
    m_dim = panelSlider(localized("Dim"), 0.2, 0.85, 0.05, 100, 0, QStringLiteral("%"),
                        [s] { return s->spotlightDimAlpha(); }, [s](double v) { s->setSpotlightDimAlpha(v); }, this);
    column->addWidget(m_dim);
    m_dimColor = new DimColorRows(vm, this);
    column->addWidget(m_dimColor);
    m_outline = labeledColorRow(localized("Outline"), VESK_STYLE_BINDING(s, spotlightBorderColor, SpotlightBorderColor),
                                nullptr, this);
    column->addWidget(m_outline);
    // Zero is a valid width and means no border; refresh() then hides the line style row.
    m_border = panelSlider(localized("Border"), 0, 8, 0.5, 1, 1, QStringLiteral("pt"),
                           [s] { return s->spotlightBorderWidth(); }, [s](double v) { s->setSpotlightBorderWidth(v); },
                           this);
    column->addWidget(m_border);
    m_style = new BorderStyleRow(VESK_STYLE_BINDING(s, spotlightBorderStyle, SpotlightBorderStyle), 48, this);
    tabFocusPicker(m_style->picker());
    column->addWidget(m_style);
    // The radius is optional, so the setter must accept an unset value as well as a number. The
    // plain() adapter wraps the getter and setter together with the first value to use.
    m_corner = new CornerRadiusRows(
        CornerRadiusRows::plain([s] { return s->spotlightCornerRadius(); },
                                [s](std::optional<double> v) { s->setSpotlightCornerRadius(v); }, kEffectCornerFirstValue),
        true, this);
    column->addWidget(m_corner);
    // Runs after the last row is added, because rows created later would keep their default focus
    // policy.
    tabFocusControls(this);
    refresh();
}

void SpotlightPanel::refresh() {
    const ToolStyleState* s = m_vm.styles();
    m_shape->refresh();
    m_dim->refresh();
    m_dimColor->refresh();
    m_outline->refresh();
    m_border->refresh();
    // A border of width 0 has no line to style. Visibility is decided here and not in the setters,
    // so a change of width shows its effect on this row at the next refresh.
    m_style->setVisible(s->spotlightBorderWidth() > 0);
    m_style->refresh();
    // A corner radius has meaning only for the rounded rectangle. The row is refreshed even while
    // hidden, so it is up to date when the shape changes back.
    m_corner->setVisible(s->spotlightShape() == MosaicShape::roundedRect);
    m_corner->refresh();
}

// ----- Simplify ---------------------------------------------------------------------------

SimplifyColorRow::SimplifyColorRow(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(localized("Color"), this);
    label->setFont(captionFont(font()));
    label->setFixedWidth(48);
    layout->addWidget(label);
    // The closures copy this pointer and outlive the constructor, so the model must outlive the
    // row.
    EditorVM* model = &vm;
    for (std::size_t i = 0; i < kSimplifyPalette.size(); ++i) {
        // Copied for the click closure, which needs the colour long after this pass of the loop.
        const CodableColor color = kSimplifyPalette[i];
        auto* swatch = new SwatchButton(color, SwatchButton::Face::color, this);
        swatch->setFocusPolicy(Qt::TabFocus);
        // Swatches have their own write path; the well and the eyedropper share
        // setSimplifyColorFromPicker, so a freely chosen colour is stored the same way from
        // either.
        connect(swatch, &QAbstractButton::clicked, this, [model, color] { pickSimplifySwatch(*model, color); });
        layout->addWidget(swatch);
        m_swatches[i] = swatch;
    }
    // The well is given a getter instead of a colour, which lets it follow the model without being
    // told each new value.
    m_well = new ColorWell([model] { return simplifyWellColor(*model); },
                           [model](const CodableColor& c) { setSimplifyColorFromPicker(*model, c); }, [] { return false; },
                           32, this);
    m_well->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_well);
    // The eyedropper works with SRGBColor while the style holds CodableColor, so the value is
    // converted on the way in and on the way out. Its starting colour is the tool's stroke colour.
    m_eyedropper = eyedropperButton({[model] { return toSRGBColor(model->styles()->strokeColor()); },
                                     [model](const SRGBColor& c) { setSimplifyColorFromPicker(*model, toCodableColor(c)); }},
                                    false, this);
    m_eyedropper->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_eyedropper);
    layout->addStretch(1);
    refresh();
}

void SimplifyColorRow::refresh() {
    // Each swatch is tested by its own colour, so the marking does not depend on palette order.
    for (SwatchButton* swatch : m_swatches)
        swatch->setMarked(isSimplifySwatchSelected(m_vm, swatch->color()));
    // A repaint is enough here, since the well fetches its colour through the getter.
    m_well->update();
}

SimplifyPanel::SimplifyPanel(EditorVM& vm, ToolOptionsState& state, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_state(state) {
    QVBoxLayout* column = panelColumn(this);
    ToolStyleState* s = vm.styles();

    m_auto = new QPushButton(this);
    m_auto->setFont(controlFont(font(), ControlSize::small));
    // The symbol is rendered to a 14 by 14 pixmap with the button text colour of the moment, so
    // the ink is fixed when the panel is built.
    m_auto->setIcon(QIcon(QPixmap::fromImage(SymbolCatalog::render(QStringLiteral("sparkles.rectangle.stack"),
                                                                     QSize(14, 14), palette().color(QPalette::ButtonText)))));
    m_auto->setText(localized("Auto Simplify"));
    m_auto->setToolTip(CommandKeys::withKeys(localized("Auto Simplify"), CommandKeys::autoSimplify()));
    m_auto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_auto->setFocusPolicy(Qt::TabFocus);
    // The flag is read at the moment of the click, because the button is disabled only at the next
    // refresh. The second test matters too: calling an empty std::function throws.
    connect(m_auto, &QAbstractButton::clicked, this, [this] {
        // A second press while a scan runs must not start another.
        if (m_state.simplifyAutoBusy || !m_autoAction)
            return;
        m_autoAction();
    });
    column->addWidget(m_auto);
    // Bar and text sit in one host widget, so refresh() can show or hide the scan row as a whole.
    m_scanning = new QWidget(this);
    auto* scanRow = new QHBoxLayout(m_scanning);
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->setSpacing(4);
    auto* spinner = new QProgressBar(m_scanning);
    // An equal minimum and maximum of 0 puts a Qt progress bar into its busy state, which suits a
    // scan that reports no progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    // A thin bar, as the mosaic section's scan row has: a busy bar cut down to a square
    // reads as a checked box.
    spinner->setFixedSize(32, 6);
    scanRow->addWidget(spinner);
    auto* scanText = new QLabel(localized("Scanning image…"), m_scanning);
    scanText->setFont(captionFont(font()));
    scanText->setForegroundRole(QPalette::PlaceholderText);
    scanRow->addWidget(scanText);
    scanRow->addStretch(1);
    column->addWidget(m_scanning);

    column->addWidget(panelHint(localized("Drag to cover sensitive content with a solid color block."), this));
    m_shape = new EffectShapeRow(VESK_STYLE_BINDING(s, simplifyShape, SimplifyShape), this);
    tabFocusPicker(m_shape->picker());
    column->addWidget(m_shape);
    m_color = new SimplifyColorRow(vm, this);
    column->addWidget(m_color);
    // The outline colour belongs to the simplify style and is separate from the fill picked in the
    // row above.
    m_outline = labeledColorRow(localized("Outline"), VESK_STYLE_BINDING(s, simplifyBorderColor, SimplifyBorderColor),
                                nullptr, this);
    column->addWidget(m_outline);
    // Same range as the spotlight border, 0 to 8 in half points, but stored in a field of its own,
    // so the two tools do not affect each other.
    m_border = panelSlider(localized("Border"), 0, 8, 0.5, 1, 1, QStringLiteral("pt"),
                           [s] { return s->simplifyBorderWidth(); }, [s](double v) { s->setSimplifyBorderWidth(v); },
                           this);
    column->addWidget(m_border);
    m_style = new BorderStyleRow(VESK_STYLE_BINDING(s, simplifyBorderStyle, SimplifyBorderStyle), 48, this);
    tabFocusPicker(m_style->picker());
    column->addWidget(m_style);
    m_corner = new CornerRadiusRows(
        CornerRadiusRows::plain([s] { return s->simplifyCornerRadius(); },
                                [s](std::optional<double> v) { s->setSimplifyCornerRadius(v); }, kEffectCornerFirstValue),
        true, this);
    column->addWidget(m_corner);
    tabFocusControls(this);
    // No action is attached yet at this point, so this first refresh hides the scan button and its
    // progress row.
    refresh();
}

void SimplifyPanel::setAutoSimplifyAction(std::function<void()> action) {
    // Attaching an action makes the button appear at once through the refresh below; passing an
    // empty function takes it away again.
    m_autoAction = std::move(action);
    refresh();
}

void SimplifyPanel::refresh() {
    const ToolStyleState* s = m_vm.styles();
    // Without the detection there is nothing to start: the button and its row stay away.
    const bool offered = bool(m_autoAction);
    m_auto->setVisible(offered);
    // During a scan the button stays in place but is disabled, and the progress row appears under
    // it. When the flag clears, a refresh is needed to undo both.
    m_auto->setEnabled(!m_state.simplifyAutoBusy);
    m_scanning->setVisible(offered && m_state.simplifyAutoBusy);
    m_shape->refresh();
    m_color->refresh();
    m_outline->refresh();
    m_border->refresh();
    m_style->setVisible(s->simplifyBorderWidth() > 0);
    m_style->refresh();
    // Simplify shares the MosaicShape type with the spotlight, so the test is the same one on
    // another field.
    m_corner->setVisible(s->simplifyShape() == MosaicShape::roundedRect);
    m_corner->refresh();
}

// ----- Magnify ----------------------------------------------------------------------------

MagnifyShapeTile::MagnifyShapeTile(MagnifyShape shape, const QString& symbol, QWidget* parent)
    : HoverPlainStyle(QString(), parent), m_shape(shape), m_symbol(symbol) {
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(36, 28);
    setAccessibleName(symbol);
}

void MagnifyShapeTile::setSelected(bool selected) {
    // The panel calls this for each tile on every refresh, so unchanged tiles return here and are
    // not repainted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void MagnifyShapeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the pressed or hovered look applies to plate, symbol and
    // focus ring alike.
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    paintSelectablePlate(p, QRectF(rect()), m_selected, 5, 0.26f);
    const QColor ink = m_selected ? inspectorAccentColor() : palette().color(QPalette::WindowText);
    // Rendered on each paint with the current ink, so selection and palette changes show without a
    // cache to clear.
    const QImage symbol = SymbolCatalog::render(m_symbol, QSize(14, 14), ink);
    // A null image leaves just the plate. Otherwise the symbol is centred: in the 36 by 28 tile it
    // starts at x 11 and y 7.
    if (!symbol.isNull())
        p.drawImage(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), symbol);
    // Drawn last so that neither the plate nor the symbol covers the ring.
    if (hasFocus())
        paintTileFocusRing(p, QRectF(rect()));
}

MagnifyPanel::MagnifyPanel(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    QVBoxLayout* column = panelColumn(this);
    ToolStyleState* s = vm.styles();
    column->addWidget(panelHint(localized("Click to place · Selection tool to move"), this));

    auto* shapeRow = new QWidget(this);
    auto* shapes = new QHBoxLayout(shapeRow);
    shapes->setContentsMargins(0, 0, 0, 0);
    shapes->setSpacing(6);
    auto* shapeLabel = new QLabel(localized("Shape"), shapeRow);
    shapeLabel->setFont(captionFont(font()));
    shapeLabel->setFixedWidth(48);
    shapes->addWidget(shapeLabel);
    // Shape and symbol name are paired here, and the order is the order on screen. A further shape
    // needs a larger array here and a matching slot in m_tiles.
    const std::array<std::pair<MagnifyShape, const char*>, 3> kinds{{
        {MagnifyShape::circle, "circle"},
        {MagnifyShape::rect, "square"},
        {MagnifyShape::roundedRect, "rectangle.roundedtop"},
    }};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* tile = new MagnifyShapeTile(kinds[i].first, QString::fromLatin1(kinds[i].second), shapeRow);
        // The shape is captured by value because the table is local to the constructor. A click
        // only writes the style; the tile gets its selected look from refresh().
        connect(tile, &QAbstractButton::clicked, this, [s, shape = kinds[i].first] { s->setMagnifyShape(shape); });
        shapes->addWidget(tile);
        m_tiles[i] = tile;
    }
    shapes->addStretch(1);
    column->addWidget(shapeRow);

    // The lens uses the shared stroke colour row, where the other two panels bind an outline
    // colour of their own.
    m_color = new StrokeColorRow(vm, this);
    column->addWidget(m_color);
    // Lens sizes run from 60 to 320 points in steps of 10, stored as shown.
    m_size = panelSlider(localized("Size"), 60, 320, 10, 1, 0, QStringLiteral("pt"),
                         [s] { return s->magnifyLensSize(); }, [s](double v) { s->setMagnifyLensSize(v); }, this);
    column->addWidget(m_size);
    // Zoom is stored as a factor and shown as a percentage: 1 to 5 reads as 100% to 500%, and one
    // step of 0.25 is 25%. The lower end means no enlargement.
    m_zoom = panelSlider(localized("Zoom"), 1, 5, 0.25, 100, 0, QStringLiteral("%"), [s] { return s->magnifyZoom(); },
                         [s](double v) { s->setMagnifyZoom(v); }, this);
    column->addWidget(m_zoom);
    // Whole points up to 12, unlike the half-point steps up to 8 in the other panels.
    m_border = panelSlider(localized("Border"), 0, 12, 1, 1, 0, QStringLiteral("pt"),
                           [s] { return s->magnifyBorderWidth(); }, [s](double v) { s->setMagnifyBorderWidth(v); }, this);
    column->addWidget(m_border);
    m_style = new BorderStyleRow(VESK_STYLE_BINDING(s, magnifyBorderStyle, MagnifyBorderStyle), 0, this);
    tabFocusPicker(m_style->picker());
    column->addWidget(m_style);
    m_corner = new CornerRadiusRows(
        CornerRadiusRows::plain([s] { return s->magnifyCornerRadius(); },
                                [s](std::optional<double> v) { s->setMagnifyCornerRadius(v); }, kMagnifyCornerFirstValue),
        false, this);
    column->addWidget(m_corner);
    // One row edits two separate style values, the shadow and the opacity, so it takes two
    // bindings.
    m_opacity = opacityRow(VESK_STYLE_BINDING(s, magnifyShadow, MagnifyShadow),
                           VESK_STYLE_BINDING(s, magnifyOpacity, MagnifyOpacity), this);
    column->addWidget(m_opacity);
    // The offsets are signed and their range is symmetric, so the source can be moved both ways
    // along each axis in whole pixels.
    m_sourceX = panelSlider(localized("Source X"), -500, 500, 1, 1, 0, QStringLiteral("px"),
                            [s] { return s->magnifySourceOffsetX(); }, [s](double v) { s->setMagnifySourceOffsetX(v); },
                            this);
    column->addWidget(m_sourceX);
    m_sourceY = panelSlider(localized("Source Y"), -500, 500, 1, 1, 0, QStringLiteral("px"),
                            [s] { return s->magnifySourceOffsetY(); }, [s](double v) { s->setMagnifySourceOffsetY(v); },
                            this);
    column->addWidget(m_sourceY);
    tabFocusControls(this);
    refresh();
}

void MagnifyPanel::refresh() {
    const ToolStyleState* s = m_vm.styles();
    // The tiles carry distinct shapes, so at most one ends up selected, and the previous one is
    // cleared in the same pass.
    for (MagnifyShapeTile* tile : m_tiles)
        tile->setSelected(tile->shape() == s->magnifyShape());
    m_color->refresh();
    m_size->refresh();
    m_zoom->refresh();
    m_border->refresh();
    m_style->setVisible(s->magnifyBorderWidth() > 0);
    m_style->refresh();
    // The lens has its own MagnifyShape type, so this test cannot be shared with the MosaicShape
    // checks of the other panels.
    m_corner->setVisible(s->magnifyShape() == MagnifyShape::roundedRect);
    m_corner->refresh();
    m_opacity->refresh();
    m_sourceX->refresh();
    m_sourceY->refresh();
}

} // namespace vesk
