/*
 * Builds the text background's colour row from the model's swatches, bound to the style state;
 * clearing writes a colour of zero alpha through the same property.
 */
#include "inspector/rows/TextBackgroundRow.h"

#include "foundation/Localization.h"
#include "inspector/TypographyModel.h"
#include "platform/ColorSampler.h"

namespace vesk {

void clearTextBackground(ToolStyleState& styles) { styles.setTextBackgroundColor({0, 0, 0, 0}); }

LabeledColorRow* textBackgroundRow(ToolStyleState* styles, std::unique_ptr<ColorSampler> sampler, QWidget* parent) {
    LabeledColorRow::Options options;
    options.swatches = TypographyModel::textBackgroundSwatches();
    options.noBackgroundButton = true;
    // The sampler has a single owner, so it is moved into the options, and these in turn into the
    // row.
    options.sampler = std::move(sampler);
    return new LabeledColorRow(localized("BG"), VESK_STYLE_BINDING(styles, textBackgroundColor, TextBackgroundColor),
                               std::move(options), parent);
}

} // namespace vesk
