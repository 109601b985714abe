/*
 * Lays out one colour row in which several controls edit the same bound colour. The well, the
 * quick swatches, the optional no-background button and the eyedropper each write straight through
 * the binding and know nothing of each other. The binding's change callback then repaints the
 * well, the one control here that follows the bound value.
 */
#include "inspector/rows/LabeledColorRow.h"

#include "inspector/TypographyModel.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vesk {

LabeledColorRow::LabeledColorRow(const QString& label, StyleBinding<CodableColor> binding, Options options,
                                 QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* caption = new QLabel(label, this);
    caption->setFont(captionFont(font()));
    caption->setFixedWidth(72);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(caption);

    // The closures share the member, not the constructor's parameter, which has been moved from.
    // They call get and set without testing them, so the binding must supply both.
    const StyleBinding<CodableColor>* bound = &m_binding;
    // The well shows the colour after shownColor(), but a pick is stored exactly as the dialog
    // reports it.
    m_well = new ColorWell([bound] { return TypographyModel::shownColor(bound->get()); },
                           [bound](const CodableColor& color) { bound->set(color); }, [] { return true; }, 32, this);
    m_well->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_well);

    if (options.noBackgroundButton) {
        // The colour given here is not painted, as this face draws its own white circle; a click
        // writes transparent black, {0, 0, 0, 0}.
        m_noBackground = new ColorSwatch({1, 1, 1, 0}, ColorSwatch::Face::noBackground, this);
        connect(m_noBackground, &QAbstractButton::clicked, this, [bound] { bound->set({0, 0, 0, 0}); });
        layout->addWidget(m_noBackground);
    }
    // Each closure copies its colour, so the storage behind the span has to last only until the
    // constructor returns.
    for (const CodableColor& color : options.swatches) {
        ColorSwatch* swatch = colorCircleButton(color, [bound, color] { bound->set(color); }, this);
        m_swatches.push_back(swatch);
        layout->addWidget(swatch);
    }

    // The eyedropper works in SRGBColor, so the value is converted on both ways, component by
    // component.
    ColorBinding screen{
        [bound] { return toSRGBColor(bound->get()); },
        [bound](const SRGBColor& color) { bound->set(toCodableColor(color)); },
    };
    m_eyedropper = new EyedropperButton(std::move(screen), false, std::move(options.sampler), this);
    m_eyedropper->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_eyedropper);
    layout->addStretch(1);

    m_binding.onChange(this, [this] { refresh(); });
}

LabeledColorRow::~LabeledColorRow() = default;

// The well already holds its getter, so asking for a repaint is enough and no colour is passed.
void LabeledColorRow::refresh() { m_well->update(); }

LabeledColorRow* labeledColorRow(const QString& label, StyleBinding<CodableColor> binding,
                                 std::unique_ptr<ColorSampler> sampler, QWidget* parent) {
    LabeledColorRow::Options options;
    options.swatches = TypographyModel::labeledRowSwatches();
    options.sampler = std::move(sampler);
    return new LabeledColorRow(label, std::move(binding), std::move(options), parent);
}

} // namespace vesk
