/*
 * Builds the cut-out panel once and then keeps it in step with the model through refresh(). Tiles
 * and sliders write through the CutOutPanelModel functions and hold no values of their own that
 * must be saved. refresh() reads the current values back, marks the matching tiles and decides
 * which blocks are visible. The custom tile is derived from ToolOptionsState, the presets from a
 * fixed table.
 */
#include "inspector/panels/CutOutPanel.h"

#include "editor/EditorVM.h"
#include "foundation/Beeper.h"
#include "foundation/Localization.h"
#include "inspector/CutOutPanelModel.h"
#include "inspector/PresetGrids.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/view/PresetTileButton.h"
#include "ui/ControlSize.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace vesk {
namespace {

constexpr int kTileHeight = 54;

QGridLayout* tileGrid(QWidget* owner) {
    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // Four columns of equal stretch in both grids keep the custom tile lined up under the first
    // preset.
    for (int c = 0; c < 4; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    return grid;
}

QWidget* emptyCell(QWidget* parent) {
    auto* cell = new QWidget(parent);
    // The same height as a tile, so swapping one for the other leaves the row's height alone.
    cell->setFixedHeight(kTileHeight);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return cell;
}

CutOutTileFace faceOf(const CutOutValues& v, bool isDIY) {
    return CutOutTileFace{v.orientation, v.edgeStyle, v.density, v.depth, isDIY};
}

} // namespace

CutOutPanel::CutOutPanel(EditorVM& vm, ToolOptionsState& state, Beeper& beeper, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_state(state), m_beeper(beeper) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* presetHost = new QWidget(this);
    QGridLayout* presets = tileGrid(presetHost);
    const auto& table = cutOutPresets();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Copied so that the click action owns its values after the loop has moved on.
        const CutOutValues values = table[i];
        auto* tile = new PresetTileButton(
            PresetCell{faceOf(values, false), false, [this, values] { applyCutOutPreset(m_vm, values, m_beeper); }},
            presetHost);
        tile->setFocusPolicy(Qt::TabFocus);
        // Four tiles to a row: index 5 lands in row 1, column 1. m_presets has eight slots, so the
        // table must not grow past eight without it.
        presets->addWidget(tile, int(i) / 4, int(i) % 4);
        m_presets[i] = tile;
    }
    column->addWidget(presetHost);

    m_customRow = new QWidget(this);
    QGridLayout* custom = tileGrid(m_customRow);
    // Starts with a blank face and no action; refresh() supplies both before the tile is first
    // shown.
    m_custom = new PresetTileButton(PresetCell{CutOutTileFace{}, false, {}}, m_customRow);
    m_custom->setFocusPolicy(Qt::TabFocus);
    m_custom->hide();
    m_customPlaceholder = emptyCell(m_customRow);
    // Tile and placeholder share cell 0, 0, and refresh() shows exactly one of them.
    custom->addWidget(m_custom, 0, 0);
    custom->addWidget(m_customPlaceholder, 0, 0);
    for (int c = 1; c < 4; ++c)
        custom->addWidget(emptyCell(m_customRow), 0, c);
    column->addWidget(m_customRow);

    m_customize = new QWidget(this);
    auto* rows = new QVBoxLayout(m_customize);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(6);
    auto* caption = new QLabel(localized("Customize"), m_customize);
    caption->setFont(captionFont(font()));
    caption->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(caption);
    NumericRowSpec density{localized("Density"), 72, kCutOutDensityMin, kCutOutDensityMax, 0.1, 1, 1, QString(), {}};
    density.commitWhileTyping = true;
    // The row reads through the getter and writes through the setter. The setter also gets
    // m_state, from which refresh() derives the custom tile.
    m_density = new NumericSliderRow(
        density, [this] { return currentCutOutDensity(m_vm); },
        [this](double v) { setCutOutDensity(m_vm, m_state, v); }, m_customize);
    rows->addWidget(m_density);
    NumericRowSpec depth{localized("Depth"), 72, kCutOutDepthMin, kCutOutDepthMax, 0.1, 1, 1, QString(), {}};
    depth.commitWhileTyping = true;
    m_depth = new NumericSliderRow(
        depth, [this] { return currentCutOutDepth(m_vm); }, [this](double v) { setCutOutDepth(m_vm, m_state, v); },
        m_customize);
    rows->addWidget(m_depth);
    column->addWidget(m_customize);
    // A click takes no keyboard focus from a text being typed on the canvas; Tab still
    // reaches every control.
    for (QSlider* slider : findChildren<QSlider*>())
        slider->setFocusPolicy(Qt::TabFocus);
    // Must come last, since it uses the tiles, rows and blocks created above.
    refresh();
}

void CutOutPanel::refresh() {
    // Read once, so all tiles are compared with the same values.
    const CutOutValues current = currentCutOutValues(m_vm);
    const auto& table = cutOutPresets();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CutOutValues values = table[i];
        // Face, selection and action travel together in a cell, so a change of selection alone
        // still needs the action passed again.
        m_presets[i]->setCell(PresetCell{faceOf(values, false), isCutOutPresetSelected(values, current),
                                         [this, values] { applyCutOutPreset(m_vm, values, m_beeper); }});
    }
    const std::optional<CutOutValues> custom = cutOutCustomPreset(m_state);
    // Without a combination the tile keeps its old cell, which does no harm because it is hidden
    // below.
    if (custom) {
        const CutOutValues values = *custom;
        m_custom->setCell(PresetCell{faceOf(values, true), isCutOutCustomSelected(values, current),
                                     [this, values] { applyCutOutCustomPreset(m_vm, m_state, values, m_beeper); }});
    }
    m_custom->setVisible(custom.has_value());
    m_customPlaceholder->setVisible(!custom.has_value());
    // Straight edges have no pattern to tune, so the sliders are hidden, yet they are still
    // refreshed and show current numbers when they return.
    m_customize->setVisible(current.edgeStyle != CutOutEdgeStyle::straight);
    m_density->refresh();
    m_depth->refresh();
}

} // namespace vesk
