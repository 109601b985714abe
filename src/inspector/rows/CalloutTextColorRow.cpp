/*
 * Builds a labelled colour row bound to the callout text colour, taking its swatches from the
 * typography model.
 */
#include "inspector/rows/CalloutTextColorRow.h"

#include "foundation/Localization.h"
#include "inspector/TypographyModel.h"
#include "platform/ColorSampler.h"

namespace vesk {

LabeledColorRow* calloutTextColorRow(ToolStyleState* styles, std::unique_ptr<ColorSampler> sampler, QWidget* parent) {
    LabeledColorRow::Options options;
    options.swatches = TypographyModel::calloutTextColors();
    // Ownership of the sampler moves into the options and on into the row.
    options.sampler = std::move(sampler);
    return new LabeledColorRow(localized("Text color"), VESK_STYLE_BINDING(styles, calloutTextColor, CalloutTextColor),
                               std::move(options), parent);
}

} // namespace vesk
