#include "library/LibraryErrors.h"

#include <cerrno>

namespace vesk::LibraryErrors {

Error writeInvalidFileName() {
    return Error(QString::fromLatin1(FileError::kDomain), kWriteInvalidFileName,
                 QStringLiteral("The file couldn't be saved because the file name is invalid."));
}

Error writeError(int errnoValue) {
    Error base;
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT: base = FileError::writeOutOfSpace(); break;
    case EACCES:
    case EPERM:
    case EROFS: base = FileError::writeNoPermission(); break;
    default: base = FileError::writeUnknown(); break;
    }
    return base.causedBy(posixError(errnoValue));
}

Error trashError(int qtFileError, const QString& message) {
    return FileError::writeUnknown().causedBy(Error(QStringLiteral("QFileDevice"), qtFileError, message));
}

} // namespace vesk::LibraryErrors
