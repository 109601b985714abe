#pragma once

#include "layers/CodableColor.h"
#include "layers/MagnifyLayer.h"
#include "ui/HoverPlainStyle.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace vesk {

class BorderStyleRow;
class ColorWell;
class CornerRadiusRows;
class DimColorRows;
class EditorVM;
class EffectShapeRow;
class EyedropperButton;
class LabeledColorRow;
class NumericSliderRow;
class ShadowOpacityRows;
class StrokeColorRow;
class SwatchButton;
class ToolOptionsState;

// The options of the spotlight tool. They prepare the next spotlight drawn: no layer
// changes, no undo step. Built once per tool switch; refresh() shows the model again in
// place and shows or hides the rows that depend on it.
class SpotlightPanel final : public QWidget {
    Q_OBJECT

public:
    explicit SpotlightPanel(EditorVM& vm, QWidget* parent = nullptr);
    void refresh();

    EffectShapeRow* shapeRow() const { return m_shape; }
    NumericSliderRow* dimRow() const { return m_dim; }
    DimColorRows* dimColorRows() const { return m_dimColor; }
    LabeledColorRow* outlineRow() const { return m_outline; }
    NumericSliderRow* borderRow() const { return m_border; }
    BorderStyleRow* styleRow() const { return m_style; }
    CornerRadiusRows* cornerRows() const { return m_corner; }

private:
    EditorVM& m_vm;
    EffectShapeRow* m_shape;
    NumericSliderRow* m_dim;
    DimColorRows* m_dimColor;
    LabeledColorRow* m_outline;
    NumericSliderRow* m_border;
    BorderStyleRow* m_style;
    CornerRadiusRows* m_corner;
};

// The simplify block's "Color": four palette swatches (the one nearly equal to the drawing
// colour marked), a well and the eyedropper, all storing opaque colours.
class SimplifyColorRow final : public QWidget {
    Q_OBJECT

public:
    explicit SimplifyColorRow(EditorVM& vm, QWidget* parent = nullptr);
    void refresh();
    SwatchButton* swatch(int index) const { return m_swatches.at(std::size_t(index)); }
    ColorWell* well() const { return m_well; }
    EyedropperButton* eyedropper() const { return m_eyedropper; }

private:
    EditorVM& m_vm;
    std::array<SwatchButton*, 4> m_swatches{};
    ColorWell* m_well;
    EyedropperButton* m_eyedropper;
};

// The options of the simplify tool. The "Auto Simplify" button and its scanning row stay
// hidden until the detection's start action is handed in (setAutoSimplifyAction).
class SimplifyPanel final : public QWidget {
    Q_OBJECT

public:
    SimplifyPanel(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);
    void refresh();
    void setAutoSimplifyAction(std::function<void()> action);

    QPushButton* autoSimplifyButton() const { return m_auto; }
    QWidget* scanningRow() const { return m_scanning; }
    EffectShapeRow* shapeRow() const { return m_shape; }
    SimplifyColorRow* colorRow() const { return m_color; }
    LabeledColorRow* outlineRow() const { return m_outline; }
    NumericSliderRow* borderRow() const { return m_border; }
    BorderStyleRow* styleRow() const { return m_style; }
    CornerRadiusRows* cornerRows() const { return m_corner; }

private:
    EditorVM& m_vm;
    ToolOptionsState& m_state;
    std::function<void()> m_autoAction;
    QPushButton* m_auto;
    QWidget* m_scanning;
    EffectShapeRow* m_shape;
    SimplifyColorRow* m_color;
    LabeledColorRow* m_outline;
    NumericSliderRow* m_border;
    BorderStyleRow* m_style;
    CornerRadiusRows* m_corner;
};

// One loupe shape tile: its symbol on the tile background, or accent-tinted with an accent
// ring and symbol while it is the current shape.
class MagnifyShapeTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    MagnifyShapeTile(MagnifyShape shape, const QString& symbol, QWidget* parent = nullptr);
    MagnifyShape shape() const { return m_shape; }
    const QString& symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {36, 28}; }
    QSize minimumSizeHint() const override { return {36, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MagnifyShape m_shape;
    QString m_symbol;
    bool m_selected = false;
};

// The options of the magnifier: shape, colour, lens size, zoom, border, corner, shadow,
// opacity and the source offset. Tool style only; no loupe changes, no undo step.
class MagnifyPanel final : public QWidget {
    Q_OBJECT

public:
    explicit MagnifyPanel(EditorVM& vm, QWidget* parent = nullptr);
    void refresh();

    MagnifyShapeTile* shapeTile(int index) const { return m_tiles.at(std::size_t(index)); }
    StrokeColorRow* colorRow() const { return m_color; }
    NumericSliderRow* sizeRow() const { return m_size; }
    NumericSliderRow* zoomRow() const { return m_zoom; }
    NumericSliderRow* borderRow() const { return m_border; }
    BorderStyleRow* styleRow() const { return m_style; }
    CornerRadiusRows* cornerRows() const { return m_corner; }
    ShadowOpacityRows* opacityRows() const { return m_opacity; }
    NumericSliderRow* sourceXRow() const { return m_sourceX; }
    NumericSliderRow* sourceYRow() const { return m_sourceY; }

private:
    EditorVM& m_vm;
    std::array<MagnifyShapeTile*, 3> m_tiles{};
    StrokeColorRow* m_color;
    NumericSliderRow* m_size;
    NumericSliderRow* m_zoom;
    NumericSliderRow* m_border;
    BorderStyleRow* m_style;
    CornerRadiusRows* m_corner;
    ShadowOpacityRows* m_opacity;
    NumericSliderRow* m_sourceX;
    NumericSliderRow* m_sourceY;
};

} // namespace vesk
