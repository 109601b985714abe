#pragma once

#include "layers/CodableColor.h"
#include "layers/CutOutLayer.h"
#include "layers/GradientFill.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// Exact, printable forms of layer field values, so that a round trip is compared value by
// value (Qt's own point and rectangle comparisons are fuzzy) and a mismatch prints both.
namespace vesk::test {

inline double norm(double v) { return v; }
inline std::array<double, 2> norm(QPointF p) { return {p.x(), p.y()}; }
inline std::array<double, 2> norm(QSizeF s) { return {s.width(), s.height()}; }
inline std::array<double, 4> norm(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline std::array<double, 4> norm(const CodableColor& c) { return {c.r, c.g, c.b, c.a}; }
inline std::string norm(const QString& s) { return s.toStdString(); }
inline std::array<double, 9> norm(const GradientFill& g) {
    return {g.startColor.r, g.startColor.g, g.startColor.b, g.startColor.a,
            g.endColor.r,   g.endColor.g,   g.endColor.b,   g.endColor.a, g.angle};
}
inline std::tuple<std::array<double, 4>, int, int, bool> norm(const CutOutGeneration& g) {
    return {norm(g.sourceRect), int(g.sourceOrientation), g.quarterTurns, g.mirrored};
}
template <typename T>
    requires std::is_enum_v<T> || std::is_integral_v<T>
long long norm(T v) { return static_cast<long long>(v); }
template <typename T>
auto norm(const std::optional<T>& v) -> std::optional<decltype(norm(*v))> {
    if (!v)
        return std::nullopt;
    return norm(*v);
}
template <typename T>
auto norm(const std::vector<T>& v) -> std::vector<decltype(norm(v.front()))> {
    std::vector<decltype(norm(v.front()))> out;
    for (const T& e : v)
        out.push_back(norm(e));
    return out;
}

} // namespace vesk::test

// Inside a function with `a` and `b` of the same Fields type.
#define EXPECT_SAME_FIELD(field) EXPECT_EQ(::vesk::test::norm(a.field), ::vesk::test::norm(b.field)) << #field
