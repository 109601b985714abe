/*
 * Builds the inspector widgets that edit an annotation's colour, font size, line style and
 * highlight colour. A user's change goes from the control's signal to AnnotationEdits or
 * HighlightColorEditing, which work on the view model; the model's change signal then leads to
 * refresh(), which reads the current values back into the controls. Each constructor ends with a
 * refresh() of its own to fill the controls for the first time. follow() hands a widget a new
 * region and refreshes it.
 */
#include "video/effects/AnnotationEditors.h"

#include "foundation/Localization.h"
#include "inspector/tiles/TilePalette.h"
#include "ui/ControlSize.h"
#include "ui/RowLabel.h"
#include "ui/SegmentedPicker.h"
#include "ui/ValueSlider.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/model/AnnotationEdits.h"
#include "video/effects/model/HighlightColorEditing.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {
namespace detail {

// Fills the tile's ground: the accent at 26 percent opacity when selected, else the inspector's
// tile background. Antialiasing stays switched on in the painter afterwards, and the swatch tile's
// later drawing relies on that.
void paintTilePlate(QPainter& painter, const QRectF& bounds, bool selected, const QColor& accent) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.26f);
    QPainterPath plate;
    plate.addRoundedRect(bounds, 4, 4);
    painter.fillPath(plate, selected ? fill : inspectorTileBackground().toQColor());
}

void paintDIYBadge(QPainter& painter, const QRectF& bounds) {
    QFont font = painter.font();
    font.setPixelSize(7);
    font.setBold(true);
    const QString text = localized("DIY");
    const QFontMetricsF metrics(font);
    // The badge is sized from the translated text, so it is measured with the same font that draws
    // it. Text 12 wide gives a badge 18 wide, with 3 free on either side.
    const QRectF badge(bounds.topLeft() + QPointF(4, 4),
                       QSizeF(metrics.horizontalAdvance(text) + 6, metrics.height() + 2));
    QPainterPath plate;
    plate.addRoundedRect(badge, 2, 2);
    painter.fillPath(plate, QColor::fromRgbF(0, 0, 0, 0.45f));
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.drawText(badge, Qt::AlignCenter, text);
}

namespace {

void strokeTile(QPainter& painter, const QRectF& bounds, bool selected, const QColor& accent) {
    // The pen straddles the outline: keep it inside the tile.
    const double width = selected ? 2 : 1;
    QPainterPath outline;
    // Half the pen width is taken off each side. On a tile 40 wide, the selected outline runs from
    // 1 to 39 and its 2-wide pen covers exactly 0 to 40; the unselected one runs from 0.5 to 39.5.
    outline.addRoundedRect(bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.strokePath(outline, QPen(selected ? accent : QColor::fromRgbF(1, 1, 1, 0.18f), width));
}

} // namespace

// Whether a tile is the custom one is fixed here; it decides the help text and the badge. The
// fixed vertical policy keeps the height at the size hint while the width grows with the grid
// column.
HighlightSwatchTile::HighlightSwatchTile(bool custom, QWidget* parent) : QAbstractButton(parent), m_custom(custom) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection is handed in from outside and not taken from the button's checked state, so a click
// alone changes nothing on the tile until the next present().
void HighlightSwatchTile::present(const CodableColor& color, bool selected) {
    m_color = color;
    m_selected = selected;
    const QString help = HighlightColorEditing::swatchHelpText(color, m_custom);
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void HighlightSwatchTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = QRectF(rect());
    const QColor accent = palette().color(QPalette::Highlight);
    paintTilePlate(painter, bounds, m_selected, accent);
    QPainterPath inner;
    // The colour is inset by 5, which leaves a rim of the plate visible; that rim shows the
    // selection tint. The outline and badge come later so that the colour cannot cover them.
    inner.addRoundedRect(bounds.adjusted(5, 5, -5, -5), 3, 3);
    painter.fillPath(inner, m_color.toQColor());
    strokeTile(painter, bounds, m_selected, accent);
    if (m_custom)
        paintDIYBadge(painter, bounds);
}

HighlightDepthTile::HighlightDepthTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Unlike the swatch tile, this sets no help text: it depends on the tile's position alone, and the
// editor view sets it once at creation.
void HighlightDepthTile::present(const CodableColor& color, bool selected) {
    m_color = color;
    m_selected = selected;
    update();
}

void HighlightDepthTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath plate;
    plate.addRoundedRect(bounds, 4, 4);
    // The colour is painted with its own alpha over the whole tile, so a lower depth lets more of
    // the background through.
    painter.fillPath(plate, m_color.toQColor());
    strokeTile(painter, bounds, m_selected, palette().color(QPalette::Highlight));
}

} // namespace detail

