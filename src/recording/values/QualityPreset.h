#pragma once

#include "foundation/RawValueTable.h"

namespace vesk {

// How generous the recording's video bit rate is. Stored and passed by its raw value.
enum class QualityPreset { standard, high, original };

inline constexpr RawValueTable<QualityPreset, 3> kQualityPresets{{{
    {QualityPreset::standard, "standard"},
    {QualityPreset::high, "high"},
    {QualityPreset::original, "original"},
}}};

inline QString toRaw(QualityPreset preset) { return kQualityPresets.toRaw(preset); }
// Exact raw values only: "High" or "" give nothing.
inline std::optional<QualityPreset> qualityPresetFromRaw(QStringView raw) { return kQualityPresets.fromRaw(raw); }

// The factor the bit rate is multiplied by: 0.6, 1.0 or 1.5.
double bitRateFactor(QualityPreset preset);

} // namespace vesk
