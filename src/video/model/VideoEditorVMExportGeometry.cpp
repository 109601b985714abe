// The export's sizes and estimates that the effects panel shows, from the edit's state.

#include "video/model/VideoEditorVM.h"

#include "export/WatermarkPause.h"
#include "export/video/ExportGeometry.h"
#include "export/video/VideoExportSizeEstimator.h"
#include "foundation/SteadyClock.h"
#include "media/MediaReader.h"
#include "video/RegionLists.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

// Derives from the live edit state the canvas an export would have, its length in seconds and an
// estimated file size, and works out the webcam pass's render size on a worker thread. The size
// estimate joins canvas, length and frame rate with a sample looked up by generation number.
// estimatedExportFileSize() raises that number when the stored key no longer matches the edit, and
// startExportEstimate() files its request under the same number.
ExportCanvasInputs VideoEditorVM::exportCanvasInputs(QSizeF sourceSize) const {
    ExportCanvasInputs in;
    in.sourceSize = sourceSize;
    in.showBackground = m_showBackground;
    in.backgroundPadding = m_backgroundPadding;
    in.showShadow = m_showShadow;
    in.shadowIntensity = m_shadowIntensity;
    in.canvasAspectRatio = m_canvasAspectRatio;
    in.cropRect = m_cropRect;
    in.hasGradient = m_wallpaperGradient.has_value();
    in.motionBlurAmount = m_motionBlurAmount;
    return in;
}

std::optional<QSizeF> VideoEditorVM::exportDimensions(std::optional<int> resolutionHeight) const {
    return vesk::exportDimensions(exportCanvasInputs(m_sourceVideoSize), resolutionHeight);
}

std::optional<double> VideoEditorVM::exportedDuration() const {
    if (!std::isfinite(m_duration) || !(m_duration > 0))
        return std::nullopt;
    const std::vector<TimeSpan> kept = keptRanges(removedRanges(m_duration), m_duration);
    if (kept.empty())
        return std::nullopt;
    double total = 0;
    // s marks how far the range has been counted: gaps between slices count at normal speed,
    // slices at their length divided by their speed. A range 0 to 10 with one slice 2 to 6 at
    // speed 2 gives 2 + 4 / 2 + 4 = 8 seconds. The slices have to come in order without
    // overlapping, or time is counted twice.
    for (const TimeSpan& range : kept) {
        double s = range.start;
        for (const VideoExportSpeedSlice& slice : speedSlices(range.start, range.end)) {
            if (slice.sourceStart > s)
                total += slice.sourceStart - s;
            total += (slice.sourceEnd - slice.sourceStart) / slice.speed;
            s = slice.sourceEnd;
        }
        if (s < range.end)
            total += range.end - s;
    }
    // A slice speed of 0 makes the sum infinite or NaN, which is answered as no duration.
    if (!std::isfinite(total) || !(total > 0))
        return std::nullopt;
    return total;
}

std::optional<std::int64_t> VideoEditorVM::estimatedExportFileSize() const {
    const std::optional<QSizeF> canvas = exportDimensions(m_exportResolutionHeight);
    const std::optional<double> length = exportedDuration();
    if (!canvas || !length)
        return std::nullopt;
    ExportSizeEstimateInputs in;
    in.canvas = *canvas;
    in.length = *length;
    in.fps = m_exportFps;
    in.sourceFrameRate = m_sourceFrameRate;
    // A single audio track is exported as the microphone's.
    in.audio = m_hasSeparateAudioTracks ? (m_systemAudioTrackEnabled || m_micTrackEnabled)
                                        : (m_hasAudioTrack && m_micTrackEnabled);
    // Leaves before the key is touched, so no measurement is scheduled while neither frame rate is
    // usable.
    if (!isAllowedExportFps(in.fps) && !nearestAllowedFrameRate(in.sourceFrameRate))
        return std::nullopt;

    // The measurement of the export as it stands: a new one when anything it depends on
    // changed since the last.
    ExportEstimateKey key{makeSnapshot(), m_sourceVideoSize, m_sourceFrameRate, m_duration,
                          WatermarkPause::remainingSeconds() <= 0};
    if (m_estimateKey != key) {
        m_estimateKey = std::move(key);
        // Under the new number, a sample filed for the earlier state is no longer looked up.
        // Further changes within 500 ms restart the timer.
        ++m_estimateGeneration;
        m_estimateTimer->start(std::chrono::milliseconds(500));
    }
    in.sample = m_sizeEstimator->sample(QByteArray::number(m_estimateGeneration));
    return vesk::estimatedExportFileSize(in);
}

void VideoEditorVM::startExportEstimate() {
    if (!m_estimateKey)
        return;
    std::optional<WebcamExportSource> webcam;
    if (m_webcamPath && m_webcamLayout && m_webcamLayout->visible)
        // The webcam movie's own facts are not read here: as long as the recording, at the
        // size it is shown.
        webcam = WebcamExportSource{*m_webcamPath, *m_webcamLayout, m_duration, {}};
    const ExportSourceFacts facts{m_sourceVideoSize.toSize(), m_sourceFrameRate, m_duration, {}};
    // The watermark flag comes from the key, so the job agrees with it even if the pause has ended
    // since.
    auto job = makeExportJob(facts, QString(), m_estimateKey->watermark, webcam);
    if (!job)
        return;
    m_sizeEstimator->request(QByteArray::number(m_estimateGeneration),
                             [job = std::move(*job)]() -> Result<VideoExportJob> { return job; });
}

QFuture<QSizeF> VideoEditorVM::exportRenderSizeForWebcamPass() const {
    ExportCanvasInputs inputs = exportCanvasInputs({});
    inputs.alwaysOnCanvas = true;
    const std::optional<int> height =
        isAllowedExportHeight(m_exportResolutionHeight) ? m_exportResolutionHeight : std::nullopt;
    // Captures copies and not the editor, so the task may outlast it. The movie has to be opened
    // to learn its size; 1280 x 720 is used when that fails or the size is empty.
    return QtConcurrent::run([path = m_sourcePath, inputs, height]() mutable {
        QSizeF size(1280, 720);
        if (auto reader = media::MediaReader::open(path); reader && !(*reader)->naturalSize().isEmpty())
            size = QSizeF((*reader)->naturalSize());
        inputs.sourceSize = size;
        const ExportCanvas canvas = exportCanvas(inputs, std::nullopt);
        return exportRenderSize(height, QSizeF(canvas.width, canvas.height));
    });
}

} // namespace vesk
