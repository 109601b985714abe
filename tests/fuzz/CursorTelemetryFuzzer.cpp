// Feeds arbitrary bytes to the cursor telemetry reader and compares its one streaming
// pass with a plain reading of the whole JSON tree under the same rules, so that the
// handler's bookkeeping (which list an entry belongs to, when a list is void, what a
// nested container means) can never drift from what the rules say.

#include "FuzzSupport.h"
#include "foundation/InputLimits.h"
#include "video/CursorTelemetry.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr double kLargestTime = 9'007'199'254'740'992.0; // 2^53

// Reads one entry, or nothing when "t", "cx" or "cy" is missing or out of range. Other keys are
// ignored, and a bad entry costs only itself, not its list.
std::optional<vesk::CursorPoint> entryOf(const json& entry) {
    const auto fraction = [&](const char* key) -> std::optional<double> {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_number())
            return std::nullopt;
        const double value = it->get<double>();
        // The finite check stands beside the range check; both ends, 0 and 1, are accepted.
        return std::isfinite(value) && value >= 0 && value <= 1 ? std::optional(value) : std::nullopt;
    };
    const auto t = entry.find("t");
    if (t == entry.end() || !t->is_number())
        return std::nullopt;
    std::optional<qint64> time;
    // Unsigned comes first because is_number_integer() is also true for unsigned values. The
    // parser stores integers without a minus sign as unsigned, so the signed branch sees only
    // those written with one, and of these just -0 passes.
    if (t->is_number_unsigned()) {
        if (t->get<std::uint64_t>() <= static_cast<std::uint64_t>(kLargestTime))
            time = static_cast<qint64>(t->get<std::uint64_t>());
    } else if (t->is_number_integer()) {
        if (t->get<std::int64_t>() >= 0)
            time = t->get<std::int64_t>();
    } else {
        const double f = t->get<double>();
        // A time written as a fraction or with an exponent counts if it is whole: 1e3 gives 1000,
        // 1.5 is refused. The upper bound is checked before the cast, which would be undefined for
        // a value too large for qint64.
        if (std::isfinite(f) && f >= 0 && f <= kLargestTime && std::trunc(f) == f)
            time = static_cast<qint64>(f);
    }
    const auto x = fraction("cx");
    const auto y = fraction("cy");
    if (!time || !x || !y)
        return std::nullopt;
    return vesk::CursorPoint{*time, *x, *y};
}

std::vector<vesk::CursorPoint> listOf(const json& value) {
    std::vector<vesk::CursorPoint> points;
    if (!value.is_array())
        return points;
    // One element that is not an object voids the whole list, even when valid entries come before
    // it; hence a pass of its own before any entry is read.
    for (const json& element : value)
        if (!element.is_object())
            return {};
    for (const json& element : value)
        if (auto point = entryOf(element))
            points.push_back(*point);
    // Stable, so entries with equal times keep their order in the document; same() compares
    // position by position and would notice a swap.
    std::stable_sort(points.begin(), points.end(),
                     [](const vesk::CursorPoint& a, const vesk::CursorPoint& b) { return a.timeMs < b.timeMs; });
    return points;
}

// Counts levels below the value itself: a scalar or an empty container is 0, [1] is 1 and [[1]] is
// 2.
int depthOf(const json& value) {
    int deepest = 0;
    if (value.is_structured())
        for (const json& child : value)
            deepest = std::max(deepest, 1 + depthOf(child));
    return deepest;
}

bool same(const std::vector<vesk::CursorPoint>& a, const std::vector<vesk::CursorPoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const vesk::CursorPoint& p, const vesk::CursorPoint& q) {
        return p.timeMs == q.timeMs && p.x == q.x && p.y == q.y;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = reinterpret_cast<const char*>(data);
    const vesk::CursorTelemetry read = vesk::CursorTelemetry::parse(QByteArrayView(text, qsizetype(size)));

    std::vector<vesk::CursorPoint> points;
    std::vector<vesk::CursorPoint> clicks;
    // Without exceptions, broken text gives a discarded value. Both expected lists then stay
    // empty, as they do for a tree nested too deeply, and the reader must return empty lists too.
    const json tree = json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
    if (!tree.is_discarded() && depthOf(tree) <= vesk::InputLimits::kMaxJSONDepth) {
        if (tree.is_object()) {
            if (const auto it = tree.find("points"); it != tree.end())
                points = listOf(*it);
            if (const auto it = tree.find("clicks"); it != tree.end())
                clicks = listOf(*it);
        } else if (tree.is_array()) {
            // A bare array at the root holds positions only, so no clicks are expected.
            points = listOf(tree);
        }
    }
    if (!same(read.points, points))
        vesk::fuzz::failCheck("the positions differ from the tree reading");
    if (!same(read.clicks, clicks))
        vesk::fuzz::failCheck("the clicks differ from the tree reading");
    return 0;
}
