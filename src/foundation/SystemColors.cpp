/*
 * Keeps one table of colours, each row with a light and a dark value, and hands it out as two
 * arrays returned by reference. Both arrays are filled from the same rows at their first use and
 * then stay unchanged, so a colour value is edited in the table alone.
 */
#include "foundation/SystemColors.h"

namespace vesk::SystemColors {
namespace {

// Packed QRgb values let the whole table be a compile-time constant.
struct Row {
    SystemColor color;
    QRgb light;
    QRgb dark;
};

// The dark values are lighter and a little less saturated, so that they keep their
// contrast on a dark surface.
constexpr std::array<Row, 12> kRows{{
    {SystemColor::red, qRgb(255, 59, 48), qRgb(255, 69, 58)},
    {SystemColor::orange, qRgb(255, 149, 0), qRgb(255, 159, 10)},
    {SystemColor::yellow, qRgb(255, 204, 0), qRgb(255, 214, 10)},
    {SystemColor::green, qRgb(52, 199, 89), qRgb(48, 209, 88)},
    {SystemColor::mint, qRgb(0, 199, 190), qRgb(99, 230, 226)},
    {SystemColor::teal, qRgb(48, 176, 199), qRgb(64, 200, 224)},
    {SystemColor::cyan, qRgb(50, 173, 230), qRgb(100, 210, 255)},
    {SystemColor::blue, qRgb(0, 122, 255), qRgb(10, 132, 255)},
    {SystemColor::indigo, qRgb(88, 86, 214), qRgb(94, 92, 230)},
    {SystemColor::purple, qRgb(175, 82, 222), qRgb(191, 90, 242)},
    {SystemColor::pink, qRgb(255, 45, 85), qRgb(255, 55, 95)},
    {SystemColor::gray, qRgb(142, 142, 147), qRgb(152, 152, 157)},
}};

} // namespace

const std::array<SystemColor, 12>& allCases() {
    // Built on the first call, in the order of the rows: red first, gray last.
    static const std::array<SystemColor, 12> cases = [] {
        std::array<SystemColor, 12> list{};
        for (std::size_t i = 0; i < kRows.size(); ++i)
            list[i] = kRows[i].color;
        return list;
    }();
    return cases;
}

const Pair& pair(SystemColor color) {
    static const std::array<Pair, 12> pairs = [] {
        std::array<Pair, 12> list{};
        // QColor::fromRgb ignores alpha, so both variants come out opaque.
        for (std::size_t i = 0; i < kRows.size(); ++i)
            list[i] = Pair{QColor::fromRgb(kRows[i].light), QColor::fromRgb(kRows[i].dark)};
        return list;
    }();
    return pairs[static_cast<std::size_t>(color)];
}

} // namespace vesk::SystemColors
