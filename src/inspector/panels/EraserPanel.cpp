/*
 * Shows the eraser's options: a hint, a line of preset width tiles and a width slider, with tiles
 * and slider acting on the same eraser width. A tile click writes through pickEraserPreset, the
 * slider writes to the tool styles, and refresh() brings both displays back in line with the
 * model. The panel connects to no model signal itself, so its owner has to call refresh() after
 * the width changes.
 */
#include "inspector/panels/EraserPanel.h"
#include "inspector/panels/TilePlatePainter.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/FillEraserWrites.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

// The face shows only a dot, so the tooltip and the accessible name are what state the width, such
// as "8 pt" for 8. The expanding policy lets the tiles share the panel's width at a fixed height.
EraserPresetTile::EraserPresetTile(double preset, QWidget* parent) : HoverPlainStyle(QString(), parent), m_preset(preset) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("%1 pt").arg(preset));
    setAccessibleName(QStringLiteral("%1 pt").arg(preset));
}

// Returns early when nothing changes, because the panel's refresh() calls this on each tile and
// would otherwise repaint them all.
void EraserPresetTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize EraserPresetTile::sizeHint() const { return {40, 38}; }
// Narrower than the size hint, so a tight panel can squeeze the tiles instead of being forced
// wider.
QSize EraserPresetTile::minimumSizeHint() const { return {10, 38}; }

void EraserPresetTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    // Names the face by all the tile state it draws: preset 8 while selected gives "eraser 8 1".
    // Any further state drawn inside the lambda must join this string. Hover and press stay out,
    // as they only change the painter's opacity.
    const QString look = QStringLiteral("eraser %1 %2").arg(m_preset).arg(m_selected);
    p.drawImage(QPointF(0, 0), keptFace(look, *this, [this](QPainter& face, QSizeF size) {
                    face.setRenderHint(QPainter::Antialiasing);
                    const QRectF area(QPointF(0, 0), size);
                    paintSelectablePlate(face, area, m_selected, 4, 0.3f);
                    QColor dot(255, 255, 255);
                    dot.setAlphaF(0.85f);
                    const double d = eraserPresetDotDiameter(m_preset);
                    face.setPen(Qt::NoPen);
                    face.setBrush(dot);
                    // This overload takes radii, so a diameter of 10 is passed as 5 and 5.
                    face.drawEllipse(area.center(), d / 2, d / 2);
                }));
    // Focus is not part of the look string, so the ring is drawn over the face and not into it.
    if (hasFocus())
        paintTileFocusRing(p, QRectF(rect()));
}

EraserPanel::EraserPanel(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_hint = new QLabel(QStringLiteral("Click or drag to erase background pixels."), this);
    m_hint->setWordWrap(true);
    QFont caption = m_hint->font();
    // Scales the inherited size, so 13 pt becomes 11.05 pt.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_hint->setFont(caption);
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_hint);

    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (std::size_t i = 0; i < kEraserWidthPresets.size(); ++i) {
        auto* tile = new EraserPresetTile(kEraserWidthPresets[i], gridHost);
        // The preset is captured by value, since the loop index is gone by the time of a click.
        connect(tile, &QAbstractButton::clicked, this, [this, preset = kEraserWidthPresets[i]] {
            pickEraserPreset(m_vm, preset);
        });
        grid->addWidget(tile, 0, int(i));
        grid->setColumnStretch(int(i), 1);
        // m_tiles must have exactly one entry per preset: this loop fills it by the preset's
        // index, and refresh() dereferences every entry.
        m_tiles[i] = tile;
    }
    column->addWidget(gridHost);

    NumericRowSpec spec;
    spec.label = QStringLiteral("Width");
    spec.labelWidth = 48;
    spec.lower = kEraserWidthMin;
    spec.upper = kEraserWidthMax;
    spec.step = 1;
    spec.unit = QStringLiteral("pt");
    spec.commitWhileTyping = true;
    m_widthRow = new NumericSliderRow(
        spec, [this] { return m_vm.styles()->eraserWidth(); },
        [this](double value) { m_vm.styles()->setEraserWidth(value); }, this);
    column->addWidget(m_widthRow);
    // Comes last because refresh() uses both the tiles and the width row.
    refresh();
}

void EraserPanel::refresh() {
    for (EraserPresetTile* tile : m_tiles)
        tile->setSelected(isEraserPresetSelected(m_vm, tile->preset()));
    m_widthRow->refresh();
}

} // namespace vesk
