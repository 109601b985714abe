#pragma once

#include "foundation/Error.h"

namespace vesk::LibraryErrors {

// The file error of a name that cannot stand as a file name (code 514 of the file
// errors), which the recording road reports when the template makes such a name.
inline constexpr int kWriteInvalidFileName = 514;
Error writeInvalidFileName();

} // namespace vesk::LibraryErrors
