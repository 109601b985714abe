#pragma once

#include "export/ExportOutcome.h"
#include "export/gif/GifAnimationEncoder.h"
#include "export/gif/GifExportOptions.h"

#include <QFuture>
#include <QString>

#include <functional>

class QObject;

namespace vesk {

// Turns a movie into an animated GIF: the whole movie sampled at `fps` (the frame at
// index / fps, exact), no wider than `maxWidth`, upright, with the brand watermark on
// every frame unless the watermark pause was running when the export started, written
// to a hidden temporary file beside the destination that then replaces the destination
// in one rename. Never throws; every failure is logged under "[GifExporter]" and reported
// through the outcome. Frames that cannot be decoded are skipped while they stay at or
// below 30 % of all frames. The destination is touched only by the final rename.
namespace GifExporter {

struct Callbacks {
    // Fraction done, 0…1; called from the export's own thread (start() moves it to the
    // GUI thread).
    std::function<void(double)> progress;
    // Asked before the first frame and after every frame but the last.
    std::function<bool()> isCancelled;
};

// Runs the export on the calling thread. `pauseRemaining` is the watermark pause's
// remaining seconds, read once by the caller: the watermark is applied when it is not
// greater than 0.
ExportOutcome exportGif(const QString& source, const QString& destination, const GifExportOptions& options,
                        double pauseRemaining, const Callbacks& callbacks,
                        const GifAnimationEncoder::Settings& settings = {});

// From the GUI thread: reads the watermark pause, runs the export on the thread pool and
// delivers each progress report to `progress` on the GUI thread (queued; dropped once
// `context` is gone). `isCancelled` is called on the worker and must be thread-safe.
QFuture<ExportOutcome> start(const QString& source, const QString& destination, const GifExportOptions& options,
                             QObject* context, std::function<void(double)> progress, std::function<bool()> isCancelled);

// The delay of frame `index` in hundredths of a second: the format counts whole
// hundredths, so the rounding is spread over the frames (1/15 s gives 7, 6, 7, 7, 6, …)
// and the first n frames last round(n × 100 / fps) hundredths together.
int frameDelay(std::int64_t index, std::int64_t fps);

} // namespace GifExporter
} // namespace vesk
