#pragma once

#include "library/HistoryEntry.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vesk {

// The entries of a library whose index was lost: every regular PNG and MP4 file lying
// directly in `folder` that is neither hidden nor the sidecar of another capture, newest
// first by modification time. Each gets a new id, the mode "area" or "record", its
// modification time as creation date and its pixel size from the file; a movie also
// gets its duration. Movies are probed in parallel, each within the video store's limit.
std::vector<HistoryEntry> rebuildEntriesFromFolder(const QString& folder);

// The PNG captures in `folder` that no entry of `entries` names, made into entries as
// above: a capture written just before the process died, with its index write still to
// come. Only files of the library's own naming count, the name `nameTemplate` gives with
// any date ("vesk-{yyyyMMdd-HHmmss-SSS}" takes "vesk-20240501-093000-123.png" and
// "vesk-20240501-093000-123-2.png"), so pictures the user put there stay out.
std::vector<HistoryEntry> unlistedCaptureEntries(const QString& folder, const std::vector<HistoryEntry>& entries,
                                                 const QString& nameTemplate);

// The recordings in `folder` that a recorder left without an entry (the process ended
// while it recorded, before the take was filed), newest first: movies of the library's
// own naming (`nameTemplate` as above, extension "mp4"; never a ".webcam.mp4"), not
// empty, named by no entry (neither as movie nor as webcam movie), and not held open by
// a recorder.
QStringList unlistedRecordingPaths(const QString& folder, const std::vector<HistoryEntry>& entries, const QString& nameTemplate);

// Whether `fileName` is a PNG named by `nameTemplate` as above.
bool isCaptureFileName(const QString& fileName, const QString& nameTemplate);

} // namespace vesk
