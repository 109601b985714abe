#pragma once

#include <QColor>

#include <array>

namespace vesk {

// The named colours the interface draws with (section markers, palette swatches, chapter
// tints). The desktop has no such names, so they are one fixed table of sRGB values with
// a light and a dark value each: a view on a dark surface takes the dark value, a picture
// meant for light backgrounds the light one.
enum class SystemColor { red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, gray };

namespace SystemColors {

struct Pair {
    QColor light;
    QColor dark;
};

// Every colour of the table, in the enumeration's order.
const std::array<SystemColor, 12>& allCases();
const Pair& pair(SystemColor color);
inline QColor light(SystemColor color) { return pair(color).light; }
inline QColor dark(SystemColor color) { return pair(color).dark; }

} // namespace SystemColors
} // namespace vesk
