/*
 * Converts capture outcomes to text and back by searching one shared table, so the two directions
 * cannot drift apart.
 */
#include "capture/scroll/stitch/CaptureOutcome.h"

#include <array>
#include <utility>

namespace vesk::ScrollStitcher {

namespace {
// A new outcome needs its own row and a larger array size; without a row toRaw gives a null
// string.
constexpr std::array<std::pair<CaptureOutcome, const char*>, 7> kRaw{{
    {CaptureOutcome::appended, "appended"},
    {CaptureOutcome::appendedUsingPrediction, "appendedUsingPrediction"},
    {CaptureOutcome::duplicate, "duplicate"},
    {CaptureOutcome::noMatch, "noMatch"},
    {CaptureOutcome::failed, "failed"},
    {CaptureOutcome::limitExceeded, "limitExceeded"},
    {CaptureOutcome::compositionFailed, "compositionFailed"},
}};
} // namespace

QString toRaw(CaptureOutcome outcome) {
    for (const auto& [value, raw] : kRaw)
        if (value == outcome)
            return QString::fromLatin1(raw);
    return {};
}

// The whole text must match, case included: "Appended" gives nullopt, as does an empty string.
std::optional<CaptureOutcome> captureOutcomeFromRaw(const QString& raw) {
    for (const auto& [value, text] : kRaw)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

} // namespace vesk::ScrollStitcher
