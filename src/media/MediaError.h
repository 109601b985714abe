#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk::media {

// Errors of the media layer carry FFmpeg's code and say what was being done:
// "opening encoder 'libx264': Invalid argument".
inline constexpr const char* kMediaErrorDomain = "vesk.media";

// An FFmpeg return code (a negative AVERROR) as an Error of the media domain. When the
// code stands for an operating-system error number, that number is the underlying error.
Error avError(int averror, const QString& doing);

// A failure of the media layer that FFmpeg did not report itself ("no video stream").
Error mediaError(int averror, const QString& description);

// Memory ran out while `doing` (ENOMEM), for callers outside the media layer.
Error outOfMemory(const QString& doing);

// FFmpeg's own text for a return code.
QString avErrorText(int averror);

} // namespace vesk::media
