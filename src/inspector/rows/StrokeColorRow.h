#pragma once

#include <QWidget>

#include <array>

namespace vesk {

class ColorWell;
class EditorVM;
class EyedropperButton;
class SwatchButton;

// The "Color" row of the stroke styles: the four quick colours, a colour well and the
// eyedropper, all writing through applyStrokeColor. Opacity (in the well) and the kept
// alpha (of the eyedropper) belong to the highlighter tool only.
class StrokeColorRow final : public QWidget {
    Q_OBJECT

public:
    explicit StrokeColorRow(EditorVM& vm, QWidget* parent = nullptr);
public slots:
    void refresh();

public:

    SwatchButton* swatch(int index) const { return m_swatches[std::size_t(index)]; }
    ColorWell* well() const { return m_well; }
    EyedropperButton* eyedropper() const { return m_eyedropper; }

private:
    EditorVM& m_vm;
    std::array<SwatchButton*, 4> m_swatches{};
    ColorWell* m_well;
    EyedropperButton* m_eyedropper;
};

} // namespace vesk
