#pragma once

#include "foundation/FileRules.h" // renameWithoutReplacing, which the stores call
#include "library/HistoryEntry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk {

// Which files belong to a capture and how the library tells them apart. Paths are
// absolute. None of these logs or fails.

// The text after the last dot of a path's last component; none for a name that starts
// with its only dot (a hidden file) or ends with a dot.
QString pathExtension(const QString& path);
// The path without that extension (and without its dot); unchanged when there is none.
QString pathRemovingExtension(const QString& path);

// The sidecar files of the capture at `capturePath`, in this order. For a recording
// (media type exactly "video"): <base>.webcam.mp4, <base>.vesk-video and
// <base>.cursor.json whether they exist or not, then every regular file
// <base>.annotation-<UUID>.<png|jpg|jpeg|webp> lying directly in the capture's folder,
// in listing order (a folder that cannot be listed adds none). For anything else the
// image project <base>.vesk alone.
QStringList sidecarURLs(const QString& capturePath, const QString& mediaType);

// True when anything exists at `path` (a link counts where it leads).
bool pathExists(const QString& path);

// True when an item that is not a folder exists at `path`, or else at a non-empty
// `fallbackPath`.
bool regularFileExists(const QString& path, const std::optional<QString>& fallbackPath = std::nullopt);

// True when the lists differ in length, or at some position in `hasVeskSidecar` or in
// `saveTargetPath` (absent and present differ, present texts compare exactly).
bool sidecarFieldsDiffer(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b);

} // namespace vesk
