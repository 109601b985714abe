#pragma once

#include "ui/HoverPlainStyle.h"

#include <QWidget>

#include <array>

class QLabel;

namespace vesk {

class EditorVM;
class NumericSliderRow;

// One width preset of the eraser: a rounded tile with a white dot sized for the width.
class EraserPresetTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    EraserPresetTile(double preset, QWidget* parent = nullptr);
    double preset() const { return m_preset; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_preset;
    bool m_selected = false;
};

// The eraser tool's panel: the hint, the four width presets and the Width row. It writes
// only the eraser width; refresh() shows the model's value again in place.
class EraserPanel final : public QWidget {
    Q_OBJECT

public:
    explicit EraserPanel(EditorVM& vm, QWidget* parent = nullptr);
    void refresh();

    QLabel* hint() const { return m_hint; }
    EraserPresetTile* tile(int index) const { return m_tiles.at(std::size_t(index)); }
    NumericSliderRow* widthRow() const { return m_widthRow; }

private:
    EditorVM& m_vm;
    QLabel* m_hint;
    std::array<EraserPresetTile*, 4> m_tiles{};
    NumericSliderRow* m_widthRow;
};

} // namespace vesk
