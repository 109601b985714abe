#pragma once

#include "inspector/SectionBindings.h"
#include "layers/CodableColor.h"
#include "platform/ColorSampler.h"

#include <QWidget>

#include <memory>
#include <span>
#include <vector>

namespace vesk {

class ColorSwatch;
class ColorWell;
class EyedropperButton;

// A colour row of the style sections: a 72 wide caption, a 32 wide colour well with
// opacity (the picked colour is stored with its alpha), optionally the no-background
// button, quick colour swatches (stored opaque, no selected look) and the eyedropper
// (stored opaque). It edits a tool style: no layer, no undo step. Built once; a change of
// the bound colour repaints the well.
class LabeledColorRow final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        std::span<const CodableColor> swatches;
        bool noBackgroundButton = false;
        // The screen sampler of the eyedropper; the desktop's own when null.
        std::unique_ptr<ColorSampler> sampler;
    };

    LabeledColorRow(const QString& label, StyleBinding<CodableColor> binding, Options options,
                    QWidget* parent = nullptr);
    ~LabeledColorRow() override;

    ColorWell* well() const { return m_well; }
    ColorSwatch* noBackgroundButton() const { return m_noBackground; }
    const std::vector<ColorSwatch*>& swatches() const { return m_swatches; }
    EyedropperButton* eyedropper() const { return m_eyedropper; }

public slots:
    void refresh();

private:
    StyleBinding<CodableColor> m_binding;
    ColorWell* m_well;
    ColorSwatch* m_noBackground = nullptr;
    std::vector<ColorSwatch*> m_swatches;
    EyedropperButton* m_eyedropper;
};

// The row with the four quick colours (white, black, red, blue): "Outline" of the text,
// callout, spotlight and simplify styles, "Number" and "Outline" of the step style.
LabeledColorRow* labeledColorRow(const QString& label, StyleBinding<CodableColor> binding,
                                 std::unique_ptr<ColorSampler> sampler = nullptr, QWidget* parent = nullptr);

} // namespace vesk
