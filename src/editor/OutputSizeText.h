#pragma once

#include "foundation/RawValueTable.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vesk {

// One of the two typed output-size fields of the image information inspector.
enum class OutputSizeField { width = 0, height = 1 };

inline constexpr RawValueTable<OutputSizeField, 2> kOutputSizeFields{{{
    {OutputSizeField::width, "width"},
    {OutputSizeField::height, "height"},
}}};

// The pixel count typed into an output-size field: spaces (every Unicode space separator)
// and tabs trimmed at both ends, then an optional "+" or "-" and one or more ASCII
// digits, nothing else, within a signed 64-bit integer. Line breaks are not trimmed, and
// a decimal point, a unit or an exponent makes the text unusable. Independent of the
// locale.
std::optional<qint64> parseOutputPixelCount(QStringView text);

} // namespace vesk
