#include "inspector/view/PresetTileButton.h"

#include "inspector/view/InspectorAccent.h"

#include <QGridLayout>
#include <QPainter>

#include <cmath>

namespace vesk {

PresetTileButton::PresetTileButton(PresetCell cell, QWidget* parent) : HoverPlainStyle({}, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Copy first: the action may publish a change that hands this tile a new cell.
        const std::function<void()> action = m_cell.action;
        if (action)
            action();
    });
    m_cell = std::move(cell);
    setFixedHeight(int(std::ceil(tileFaceHeight(m_cell.face))));
    setToolTip(tileFaceToolTip(m_cell.face));
}

void PresetTileButton::setCell(PresetCell cell) {
    const double height = tileFaceHeight(cell.face);
    const bool looksSame = m_cell.face == cell.face && m_cell.selected == cell.selected && height == this->height();
    m_cell = std::move(cell);
    // Most published changes leave a tile as it looks; those cost no repaint.
    if (looksSame)
        return;
    setFixedHeight(int(std::ceil(height)));
    setToolTip(tileFaceToolTip(m_cell.face));
    update();
}

QSize PresetTileButton::sizeHint() const { return {40, int(std::ceil(tileFaceHeight(m_cell.face)))}; }
QSize PresetTileButton::minimumSizeHint() const { return {10, int(std::ceil(tileFaceHeight(m_cell.face)))}; }

void PresetTileButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(labelOpacity(isDown(), isHovered()));
    // Tiles are built again with every tool switch and repainted on every hover; their
    // faces, drawn through the layer painter, are kept by what they are painted from.
    const TileLook look = tileLook(m_cell.selected);
    const QString key = tileFaceKey(m_cell.face) + (look.selected ? QStringLiteral("selected ") : QString()) +
                        QString::number(quint64(look.accent.toQColor().rgba64()), 16);
    painter.drawImage(QPointF(0, 0), keptFace(key, *this, [&](QPainter& face, QSizeF size) {
                          paintTileFace(face, size, m_cell.face, look);
                      }));
}

PresetGridWidget::PresetGridWidget(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(4);
    for (int column = 0; column < kPresetGridColumns; ++column) {
        m_grid->setColumnStretch(column, 1);
        m_grid->setColumnMinimumWidth(column, 10);
    }
}

void PresetGridWidget::setCells(std::vector<PresetCell> cells) {
    if (cells.size() == m_tiles.size()) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            m_tiles[i]->setCell(std::move(cells[i]));
        return;
    }
    // The tile being clicked may be among them (a DIY tile's press can drop the other
    // DIY tile): it goes once its click has returned.
    for (PresetTileButton* tile : m_tiles) {
        m_grid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (QWidget* filler : m_fillers)
        delete filler;
    m_fillers.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* tile = new PresetTileButton(std::move(cells[i]), this);
        m_grid->addWidget(tile, int(i) / kPresetGridColumns, int(i) % kPresetGridColumns);
        m_tiles.push_back(tile);
    }
    // A column without a widget loses the gap beside it, which widens the columns that
    // have one: the DIY tiles under the mosaic presets would not line up with them. Flat,
    // blank cells keep every column and gap.
    for (std::size_t i = cells.size(); i % kPresetGridColumns != 0; ++i) {
        auto* filler = new QWidget(this);
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        filler->setFixedHeight(0);
        filler->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_grid->addWidget(filler, int(i) / kPresetGridColumns, int(i) % kPresetGridColumns);
        m_fillers.push_back(filler);
    }
}

void PresetGridWidget::setSpacing(int columns, int rows) {
    m_grid->setHorizontalSpacing(columns);
    m_grid->setVerticalSpacing(rows);
}

PresetTileButton* PresetGridWidget::tile(int index) const {
    return index >= 0 && index < int(m_tiles.size()) ? m_tiles[std::size_t(index)] : nullptr;
}

} // namespace vesk