// The grid is returned without a parent; the caller has to put it into a layout or widget, which
// then owns it. Equal stretch on all four columns keeps separate grids of the same width aligned
// with each other.
QGridLayout* detail::tileGrid() {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
    return grid;
}

AnnotationColorSliderRow::AnnotationColorSliderRow(VideoEditorVM& vm, const AnnotationRegion& region,
                                                   const QString& label, double minimum, double maximum,
                                                   QWidget* parent)
    : QWidget(parent), m_vm(vm), m_captured(region) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_picker = new ChapterColorPicker(QString(), std::nullopt, this);
    // The picker's own stretch would push the label away; this row places its items itself.
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_picker);
    auto* name = new QLabel(label, this);
    name->setFont(captionFont(name->font()));
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(40);
    row->addWidget(name);
    m_slider = new ValueSlider(minimum, maximum, std::nullopt, this);
    m_slider->setAccessibleName(label);
    row->addWidget(m_slider, 1);

    // Edits go to the id copied here. follow() replaces the captured region but not this id.
    const QUuid id = region.id;
    connect(m_picker, &ChapterColorPicker::picked, this,
            [this, id](const CodableColor& color) { AnnotationEdits::pickColor(m_vm, id, color); });
    connect(m_picker, &ChapterColorPicker::resetRequested, this, [this, id] { AnnotationEdits::resetColor(m_vm, id); });
    connect(m_slider, &ValueSlider::valueEdited, this,
            [this, id](double value) { AnnotationEdits::setFontSize(m_vm, id, value); });
    // With this widget as the receiver, Qt drops the connection when the widget is destroyed, so
    // the model cannot call into a dead row.
    connect(&vm, &VideoEditorVM::annotationRegionsChanged, this, &AnnotationColorSliderRow::refresh);
    refresh();
}

void AnnotationColorSliderRow::follow(const AnnotationRegion& region) {
    m_captured = region;
    refresh();
}

void AnnotationColorSliderRow::refresh() {
    // The region is looked up again through the model at every refresh, with the captured copy
    // passed along, so edits made elsewhere show up too.
    const AnnotationRegion current = AnnotationEdits::current(m_vm, m_captured);
    m_picker->setColor(annotationColor(current));
    m_slider->setDoubleValue(current.fontSize);
}

AnnotationLineStyleRow::AnnotationLineStyleRow(VideoEditorVM& vm, const AnnotationRegion& region, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_captured(region) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rowLabel("Style", this));
    m_picker = new SegmentedPicker(this);
    // Each item carries its ArrowLineStyle as the value. The change handler and refresh() must use
    // the same type, because a QVariant holding something else would come out as a default value.
    m_picker->setItems({
        SegmentedPicker::item(ArrowLineStyle::solid, SegmentedPicker::Label::text(localized("Solid"))),
        SegmentedPicker::item(ArrowLineStyle::dashed, SegmentedPicker::Label::text(localized("Dashed"))),
        SegmentedPicker::item(ArrowLineStyle::dotted, SegmentedPicker::Label::text(localized("Dotted"))),
    });
    row->addWidget(m_picker, 1);
    const QUuid id = region.id;
    connect(m_picker, &SegmentedPicker::selectionChanged, this, [this, id](const QVariant& value) {
        AnnotationEdits::setLineStyle(m_vm, id, value.value<ArrowLineStyle>());
    });
    connect(&vm, &VideoEditorVM::annotationRegionsChanged, this, &AnnotationLineStyleRow::refresh);
    refresh();
}

void AnnotationLineStyleRow::follow(const AnnotationRegion& region) {
    m_captured = region;
    refresh();
}

void AnnotationLineStyleRow::refresh() {
    m_picker->setSelection(QVariant::fromValue(AnnotationEdits::lineStyleOf(AnnotationEdits::current(m_vm, m_captured))));
}

