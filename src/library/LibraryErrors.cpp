/*
 * Pairs the shared file error domain with this library's code and a fixed message.
 */
#include "library/LibraryErrors.h"

namespace vesk::LibraryErrors {

Error writeInvalidFileName() {
    return Error(QString::fromLatin1(FileError::kDomain), kWriteInvalidFileName,
                 QStringLiteral("The file couldn't be saved because the file name is invalid."));
}

} // namespace vesk::LibraryErrors
