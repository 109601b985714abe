#pragma once

#include "capture/CaptureLibrary.h"

class QThreadPool;

namespace vesk {

class HistoryStore;
class ImageStore;

// The capture library as the capture coordinator sees it: the image store writes the
// file, the history store records the entry.
class LibraryCaptureSink final : public CaptureLibrary {
public:
    // Over ImageStore::shared() and HistoryStore::shared().
    LibraryCaptureSink();
    // `pool` runs the PNG writes (the global pool when none is given).
    LibraryCaptureSink(const ImageStore& images, HistoryStore& history, QThreadPool* pool = nullptr);

    QFuture<std::optional<QString>> writeImage(const CaptureResult& result) override;
    void addCapture(const CaptureResult& result, const QString& filePath) override;
    std::optional<QString> firstEntryId() const override;
    // Read through VideoStore::shared() within its time limit.
    QFuture<double> recordingDuration(const QString& moviePath) override;
    QFuture<std::optional<QImage>> recordingThumbnail(const QString& moviePath) override;
    void addRecording(const QString& moviePath, const RecordingFacts& facts) override;
    QStringList sidecarPaths(const QString& path, const QString& mediaType) const override;
    QStringList unlistedRecordings() const override;

private:
    const ImageStore& m_images;
    HistoryStore& m_history;
    QThreadPool* m_pool;
};

} // namespace vesk
