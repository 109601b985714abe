#pragma once

#include "layers/CodableColor.h"
#include "layers/TextStyle.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vesk {

// What the typography rows of the text, callout and step styles offer, without widgets.
namespace TypographyModel {

// The families of the Font menu, in menu order: "" (the desktop's font) and nine names.
// They are stored keys (layers, presets, project files): a name stays what it is on every
// machine, and resolveTextFont decides what draws it here.
const QStringList& fontFamilies();

// One item of the Font menu.
struct FontMenuItem {
    QString family;  // the stored key
    QString title;   // what the menu shows
    QString toolTip; // why the item draws in another family, or empty
    bool extra = false; // a bound family from elsewhere, shown so that showing the menu keeps it
};

// The Font menu's items for the bound family: the list, each family that is not installed
// carrying "Not installed: drawn with <the family the desktop's font resolves to>", and, when `bound` is not in the
// list, one more item for it. Its title has control characters shown as "\uFFFD" and is
// cut to kMaxExtraTitle characters with an ellipsis; its key stays `bound` unchanged.
std::vector<FontMenuItem> fontMenuItems(const QString& bound);
inline constexpr int kMaxExtraTitle = 40;

// The weights of the Weight menu, in menu order.
std::array<TextFontWeight, 5> weights();

// A line style as the "U Style" and "S Style" pickers show it (unset reads as single) and
// as they store it (single is stored as unset).
TextLineStyle shownLineStyle(const std::optional<TextLineStyle>& stored);
std::optional<TextLineStyle> storedLineStyle(TextLineStyle picked);

// Whether a text background colour counts as a background: alpha above 0.01. An alpha
// that is not a number counts as none.
bool hasTextBackground(const CodableColor& color);

// The quick colours of the labelled colour row: white, black, red, blue (opaque).
const std::array<CodableColor, 4>& labeledRowSwatches();
// The quick colours of the text background row: the desktop's yellow, white, black.
const std::array<CodableColor, 3>& textBackgroundSwatches();
// The colour buttons of the callout text colour row: white, black.
const std::array<CodableColor, 2>& calloutTextColors();

// The colour a colour well shows: a colour with a component that is not a number shows
// as black (the model keeps it as it is).
CodableColor shownColor(const CodableColor& color);

} // namespace TypographyModel

} // namespace vesk