// Lays out the preset swatches, the custom tile's row, the colour picker and the depth tiles, and
// routes their input to m_editing. The handlers look m_editing up through this when they run, so
// follow() can replace the object without connecting anything again.
HighlightColorEditorView::HighlightColorEditorView(VideoEditorVM& vm, std::optional<AnnotationRegion> region,
                                                   QWidget* parent)
    : QWidget(parent), m_vm(vm), m_editing(std::make_unique<HighlightColorEditing>(vm, region)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* grid = detail::tileGrid();
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        m_swatches[i] = new detail::HighlightSwatchTile(false, this);
        // Four tiles to a row: index 5 lands in row 1, column 1.
        grid->addWidget(m_swatches[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
        connect(m_swatches[i], &QAbstractButton::clicked, this, [this, i] { m_editing->applySwatch(i); });
    }
    block->addLayout(grid);
    // The custom tile sits in a widget of its own so that refresh() can show or hide the whole row
    // at once.
    m_customRow = new QWidget(this);
    auto* customGrid = detail::tileGrid();
    m_customRow->setLayout(customGrid);
    m_custom = new detail::HighlightSwatchTile(true, m_customRow);
    customGrid->addWidget(m_custom, 0, 0);
    // Blank widgets take the other three columns, giving this row four cells like the swatch rows
    // above.
    for (int i = 1; i < 4; ++i) {
        auto* space = new QWidget(m_customRow);
        space->setFixedHeight(42);
        customGrid->addWidget(space, 0, i);
    }
    block->addWidget(m_customRow);
    column->addLayout(block);

    m_picker = new ChapterColorPicker(localized("Color"), 58, this);
    column->addWidget(m_picker);
    connect(m_picker, &ChapterColorPicker::picked, this, [this](const CodableColor& color) { m_editing->pick(color); });
    connect(m_picker, &ChapterColorPicker::resetRequested, this, [this] { m_editing->reset(); });

    auto* depthRow = new QHBoxLayout;
    depthRow->setSpacing(6);
    depthRow->addWidget(rowLabel("Depth", this));
    for (std::size_t i = 0; i < m_depths.size(); ++i) {
        m_depths[i] = new detail::HighlightDepthTile(this);
        m_depths[i]->setToolTip(HighlightColorEditing::depthHelpText(i));
        m_depths[i]->setAccessibleName(HighlightColorEditing::depthHelpText(i));
        depthRow->addWidget(m_depths[i], 1);
        // The index is captured by value, so each tile keeps its own number after the loop has
        // moved on.
        connect(m_depths[i], &QAbstractButton::clicked, this, [this, i] { m_editing->applyDepth(i); });
    }
    column->addLayout(depthRow);

    // A highlight colour is kept either for the tool or in a region, and each has its own change
    // signal. The choice is made once, at construction; follow() does not revisit it.
    if (m_editing->editsTool())
        connect(&vm, &VideoEditorVM::annotationHighlightColorRGBAChanged, this, &HighlightColorEditorView::refresh);
    else
        connect(&vm, &VideoEditorVM::annotationRegionsChanged, this, &HighlightColorEditorView::refresh);
    refresh();
}

// Defined in this file, where HighlightColorEditing is a complete type, as the unique_ptr needs in
// order to delete it.
HighlightColorEditorView::~HighlightColorEditorView() = default;

void HighlightColorEditorView::follow(const AnnotationRegion& region) {
    // The previous editing object is destroyed here, so no pointer to it may be kept across this
    // call.
    m_editing = std::make_unique<HighlightColorEditing>(m_vm, region);
    refresh();
}

// Brings every tile and the picker in line with the current colour and alpha. swatchColors() and
// kDepthLevels are indexed by tile number, so they need at least as many entries as there are
// tiles.
void HighlightColorEditorView::refresh() {
    const CodableColor current = m_editing->currentColor();
    const double alpha = m_editing->currentAlpha();
    for (std::size_t i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->present(HighlightColorEditing::swatchColors()[i], m_editing->isSwatchSelected(i));
    const bool custom = m_editing->showsCustomTile();
    // The custom tile is updated even while its row is hidden, so it already has the right colour
    // when it appears. It is always drawn as selected.
    m_custom->present(current.withAlpha(alpha), true);
    m_customRow->setVisible(custom);
    m_picker->setColor(current);
    // Each depth tile previews the current colour at its own alpha, so all of them change when
    // another colour is chosen.
    for (std::size_t i = 0; i < m_depths.size(); ++i)
        m_depths[i]->present(current.withAlpha(HighlightColorEditing::kDepthLevels[i]), m_editing->isDepthSelected(i));
}

} // namespace vesk

#include "moc_AnnotationEditors.cpp"
