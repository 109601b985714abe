#pragma once

#include "inspector/PresetGrids.h"
#include "ui/HoverPlainStyle.h"

#include <QWidget>

#include <vector>

class QGridLayout;

namespace vesk {

// A preset tile: a plain hover-style button that paints any tile face, selected or not,
// and runs the cell's action once per click. A new cell updates it in place.
class PresetTileButton final : public HoverPlainStyle {
    Q_OBJECT

public:
    explicit PresetTileButton(PresetCell cell, QWidget* parent = nullptr);
    void setCell(PresetCell cell);
    const PresetCell& cell() const { return m_cell; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PresetCell m_cell;
};

// The grid the preset panels share: four equal stretching columns at least 10 wide,
// 4 apart, rows 4 apart, a short last row included. setCells updates the tiles in place
// while their number stays.
class PresetGridWidget final : public QWidget {
    Q_OBJECT

public:
    explicit PresetGridWidget(QWidget* parent = nullptr);
    void setCells(std::vector<PresetCell> cells);
    // The gaps between columns and between rows (4 and 4 unless set).
    void setSpacing(int columns, int rows);
    // The tile of cell `index`, for tests and the window tests' clicks.
    PresetTileButton* tile(int index) const;
    int tileCount() const { return int(m_tiles.size()); }

private:
    QGridLayout* m_grid;
    std::vector<PresetTileButton*> m_tiles;
    std::vector<QWidget*> m_fillers; // the empty cells of a short last row
};

} // namespace vesk
