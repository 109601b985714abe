#pragma once

#include "foundation/RawValueTable.h"

namespace vesk {

// The corner of the recorded frame that the picture-in-picture webcam sits in. The
// settings keep it as its raw value.
enum class WebcamPosition { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr RawValueTable<WebcamPosition, 4> kWebcamPositions{{{
    {WebcamPosition::topLeft, "topLeft"},
    {WebcamPosition::topRight, "topRight"},
    {WebcamPosition::bottomLeft, "bottomLeft"},
    {WebcamPosition::bottomRight, "bottomRight"},
}}};

inline QString toRaw(WebcamPosition position) { return kWebcamPositions.toRaw(position); }
inline std::optional<WebcamPosition> webcamPositionFromRaw(QStringView raw) { return kWebcamPositions.fromRaw(raw); }

} // namespace vesk
