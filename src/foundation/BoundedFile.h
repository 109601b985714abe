#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk {

// Reads a whole regular local file of at most `maxBytes` bytes (the caps are in
// InputLimits.h). Symbolic links are followed. The size is checked on the open
// descriptor, so a file swapped after a path check cannot slip through, and a named
// pipe or device never blocks the caller. At most maxBytes + 1 bytes are ever allocated.
//
// Errors:
// - FileError::readUnsupportedScheme: the URL is not a file URL;
// - FileError::readNoPermission: the path cannot be opened (missing, no access, a NUL
//   character in it, …);
// - FileError::readCorruptFile: not a regular file, larger than the cap, or grown past
//   the cap while it was read;
// - the operating-system error (posixError) when reading fails.
Result<QByteArray> readBoundedFile(const QUrl& url, qint64 maxBytes);
Result<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes);

} // namespace vesk
