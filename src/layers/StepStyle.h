#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vesk {

// The badge shape of a step: three square frames and a teardrop whose point extends to
// the right.
enum class StepShape { circle, square, roundedSquare, teardrop };

inline constexpr RawValueTable<StepShape, 4> kStepShapes{{{
    {StepShape::circle, "circle"}, {StepShape::square, "square"},
    {StepShape::roundedSquare, "roundedSquare"}, {StepShape::teardrop, "teardrop"},
}}};

// How a step's number is written.
enum class StepSequence { numeric, upperLetter, lowerLetter, upperRoman, lowerRoman };

inline constexpr RawValueTable<StepSequence, 5> kStepSequences{{{
    {StepSequence::numeric, "numeric"}, {StepSequence::upperLetter, "upperLetter"},
    {StepSequence::lowerLetter, "lowerLetter"}, {StepSequence::upperRoman, "upperRoman"},
    {StepSequence::lowerRoman, "lowerRoman"},
}}};

namespace StepShapes {
inline QString toRaw(StepShape shape) { return kStepShapes.toRaw(shape); }
inline std::optional<StepShape> fromRaw(QStringView raw) { return kStepShapes.fromRaw(raw); }
inline std::array<StepShape, 4> allCases() { return kStepShapes.allCases(); }
} // namespace StepShapes

namespace StepSequences {
inline QString toRaw(StepSequence sequence) { return kStepSequences.toRaw(sequence); }
inline std::optional<StepSequence> fromRaw(QStringView raw) { return kStepSequences.fromRaw(raw); }
inline std::array<StepSequence, 5> allCases() { return kStepSequences.allCases(); }

// The label of `number`: decimal for the numeric sequence and for numbers below 1
// (with a minus sign when negative), otherwise letters or Roman numerals.
QString label(std::int64_t number, StepSequence sequence);
// Bijective base 26: 1 A, 26 Z, 27 AA, 702 ZZ, 703 AAA; empty below 1.
QString letterLabel(std::int64_t number, bool uppercase);
// Roman numerals for 1…3999 (3999 MMMCMXCIX); the decimal form outside that range.
QString romanLabel(std::int64_t number, bool uppercase);
} // namespace StepSequences

} // namespace vesk
