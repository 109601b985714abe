#pragma once

#include "foundation/Error.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::ExportWorkFolders {

// Where exports put their intermediate files: the cache folder / "Vesk" (beside the
// editor's transient asset folders), "VideoCopy" for copies of an edited video and
// "VideoExport" for two-pass exports, one new folder named by a UUID each, mode 0700.

inline constexpr qint64 kSweepAgeSeconds = 86'400;

// The cache folder / "Vesk".
QString baseFolder();

// A new, empty folder under "VideoCopy"; the entries older than a day are swept first.
Result<QString> makeVideoCopyWorkFolder();
// A new, empty folder under "VideoExport" (removed by the export that made it).
Result<QString> makeVideoExportWorkFolder();

// When an entry came into being: its birth time, or where the file system records none
// (tmpfs, overlay, NFS) its modification time; none when neither can be read.
std::optional<QDateTime> entryBirthTime(const QString& path);

// Removes the entries of `folder` older than kSweepAgeSeconds before `now`, measured
// from `birthTime` (an entry whose time cannot be read counts as infinitely old). Skips
// hidden entries; a symbolic link is removed itself, never what it points to. Never
// fails: what cannot be listed or removed stays.
using BirthTimeReader = std::function<std::optional<QDateTime>(const QString& path)>;
void sweepOldWorkItems(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                       const BirthTimeReader& birthTime = entryBirthTime);

// Removes a file or folder (a link itself), ignoring every error.
void removeItemIfPresent(const QString& path);

} // namespace vesk::ExportWorkFolders
