/*
 * Builds and compares the application's error values. An error can carry the one that caused it,
 * which makes a chain: writeFailure puts a file error on top and the system error from posixError
 * beneath it.
 */
#include "foundation/Error.h"

#include <cerrno>
#include <cstring>

namespace vesk {

Error::Error(QString domain_, int code_, QString description_)
    : domain(std::move(domain_)), code(code_), description(std::move(description_)) {}

// Replaces a cause the error already had; the chain is not extended at its end. The original stays
// unchanged.
Error Error::causedBy(Error cause) const {
    Error copy = *this;
    copy.underlying = std::make_shared<const Error>(std::move(cause));
    return copy;
}

bool Error::operator==(const Error& other) const {
    if (domain != other.domain || code != other.code || description != other.description)
        return false;
    // With at least one pointer null, comparing the pointers is true only when both are.
    if (!underlying || !other.underlying)
        return underlying == other.underlying;
    // Causes are compared by content down the chain, so two errors built separately can be equal.
    return *underlying == *other.underlying;
}

namespace FileError {
namespace {
Error make(int code, const char* text) { return Error(QString::fromLatin1(kDomain), code, QString::fromLatin1(text)); }
} // namespace

Error readNoPermission() { return make(kReadNoPermission, "The file couldn't be opened because you don't have permission to view it."); }
Error readCorruptFile() { return make(kReadCorruptFile, "The file couldn't be opened because it isn't in the correct format."); }
Error readNoSuchFile() { return make(kReadNoSuchFile, "The file couldn't be opened because there is no such file."); }
Error readUnsupportedScheme() { return make(kReadUnsupportedScheme, "The file couldn't be opened because the specified URL type isn't supported."); }
Error writeUnknown() { return make(kWriteUnknown, "The file couldn't be saved."); }
Error writeNoPermission() { return make(kWriteNoPermission, "The file couldn't be saved because you don't have permission."); }
Error writeOutOfSpace() { return make(kWriteOutOfSpace, "The file couldn't be saved because there isn't enough space."); }

// A used-up quota counts as no space, a read-only file system as no permission: EROFS gives code
// 513 with the posix error beneath.
Error writeFailure(int errnoValue) {
    Error base;
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT: base = writeOutOfSpace(); break;
    case EACCES:
    case EPERM:
    case EROFS: base = writeNoPermission(); break;
    default: base = writeUnknown(); break;
    }
    return base.causedBy(posixError(errnoValue));
}
} // namespace FileError

Error posixError(int errnoValue) {
    // strerror may reuse its buffer, so the text is copied at once.
    return Error(QStringLiteral("posix"), errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)));
}

} // namespace vesk
