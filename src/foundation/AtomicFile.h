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

// Renames a file that could not be used to `path` + ".damaged" (".damaged-2", "-3", …
// when that name is taken), so the user's bytes stay on disk before a new file takes its
// place. A name already taken is never replaced. Gives the new path, or an empty one
// when nothing is at `path` any more. Error: FileError::writeNoPermission when the file
// cannot be moved.
Result<QString> moveDamagedFileAside(const QString& path);

} // namespace vesk
