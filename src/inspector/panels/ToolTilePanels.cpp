/*
 * Fills the grids of the step, callout and mosaic tools from functions that compute their cells.
 * The builders at the end wrap a model query in a lambda, and the panel calls it again on every
 * refresh(), so no cells are cached here. Nothing in this code listens to the model: the owner
 * calls refresh() when something changes. The lambdas hold references to `vm` and `state`, which
 * must outlive the panel.
 */
#include "inspector/panels/ToolTilePanels.h"

#include "inspector/CalloutQuickStyles.h"
#include "inspector/MosaicPresets.h"
#include "inspector/StepShapeTiles.h"
#include "inspector/view/PresetTileButton.h"

#include <QVBoxLayout>

namespace vesk {

ToolTilePanel::ToolTilePanel(Cells cells, int columnSpacing, int rowSpacing, QWidget* parent)
    : QWidget(parent), m_cells(std::move(cells)), m_grid(new PresetGridWidget(this)), m_columnSpacing(columnSpacing),
      m_rowSpacing(rowSpacing) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_grid->setSpacing(columnSpacing, rowSpacing);
    column->addWidget(m_grid);
    refresh();
}

// The cast relies on the constructor having installed a QVBoxLayout. Refreshing at the end fills
// the new grid at once.
void ToolTilePanel::addSecondGrid(Cells cells, int gap) {
    m_secondCells = std::move(cells);
    m_second = new PresetGridWidget(this);
    m_second->setSpacing(m_columnSpacing, m_rowSpacing);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(gap);
    column->addWidget(m_second);
    refresh();
}

void ToolTilePanel::refresh() {
    m_grid->setCells(m_cells());
    if (m_second) {
        std::vector<PresetCell> cells = m_secondCells();
        // The gap above goes with the grid: a panel without DIY tiles ends at the presets.
        m_second->setVisible(!cells.empty());
        // The layout holds the first grid at 0, the spacer at 1 and the second grid at 2. A
        // resized spacer counts only once the layout is invalidated, hence the call below.
        if (QLayoutItem* gap = layout()->itemAt(1); gap && gap->spacerItem())
            gap->spacerItem()->changeSize(0, cells.empty() ? 0 : m_rowSpacing, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_second->setCells(std::move(cells));
        layout()->invalidate();
    }
}

ToolTilePanel* stepShapeGrid(EditorVM& vm, QWidget* parent) {
    auto* panel = new ToolTilePanel([&vm] { return stepShapeCells(vm); }, 4, 8, parent);
    panel->setObjectName(QStringLiteral("stepShapeGrid"));
    return panel;
}

ToolTilePanel* calloutQuickStyleGrid(EditorVM& vm, QWidget* parent) {
    auto* panel = new ToolTilePanel([&vm] { return calloutQuickStyleCells(vm); }, 8, 10, parent);
    panel->setObjectName(QStringLiteral("calloutQuickStyleGrid"));
    return panel;
}

ToolTilePanel* mosaicPresetGrid(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    auto* panel = new ToolTilePanel([&vm, &state] { return mosaicPresetCells(vm, state); }, 6, 6, parent);
    panel->addSecondGrid([&vm, &state] { return mosaicDIYCells(vm, state); }, 6);
    panel->setObjectName(QStringLiteral("mosaicPresetGrid"));
    return panel;
}

} // namespace vesk
