#pragma once

#include "layers/CodableColor.h"

#include <QObject>
#include <QString>

#include <array>

namespace vesk {

// The state of one colour picker of the effects panel: the owner's colour, the text of
// the hex field and whether the popover is open. The owner hands its model colour in with
// setColor (as often as it likes) and takes a chosen colour from `picked`; the picker
// never writes a colour the user did not choose, so a stored colour outside 0…1 is shown
// clamped and stays as stored until a pick.
class ChapterColorPickerModel final : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kPaletteSize = 12;
    // Six a row: the named colours red, orange, yellow, green, teal, blue, purple and pink
    // as they look on the panel's dark surface, then four fixed sRGB colours.
    static const std::array<CodableColor, kPaletteSize>& palette();

    explicit ChapterColorPickerModel(QObject* parent = nullptr);

    const CodableColor& color() const { return m_color; }
    // The owner's colour. When its code changes, the field shows the new code, over any
    // text the user typed but did not apply.
    void setColor(const CodableColor& color);

    const QString& hexText() const { return m_hexText; }
    // The user's typing; nothing is parsed until apply().
    void setHexText(const QString& text);
    bool isPresented() const { return m_presented; }

    // The swatch button: the field shows the current code, and the popover opens or closes.
    void toggle();
    // Return in the field or the apply button. Text that names no colour puts the current
    // code back and leaves the popover open; a colour is picked, shown in its six-digit
    // form, and closes the popover. True when a colour was picked.
    bool apply();
    // A palette cell: picks its colour and closes.
    void pickPalette(std::size_t index);
    // Closed from outside (a click elsewhere, Escape): nothing is picked.
    void dismiss();
    // Whether palette entry `index` shows as the current colour.
    bool paletteEntryMatches(std::size_t index) const;

signals:
    void picked(const vesk::CodableColor& color);
    void hexTextChanged();
    void presentedChanged();

private:
    // Reports the pick and finishes it, unless the owner let this picker go meanwhile.
    void finishPick(const CodableColor& color);
    void showHex(const QString& text);
    void setPresented(bool presented);

    CodableColor m_color;
    QString m_hexText;
    bool m_presented = false;
};

} // namespace vesk
