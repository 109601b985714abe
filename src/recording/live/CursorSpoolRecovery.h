#pragma once

#include <QString>

namespace vesk {

// Writes the cursor file of `movieFile` from the spool files its recorder left in
// `spoolFolder` (the temporary folder when empty) when it ended without writing the file
// itself (killed while it recorded): the newest pair of spools named after the movie,
// each cut back to its last whole record, since the kill may have come in the middle of
// a write. Never replaces an existing cursor file. The spools go once their records are
// in the file. True when a file was written. Blocks on the files; any thread.
bool recoverCursorFile(const QString& movieFile, const QString& spoolFolder = {});

} // namespace vesk
