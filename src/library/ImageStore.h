#pragma once

#include "capture/CaptureResult.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

class QThreadPool;

namespace vesk {

class Cfg;

// Turns every still capture into a PNG file in the save folder, named from the user's
// file-name template and the capture's date, and creates the save folder at launch.
// Settings are read from Cfg at every call, never kept.
//
// A capture is never written in place: the PNG (our multi-core writer) is encoded into a
// hidden temporary file (".vesk-capture-<UUID>.tmp") in the save folder, flushed to disk,
// and then renamed to the first free name <name>.png, <name>-1.png, … without replacing
// anything, so a file or link that appears at a name meanwhile is never overwritten or
// written through, and a crash or a full disk never leaves a truncated PNG under a
// library name.
class ImageStore {
public:
    // Over Cfg::shared().
    static ImageStore& shared();
    explicit ImageStore(const Cfg& cfg) : m_cfg(cfg) {}

    // Writes the capture's image; the file's path, or nothing when no file was written
    // (the reason is logged). GUI thread (reads the settings); the PNG is encoded here.
    std::optional<QString> write(const CaptureResult& result) const;

    // The same write with the PNG encoded and written on `pool` (the global pool when
    // none is given): the settings are read now, on the GUI thread.
    QFuture<std::optional<QString>> writeAsync(const CaptureResult& result, QThreadPool* pool = nullptr) const;

    // The file name (without extension) for a capture at `date`. GUI thread.
    QString fileName(const QDateTime& date) const;

    // Creates the save folder with its missing parents; logs the outcome. GUI thread.
    void ensureSaveDirectory() const;

    // The write itself, for any thread: refuses an unsafe `name`, else encodes `image`
    // as described above into `folder`.
    static std::optional<QString> writeImage(const QImage& image, const QString& folder, const QString& name);

    // Removes temporary capture files that a crashed write left in `folder`, once they
    // are older than a day (a write still in progress is never that old).
    static void removeStaleTemporaryFiles(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Whether a file name is one of those temporary files.
    static bool isTemporaryCaptureName(const QString& name);

private:
    const Cfg& m_cfg;
};

} // namespace vesk
