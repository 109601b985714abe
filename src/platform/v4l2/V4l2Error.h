#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk::v4l2 {

// Failures of the camera layer: the errno of the call that failed, with what was being
// done.
namespace V4l2Error {
inline constexpr const char* kDomain = "vesk.v4l2";
// The device offers no pixel format we can read.
inline constexpr int kNoUsableFormat = -1;
Error fromErrno(int code, const QString& doing);
Error noUsableFormat();
// The device exists but we may not open it (EACCES or EPERM).
bool isAccessDenied(const Error& error);
} // namespace V4l2Error

} // namespace vesk::v4l2
