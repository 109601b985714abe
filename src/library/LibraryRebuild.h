#pragma once

#include "library/HistoryEntry.h"

#include <QString>

#include <vector>

namespace vesk {

// The entries of a library whose index was lost: every regular PNG and MP4 file lying
// directly in `folder` that is neither hidden nor the sidecar of another capture, newest
// first by modification time. Each gets a new id, the mode "area" or "record", its
// modification time as creation date and its pixel size from the file; a movie also
// gets its duration. Movies are probed in parallel, each within the video store's limit.
std::vector<HistoryEntry> rebuildEntriesFromFolder(const QString& folder);

} // namespace vesk
