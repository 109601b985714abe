#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// What a capture request asks for. Shared by requests, results, log lines and the
// capture library, which stores the raw value.
enum class CaptureMode { area, fullscreen, window, scroll, record, recordArea, recordDirect };

inline constexpr RawValueTable<CaptureMode, 7> kCaptureModes{{{
    {CaptureMode::area, "area"},
    {CaptureMode::fullscreen, "fullscreen"},
    {CaptureMode::window, "window"},
    {CaptureMode::scroll, "scroll"},
    {CaptureMode::record, "record"},
    {CaptureMode::recordArea, "recordArea"},
    {CaptureMode::recordDirect, "recordDirect"},
}}};

namespace CaptureModes {
inline QString toRaw(CaptureMode mode) { return kCaptureModes.toRaw(mode); }
// Exact, case-sensitive: "Area" or "record-area" name no mode.
inline std::optional<CaptureMode> fromRaw(QStringView raw) { return kCaptureModes.fromRaw(raw); }
inline std::array<CaptureMode, 7> allCases() { return kCaptureModes.allCases(); }

// The three recording modes; the other four produce still images.
constexpr bool isRecordingMode(CaptureMode mode) {
    return mode == CaptureMode::record || mode == CaptureMode::recordArea || mode == CaptureMode::recordDirect;
}
} // namespace CaptureModes

} // namespace vesk
