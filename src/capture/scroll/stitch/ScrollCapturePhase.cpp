/*
 * Converts phase kinds to text and back through one shared table, so the two directions cannot
 * disagree.
 */
#include "capture/scroll/stitch/ScrollCapturePhase.h"

#include <array>
#include <utility>

namespace vesk {

namespace {
using Kind = ScrollCapturePhase::Kind;
// A new kind needs a row here and a larger array size; without its row toRaw returns an empty
// string.
constexpr std::array<std::pair<Kind, const char*>, 5> kRaw{{
    {Kind::capturing, "capturing"},
    {Kind::scrolling, "scrolling"},
    {Kind::comparing, "comparing"},
    {Kind::stitching, "stitching"},
    {Kind::completionPending, "completionPending"},
}};
} // namespace

QString toRaw(ScrollCapturePhase::Kind kind) {
    for (const auto& [value, raw] : kRaw)
        if (value == kind)
            return QString::fromLatin1(raw);
    return {};
}

// The match is exact and case-sensitive.
std::optional<ScrollCapturePhase::Kind> scrollCapturePhaseKindFromRaw(const QString& raw) {
    for (const auto& [value, text] : kRaw)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

} // namespace vesk
