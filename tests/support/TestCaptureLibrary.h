#pragma once

#include "capture/CaptureLibrary.h"
#include "export/png/PngEncoder.h"

#include <QString>

#include <vector>

namespace vesk::test {

// A capture library for tests: writes each capture as a PNG file (our PNG writer, on a
// worker thread) into `folder` and keeps its entries in memory, newest first. A folder
// that cannot be written makes every write fail, as a full or vanished save folder does.
class TestCaptureLibrary final : public CaptureLibrary {
public:
    struct Entry {
        QString id;
        QString filePath;
        CaptureMode mode = CaptureMode::area;
        // A recording's facts as the coordinator handed them.
        std::optional<RecordingFacts> recording;
    };

    explicit TestCaptureLibrary(QString folder);

    QFuture<std::optional<QString>> writeImage(const CaptureResult& result) override;
    void addCapture(const CaptureResult& result, const QString& filePath) override;
    std::optional<QString> firstEntryId() const override;
    // Recordings are measured as the library measures them (VideoStore::shared()), and
    // their files named after them follow the library's rule.
    QFuture<double> recordingDuration(const QString& moviePath) override;
    QFuture<std::optional<QImage>> recordingThumbnail(const QString& moviePath) override;
    void addRecording(const QString& moviePath, const RecordingFacts& facts) override;
    QStringList sidecarPaths(const QString& path, const QString& mediaType) const override;

    const QString& folder() const { return m_folder; }
    std::vector<Entry> entries;
    // How the files are encoded (the writer's defaults unless a benchmark compares others).
    PngWriteOptions pngOptions;

private:
    QString m_folder;
    int m_written = 0;
};

} // namespace vesk::test
