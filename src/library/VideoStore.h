#pragma once

#include "foundation/Error.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

class QThreadPool;

namespace vesk {

class Cfg;

// What the library needs to know of a movie; zeros when it cannot be read.
struct MovieFacts {
    double durationSec = 0;
    QSize pixelSize;
};

// Serves the recordings of the library: the file of a new recording, named like the
// screenshots, and a movie's duration and first frame, each read within a time limit.
class VideoStore {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{5000};
    static constexpr int kThumbnailMaxSide = 640;

    // Over Cfg::shared().
    static VideoStore& shared();
    // `timeLimit` bounds every movie read (5 s in the application).
    explicit VideoStore(const Cfg& cfg, std::chrono::milliseconds timeLimit = kTimeLimit);

    // Creates the folder (the save folder unless one is given) and reserves the first
    // free name <name>.mp4, <name>-1.mp4, … made from the template and `date` by creating
    // it empty and exclusively, so no other writer can take it. The recorder writes into
    // that file. Errors: the folder's creation error; LibraryErrors::writeInvalidFileName
    // when the template gives an unsafe name; the creation error of the file.
    // GUI thread (reads the settings).
    Result<QString> makeRecordingURL(const QDateTime& date, const std::optional<QString>& directory = std::nullopt) const;

    // The movie's length in seconds: 0 when it cannot be read, is not finite or not
    // positive, or takes longer than the limit. Cancelling the future ends the read at
    // once with 0. Runs on the thread pool; callable from any thread.
    QFuture<double> duration(const QString& moviePath) const;

    // The first frame, upright as the movie's display matrix says and scaled to at most
    // 640 pixels on its longer side; nothing on failure, which is logged.
    QFuture<std::optional<QImage>> thumbnail(const QString& moviePath) const;

    // The first frame, upright, at most `maxSide` pixels on its longer side, read on the
    // calling thread (a worker) within the time limit.
    Result<QImage> firstFrame(const QString& moviePath, int maxSide) const;

    // Duration and pixel size together (the pixel size as stored, before any rotation).
    QFuture<MovieFacts> probe(const QString& moviePath) const;

private:
    const Cfg& m_cfg;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace vesk
