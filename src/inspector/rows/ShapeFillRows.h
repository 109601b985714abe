#pragma once

#include <QWidget>

#include <array>

namespace vesk {

class ColorWell;
class EditorVM;
class NumericSliderRow;
class SwatchButton;

// The fill group of the shape styles: the "Fill" row (no fill, four quick colours, a
// colour well, the eyedropper and the gradient switch) and, only while a gradient is set,
// the "Gradient" row (start and end colours and the angle). They edit the style the next
// rectangle, ellipse or polygon is drawn with; no layer and no undo step.
class ShapeFillRows final : public QWidget {
    Q_OBJECT

public:
    explicit ShapeFillRows(EditorVM& vm, QWidget* parent = nullptr);
public slots:
    void refresh();

public:

    SwatchButton* noFillButton() const { return m_noFill; }
    SwatchButton* swatch(int index) const { return m_swatches[std::size_t(index)]; }
    SwatchButton* gradientButton() const { return m_gradient; }
    QWidget* gradientRow() const { return m_gradientRow; }
    NumericSliderRow* angleRow() const { return m_angle; }

private:
    EditorVM& m_vm;
    SwatchButton* m_noFill;
    std::array<SwatchButton*, 4> m_swatches{};
    ColorWell* m_fillWell;
    SwatchButton* m_gradient;
    QWidget* m_gradientRow;
    ColorWell* m_startWell;
    ColorWell* m_endWell;
    NumericSliderRow* m_angle;
};

} // namespace vesk
