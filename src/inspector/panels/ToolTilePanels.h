#pragma once

#include "inspector/PresetGrids.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vesk {

class EditorVM;
class PresetGridWidget;
class ToolOptionsState;

// The tile panels of the step, callout and mosaic tools: a grid of four columns whose
// cells come from the model, and for the mosaic tool a second grid of DIY tiles under it,
// shown only while it has tiles. refresh() recomputes the cells and updates the tiles in
// place.
class ToolTilePanel final : public QWidget {
    Q_OBJECT

public:
    using Cells = std::function<std::vector<PresetCell>()>;

    ToolTilePanel(Cells cells, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);
    void addSecondGrid(Cells cells, int gap);

    PresetGridWidget* grid() const { return m_grid; }
    PresetGridWidget* secondGrid() const { return m_second; }

public slots:
    void refresh();

private:
    Cells m_cells;
    Cells m_secondCells;
    PresetGridWidget* m_grid;
    PresetGridWidget* m_second = nullptr;
    int m_columnSpacing;
    int m_rowSpacing;
};

// Eight badges: circle and teardrop in the four quick colours.
ToolTilePanel* stepShapeGrid(EditorVM& vm, QWidget* parent = nullptr);
// 24 quick styles: six looks in the four quick colours.
ToolTilePanel* calloutQuickStyleGrid(EditorVM& vm, QWidget* parent = nullptr);
// Eight presets and the DIY tiles 6 below them.
ToolTilePanel* mosaicPresetGrid(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

} // namespace vesk
