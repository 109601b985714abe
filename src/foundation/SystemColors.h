#pragma once

#include <QColor>

namespace vesk {

// The named colours the video editor, its export and its panels share. Linux desktops
// have no such palette, so each name is one fixed sRGB value for light surroundings and
// one for dark; a caller picks the variant of the surface it paints on (the editor's
// views are always dark, the export's burned-in pictures use the light values).
enum class SystemColor { yellow, teal, gray, indigo, cyan, pink, red, blue, orange, green };

namespace SystemColors {

struct Variants {
    QColor light;
    QColor dark;
};

inline Variants variants(SystemColor color) {
    switch (color) {
    case SystemColor::yellow: return {QColor(255, 204, 0), QColor(255, 214, 10)};
    case SystemColor::teal: return {QColor(48, 176, 199), QColor(64, 200, 224)};
    case SystemColor::gray: return {QColor(142, 142, 147), QColor(142, 142, 147)};
    case SystemColor::indigo: return {QColor(88, 86, 214), QColor(94, 92, 230)};
    case SystemColor::cyan: return {QColor(50, 173, 230), QColor(100, 210, 255)};
    case SystemColor::pink: return {QColor(255, 45, 85), QColor(255, 55, 95)};
    case SystemColor::red: return {QColor(255, 59, 48), QColor(255, 69, 58)};
    case SystemColor::blue: return {QColor(0, 122, 255), QColor(10, 132, 255)};
    case SystemColor::orange: return {QColor(255, 149, 0), QColor(255, 159, 10)};
    case SystemColor::green: return {QColor(52, 199, 89), QColor(48, 209, 88)};
    }
    return {QColor(0, 0, 0), QColor(0, 0, 0)};
}

inline QColor light(SystemColor color) { return variants(color).light; }
inline QColor dark(SystemColor color) { return variants(color).dark; }

} // namespace SystemColors

} // namespace vesk
