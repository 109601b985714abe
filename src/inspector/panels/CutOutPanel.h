#pragma once

#include <QWidget>

#include <array>

class QLabel;

namespace vesk {

class Beeper;
class EditorVM;
class NumericSliderRow;
class PresetTileButton;
class ToolOptionsState;
struct CutOutValues;

// The cut-out tool's panel: eight edge presets, the row of the user's own combination
// (always one tile high, so the panel does not jump when it appears) and, while the edges
// are patterned, the Customize rows. A choice writes the tool style and changes the
// selected cut-out; a straight preset on a selected cut-out cuts the image at once, and a
// cut the editor refuses sounds `beeper`.
class CutOutPanel final : public QWidget {
    Q_OBJECT

public:
    CutOutPanel(EditorVM& vm, ToolOptionsState& state, Beeper& beeper, QWidget* parent = nullptr);
    void refresh();

    PresetTileButton* presetTile(int index) const { return m_presets.at(std::size_t(index)); }
    // Shown once the custom combination exists.
    PresetTileButton* customTile() const { return m_custom; }
    QWidget* customRow() const { return m_customRow; }
    QWidget* customizeBlock() const { return m_customize; }
    NumericSliderRow* densityRow() const { return m_density; }
    NumericSliderRow* depthRow() const { return m_depth; }

private:
    EditorVM& m_vm;
    ToolOptionsState& m_state;
    Beeper& m_beeper;
    std::array<PresetTileButton*, 8> m_presets{};
    QWidget* m_customRow;
    PresetTileButton* m_custom;
    QWidget* m_customPlaceholder;
    QWidget* m_customize;
    NumericSliderRow* m_density;
    NumericSliderRow* m_depth;
};

} // namespace vesk
