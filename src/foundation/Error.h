#pragma once

#include <QString>

#include <expected>
#include <memory>

namespace vesk {

// One error of the whole application: what kind of failure (domain and code),
// the text a user may see, and the error that caused it, if any.
struct Error {
    QString domain;
    int code = 0;
    QString description;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(QString domain, int code, QString description = {});

    // A copy of this error with `cause` as its underlying error.
    [[nodiscard]] Error causedBy(Error cause) const;

    bool operator==(const Error& other) const;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail(FileError::readCorruptFile());`
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// The file errors the application reports. They keep the meaning and the numbers of the
// file-error codes the rest of the system (and its log lines) were written against.
namespace FileError {
inline constexpr const char* kDomain = "vesk.file";
inline constexpr int kReadNoPermission = 257;
inline constexpr int kReadCorruptFile = 259;
inline constexpr int kReadNoSuchFile = 260;
inline constexpr int kReadUnsupportedScheme = 262;
inline constexpr int kWriteUnknown = 512;
inline constexpr int kWriteNoPermission = 513;
inline constexpr int kWriteOutOfSpace = 640;

Error readNoPermission();
Error readCorruptFile();
Error readNoSuchFile();
Error readUnsupportedScheme();
Error writeUnknown();
Error writeNoPermission();
Error writeOutOfSpace();
// A failed write as the file error it amounts to (out of space, no permission, or
// unknown) with the operating-system error beneath it.
Error writeFailure(int errnoValue);
} // namespace FileError

// An operating-system error number as an Error ("posix" domain, errno as code).
Error posixError(int errnoValue);

} // namespace vesk
