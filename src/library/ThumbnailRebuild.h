#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <functional>
#include <limits>

namespace vesk {

class VideoStore;

// What the thumbnail cache and its rebuilds on the worker pool share: which save folder
// (generation) and which version of each entry (epoch, raised by every invalidation or
// stored picture) is current. A rebuild writes its file only while it is still current,
// under the same lock an invalidation takes to delete the file, so a stale picture never
// lands on disk after the invalidation.
struct ThumbnailGate {
    QMutex mutex;
    qint64 generation = 0;
    QHash<QString, quint64> epochs;
    quint64 lastEpoch = 0;

    // Under the lock.
    bool isCurrent(const QString& id, qint64 generation, quint64 epoch) const {
        return generation == this->generation && epochs.value(id) == epoch;
    }
};

// One rebuild, as the GUI thread describes it to the worker.
struct ThumbnailRequest {
    enum class Kind {
        // An approved Save As copy: the movie's first frame, or the image's own thumbnail.
        saveTarget,
        // The project beside an image capture, flattened.
        project,
        // The thumbnail file, else the library file (never a movie).
        library,
        // A picture handed in by the application, drawn down.
        given,
    };
    QString id;
    Kind kind = Kind::library;
    bool video = false;
    QString source;
    // Modification time of `source` in nanoseconds when the request was made.
    qint64 sourceStamp = 0;
    QString thumbnailFile;
    QImage given;
    qint64 generation = 0;
    quint64 epoch = 0;
};

// Modification time in nanoseconds since the epoch; the lowest value for a file whose
// attributes cannot be read, so a missing file is older than any existing one.
inline constexpr qint64 kDistantPast = std::numeric_limits<qint64>::min();
qint64 modificationStamp(const QString& path);

// Makes the picture of `request` (null when there is none) and writes the thumbnail file
// when the request says so and is still current at `gate`. `beforeWrite` (tests) runs once
// a picture that is to be written has been made. Worker thread.
QImage rebuildThumbnail(const ThumbnailRequest& request, const VideoStore& videos, ThumbnailGate& gate,
                        const std::function<void(const QString& id)>* beforeWrite = nullptr);

// The JPEG bytes of a thumbnail file; empty when the picture cannot be encoded.
QByteArray encodeThumbnailJpeg(const QImage& picture);

} // namespace vesk
