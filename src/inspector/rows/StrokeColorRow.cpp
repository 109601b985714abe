/*
 * Lays out the stroke colour controls, whose picks go to the view model and come back through
 * strokeColorChanged, which makes refresh() mark the matching swatch and repaint the well.
 */
#include "inspector/rows/StrokeColorRow.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/StyleWrites.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/tiles/TilePalette.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vesk {

StrokeColorRow::StrokeColorRow(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(localized("Color"), this);
    label->setFont(captionFont(font()));
    label->setFixedWidth(48);
    layout->addWidget(label);

    // Copied into the callbacks, which run after the constructor has returned; the view model must
    // therefore outlive the row.
    EditorVM* model = &vm;
    // The palette must supply at least as many colours as m_swatches has places, here four.
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        const CodableColor color = quickColorPalette()[i];
        auto* swatch = new SwatchButton(color, SwatchButton::Face::color, this);
        connect(swatch, &QAbstractButton::clicked, this, [model, color] { pickPaletteColor(*model, color); });
        layout->addWidget(swatch);
        m_swatches[i] = swatch;
    }
    const auto isHighlighter = [model] { return model->currentTool() == ToolKind::highlighter; };
    m_well = new ColorWell([model] { return model->styles()->strokeColor(); },
                           [model](const CodableColor& c) { applyStrokeColor(*model, c); }, isHighlighter, 32, this);
    layout->addWidget(m_well);
    m_eyedropper = eyedropperButton({[model] { return toSRGBColor(model->styles()->strokeColor()); },
                                     [model](const SRGBColor& c) { applyStrokeColor(*model, toCodableColor(c)); }},
                                    isHighlighter(), this);
    layout->addWidget(m_eyedropper);
    layout->addStretch(1);
    connect(vm.styles(), &ToolStyleState::strokeColorChanged, this, &StrokeColorRow::refresh);
    refresh();
}

// Marks are worked out again for every swatch, so the old one is cleared in the same pass that
// sets the new one. The well was given a getter and only needs repainting.
void StrokeColorRow::refresh() {
    for (SwatchButton* swatch : m_swatches)
        swatch->setMarked(isStrokeSwatchSelected(m_vm, swatch->color()));
    m_well->update();
}

} // namespace vesk
