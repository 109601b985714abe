#pragma once

#include "foundation/Error.h"

#include <QByteArrayView>
#include <QString>

namespace vesk {

// Writes `data` to `path` so that readers see either the old file or the whole new one:
// a temporary file in the same folder is written, flushed to disk and renamed over the
// target. A symbolic link at `path` is refused rather than written through. New files get
// the usual permissions (0666 less the umask); a replaced file keeps its own.
//
// Errors: FileError::writeOutOfSpace (disk or quota full), writeNoPermission (access,
// read-only file system, symbolic link at the target), writeUnknown otherwise (a path
// with a NUL character among them); the operating-system error is the underlying error.
Result<void> writeFileAtomically(const QString& path, QByteArrayView data);

} // namespace vesk
