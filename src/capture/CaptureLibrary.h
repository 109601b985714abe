#pragma once

#include "capture/CaptureResult.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// What the capture coordinator needs of the capture library for every still capture, in
// this order: the image file written into the save folder, then the new entry at the
// head of the library, whose id the coordinator hands to the main window.
//
// The library implements it (src/library); the application shell registers that
// implementation at start-up. GUI thread, except where a method says otherwise.
class CaptureLibrary {
public:
    virtual ~CaptureLibrary() = default;

    // Encodes the result's image as PNG into the save folder under a name made from the
    // file-name template and the result's captureDate. The settings are read at the
    // call; encoding and writing run on a worker thread. The future gives the file's
    // path, or nothing when no file was written (the library has logged why).
    virtual QFuture<std::optional<QString>> writeImage(const CaptureResult& result) = 0;

    // Inserts a new image entry for the file that writeImage wrote at the head of the
    // library, stores the index and applies the library limit. Never fails.
    virtual void addCapture(const CaptureResult& result, const QString& filePath) = 0;

    // The id of the library's first (newest) entry; absent when the library is empty.
    virtual std::optional<QString> firstEntryId() const = 0;

    // --- Recordings ---
    // What the library records of a finished recording.
    struct RecordingFacts {
        double durationSec = 0;            // 0 when the movie's length could not be read
        std::optional<QImage> firstFrame;  // fitted into 640 x 640; none when unreadable
        std::optional<QString> webcamPath; // the separate webcam movie
        // When the take was made, for one filed after the fact (a recovered one); the
        // moment of filing when absent.
        std::optional<QDateTime> createdAt;
    };
    // A movie's length in seconds (0 when unreadable) and its first frame, each read on a
    // worker within the library's time limit.
    virtual QFuture<double> recordingDuration(const QString& moviePath) = 0;
    virtual QFuture<std::optional<QImage>> recordingThumbnail(const QString& moviePath) = 0;
    // Inserts a "record" video entry for the movie at the head of the library, with its
    // thumbnail, stores the index and applies the library limit. Never fails.
    virtual void addRecording(const QString& moviePath, const RecordingFacts& facts) = 0;
    // The files named after a media file that belong with it (for a movie: its webcam
    // movie, project, cursor telemetry and annotation images).
    virtual QStringList sidecarPaths(const QString& path, const QString& mediaType) const = 0;
    // The movies a recorder left in the save folder without an entry, because the
    // program ended while it recorded: of the library's own naming, named by no entry and
    // held open by no recorder. None by default.
    virtual QStringList unlistedRecordings() const { return {}; }
};

} // namespace vesk
