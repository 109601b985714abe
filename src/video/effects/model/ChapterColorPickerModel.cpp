/*
 * Keeps the owner's colour, the hex field's text and the popover's open state in step. Typed text
 * stays mere text until apply parses it; a parsed colour and a palette cell both end in
 * finishPick, which emits picked, then updates the field and closes. A pick does not change
 * m_color: the owner has to hand the colour back through setColor.
 */
#include "video/effects/model/ChapterColorPickerModel.h"

#include "foundation/SystemColors.h"
#include "video/effects/model/PanelFunctions.h"

#include <QPointer>

namespace vesk {

const std::array<CodableColor, ChapterColorPickerModel::kPaletteSize>& ChapterColorPickerModel::palette() {
    static const std::array<CodableColor, kPaletteSize> colors = [] {
        std::array<CodableColor, kPaletteSize> list{};
        // The panel is always dark: its named colours are the dark values.
        const SystemColor named[] = {SystemColor::red,  SystemColor::orange, SystemColor::yellow, SystemColor::green,
                                     SystemColor::teal, SystemColor::blue,   SystemColor::purple, SystemColor::pink};
        for (std::size_t i = 0; i < 8; ++i)
            list[i] = CodableColor::fromQColor(SystemColors::dark(named[i]));
        list[8] = {0.98, 0.98, 0.98, 1};
        list[9] = {0.42, 0.46, 0.52, 1};
        list[10] = {0.12, 0.14, 0.18, 1};
        list[11] = {0.94, 0.74, 0.18, 1};
        return list;
    }();
    return colors;
}

// m_hexText is built from m_color, so m_color must stay declared before it.
ChapterColorPickerModel::ChapterColorPickerModel(QObject* parent) : QObject(parent), m_hexText(hexString(m_color)) {}

void ChapterColorPickerModel::setColor(const CodableColor& color) {
    // The codes are compared, not the colours: a change too small to alter the code is stored but
    // leaves unapplied typing in place.
    const bool codeChanged = hexString(color) != hexString(m_color);
    m_color = color;
    if (codeChanged)
        showHex(hexString(m_color));
}

void ChapterColorPickerModel::setHexText(const QString& text) { showHex(text); }

void ChapterColorPickerModel::toggle() {
    // Runs on closing as well as opening, so typing that was not applied is dropped both times.
    showHex(hexString(m_color));
    setPresented(!m_presented);
}

bool ChapterColorPickerModel::apply() {
    const std::optional<CodableColor> color = colorFromHex(m_hexText);
    if (!color) {
        showHex(hexString(m_color));
        return false;
    }
    // The picker may be destroyed during this call, so no member may be touched after it.
    finishPick(*color);
    return true;
}

void ChapterColorPickerModel::pickPalette(std::size_t index) {
    if (index < kPaletteSize)
        finishPick(palette()[index]);
}

void ChapterColorPickerModel::dismiss() { setPresented(false); }

bool ChapterColorPickerModel::paletteEntryMatches(std::size_t index) const {
    return index < kPaletteSize && colorsMatchInSRGB(palette()[index], m_color);
}

void ChapterColorPickerModel::finishPick(const CodableColor& color) {
    // The owner may rebuild its row, and this picker with it, while it takes the colour.
    const QPointer<ChapterColorPickerModel> self(this);
    emit picked(color);
    if (!self)
        return;
    showHex(hexString(color));
    setPresented(false);
}

void ChapterColorPickerModel::showHex(const QString& text) {
    // Without this test, a field that writes its text back on hexTextChanged would keep triggering
    // the signal.
    if (text == m_hexText)
        return;
    m_hexText = text;
    emit hexTextChanged();
}

void ChapterColorPickerModel::setPresented(bool presented) {
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

} // namespace vesk
