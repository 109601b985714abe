#pragma once

#include "foundation/Error.h"

namespace vesk::LibraryErrors {

// The file error of a name that cannot stand as a file name (code 514 of the file
// errors), which the recording road reports when the template makes such a name.
inline constexpr int kWriteInvalidFileName = 514;
Error writeInvalidFileName();

// A failed write or folder creation as a file error with the operating-system error
// beneath it: out of space, no permission, or unknown.
Error writeError(int errnoValue);

// A move to the Trash that failed, with Qt's file-error code and text beneath.
Error trashError(int qtFileError, const QString& message);

} // namespace vesk::LibraryErrors
