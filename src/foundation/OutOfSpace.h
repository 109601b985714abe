#pragma once

#include "foundation/Error.h"

namespace vesk {

// Whether the error, or one beneath it, says that the disk has no room for what was being
// written: it is full (ENOSPC, or the file error of it), over its quota (EDQUOT), or the
// file can grow no further (EFBIG: a file size limit, or the largest file the file system
// takes), which leaves a writer in the same place.
bool isOutOfSpace(const Error& error);

} // namespace vesk
