/*
 * Exports a movie as an animated GIF in two passes over the same sampled times. A producer thread
 * decodes and stamps frames into a short queue, and the exporting thread takes them out in order
 * and feeds them to the encoder, which gathers colours and changes. Once the palette is chosen,
 * the frames are written from memory if the encoder still holds them, or decoded a second time if
 * it does not. Output goes to a temporary file that is finished and then committed over the
 * destination, so the earlier exits leave the destination as it was.
 */
#include "export/gif/GifExporter.h"

#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileRules.h"
#include "media/MediaInput.h"
#include "media/MediaReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include <cmath>

namespace vesk::GifExporter {
namespace {

void logError(const QString& line) { AppLogger::log(line, LogLevel::error); }

// Work done over work planned, never going back when the plan grows.
class ProgressMeter {
public:
    // Holds the callbacks by reference, so they must outlive the meter.
    ProgressMeter(const Callbacks& callbacks, double planned) : m_callbacks(callbacks), m_planned(planned) {}
    void plan(double planned) { m_planned = planned; }
    // A larger plan lowers the raw fraction, and reports then pause until the work catches up.
    // With 100 frames the plan starts at 110, so 50 collected frames report 0.4545; if the plan
    // then becomes 200, nothing is sent until 91 units are done (0.455).
    void advance(double work) {
        m_done += work;
        const double fraction = std::clamp(m_done / m_planned, 0.0, 1.0);
        if (fraction <= m_reported)
            return;
        m_reported = fraction;
        if (m_callbacks.progress)
            m_callbacks.progress(fraction);
    }
    // The last report says 1 exactly, whatever the sums of fractions came to.
    void complete() {
        if (m_reported < 1.0) {
            m_reported = 1.0;
            if (m_callbacks.progress)
                m_callbacks.progress(1.0);
        }
    }

private:
    const Callbacks& m_callbacks;
    double m_planned;
    double m_done = 0;
    double m_reported = 0;
};

// Writing frames kept in memory costs about a tenth of decoding them.
constexpr double kWriteKeptShare = 0.1;

// Keeps its tile without a lock. The producer thread uses it in the first pass and the exporting
// thread in the second, so the two uses must not overlap.
class WatermarkStamp {
public:
    explicit WatermarkStamp(bool active) : m_active(active) {}
    // Hands the frame back unchanged when the stamp is inactive, the frame is empty, or no tile or
    // painter can be had; a missing watermark does not fail the export.
    QImage apply(QImage frame) {
        if (!m_active || frame.width() <= 0 || frame.height() <= 0)
            return frame;
        // Every frame has the same size: the tile is made once.
        if (m_tileSize != frame.size()) {
            m_tile = MediaWatermark::makeTile(frame.width(), frame.height(), 0);
            m_tileSize = frame.size();
        }
        if (m_tile.isNull())
            return frame;
        QPainter painter(&frame);
        if (!painter.isActive())
            return frame;
        painter.drawImage(m_tile.rect.topLeft(), m_tile.image);
        return frame;
    }

private:
    bool m_active;
    QSize m_tileSize;
    MediaWatermark::Tile m_tile;
};

// Reads and stamps the frames on a thread of its own, a few ahead of the encoder, so
// decoding and colour work overlap. The frames come out in order, each with its result.
class FrameProducer {
public:
    using Item = Result<QImage>;

    // The lambda copies its arguments except the stamp, which it holds by reference, and the
    // reader, which is a bare pointer; both must outlive this object. The thread starts during
    // construction, so the mutex, condition and queue have to be declared before it.
    FrameProducer(media::MediaReader* reader, std::optional<Error> openError, std::int64_t frameCount,
                  std::function<double(std::int64_t)> timeOf, WatermarkStamp& stamp)
        : m_thread([this, reader, openError, frameCount, timeOf, &stamp](std::stop_token stop) { produce(stop, reader, openError, frameCount, timeOf, stamp); }) {}
    // The jthread asks the producer to stop and waits for it.
    ~FrameProducer() = default;

    // Blocks until an item arrives. The producer queues one item per index and then ends, so a
    // caller asking more than frameCount times would wait forever.
    Item next() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return !m_items.empty(); });
        Item item = std::move(m_items.front());
        m_items.pop_front();
        // The producer may be asleep on a full queue, and this tells it there is room.
        m_wake.notify_all();
        return item;
    }

private:
    // Bounds the memory used by decoded pictures: three in the queue, plus the one the producer
    // holds while it waits for room.
    static constexpr std::size_t kAhead = 3;

    // Queues a failure as an item too, so the n-th item taken out belongs to index n. The lock is
    // taken after decoding, which lets the consumer empty the queue meanwhile.
    void produce(std::stop_token stop, media::MediaReader* reader, std::optional<Error> openError, std::int64_t frameCount,
                 const std::function<double(std::int64_t)>& timeOf, WatermarkStamp& stamp) {
        for (std::int64_t index = 0; index < frameCount && !stop.stop_requested(); ++index) {
            // With no reader this stays as it is, and each index yields the error that opening the
            // movie gave.
            Item item = fail(openError.value_or(Error()));
            if (reader) {
                auto frame = reader->frameAt(timeOf(index));
                if (frame)
                    item = stamp.apply(std::move(frame->image)).convertToFormat(QImage::Format_RGB32);
                else
                    item = fail(frame.error());
            }
            std::unique_lock lock(m_mutex);
            // Wakes for room in the queue or for the stop, without missing either.
            if (!m_wake.wait(lock, stop, [&] { return m_items.size() < kAhead; }))
                return;
            m_items.push_back(std::move(item));
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    // The _any variant is needed because its wait accepts a stop token; a plain condition_variable
    // has no such wait.
    std::condition_variable_any m_wake;
    std::deque<Item> m_items;
    // Last member: the thread ends (joined) before the queue goes.
    std::jthread m_thread;
};

} // namespace

int frameDelay(std::int64_t index, std::int64_t fps) {
    if (fps <= 0)
        return 0;
    // Subtracting two rounded end times keeps the rounding error from adding up. At 30 fps the
    // ends are 3, 7 and 10, so the delays are 3, 4 and 3, where rounding each frame alone would
    // give 3, 3 and 3.
    const auto end = [&](std::int64_t frames) { return std::llround(double(frames) * 100.0 / double(fps)); };
    return int(end(index + 1) - end(index));
}

ExportOutcome exportGif(const QString& source, const QString& destination, const GifExportOptions& options,
                        double pauseRemaining, const Callbacks& callbacks, const GifAnimationEncoder::Settings& settings) {
    const QString sourceName = QFileInfo(source).fileName();
    const auto cancelled = [&] { return callbacks.isCancelled && callbacks.isCancelled(); };

    // An unknown duration stays NAN, which the finite check below turns into a failure.
    double seconds = NAN;
    {
        auto input = media::MediaInput::open(source);
        if (!input) {
            logError(QStringLiteral("[GifExporter] Failed to read video duration: ") + sourceName);
            return ExportOutcome::failure();
        }
        seconds = (*input)->durationSeconds().value_or(NAN);
    }
    const double product = seconds * double(options.fps);
    // Also stops a zero fps before the division by fps further down. The upper bound lies just
    // under the largest 64-bit integer, so the cast is defined. A 2.5 s movie at 15 fps gives
    // 37.5, hence 37 frames.
    if (!std::isfinite(product) || std::trunc(product) <= 0 || std::trunc(product) >= 9.2e18) {
        logError(QStringLiteral("[GifExporter] GIF export has no usable frames: duration=%1, fps=%2")
                     .arg(WatermarkPause::formatSeconds(seconds))
                     .arg(options.fps));
        return ExportOutcome::failure();
    }
    const std::int64_t frameCount = static_cast<std::int64_t>(std::trunc(product));

    // The hidden file beside the destination; removed on every way out but the rename.
    const QString temporaryPath = makeExportTempURL(destination);
    const QString temporaryName = QFileInfo(temporaryPath).fileName();
    auto temporary = AtomicFileWriter::create(destination, temporaryPath);
    if (!temporary) {
        logError(QStringLiteral("[GifExporter] Failed to create GIF destination: ") + temporaryName);
        return ExportOutcome::failure();
    }

    media::MediaReader::Options readerOptions;
    // Clamped while still 64 bits wide, so that narrowing to int cannot wrap.
    readerOptions.maxWidth = int(std::clamp<std::int64_t>(options.maxWidth, 0, 1 << 16));
    auto reader = media::MediaReader::open(source, readerOptions);
    // A movie whose pictures cannot be read fails frame by frame, as each would.
    const QSize canvas = reader ? (*reader)->frameSize() : QSize(1, 1);
    WatermarkStamp stamp(pauseRemaining <= 0);
    GifAnimationEncoder encoder(canvas, int(std::min<std::int64_t>(frameCount, INT32_MAX)), settings);
    // The indices that decoded, in order. A second pass must replay exactly these, with the same
    // times and delays.
    std::vector<std::int64_t> collected;
    ProgressMeter progress(callbacks, double(frameCount) * (1 + kWriteKeptShare));
    const double step = 1.0 / double(options.fps);
    const auto timeOf = [&](std::int64_t index) {
        // Times on a 1/600 s grid, as movie times are counted.
        return std::round(double(index) * step * 600.0) / 600.0;
    };

    if (cancelled())
        return ExportOutcome::cancellation();
    std::int64_t failedFrames = 0;
    {
        // This scope ends the producer before anything else touches the reader's frames or the
        // stamp. Leaving early does the same: the destructor requests a stop and joins, after a
        // decode in progress has returned.
        FrameProducer frames(reader ? reader->get() : nullptr, reader ? std::nullopt : std::optional<Error>(reader.error()),
                             frameCount, timeOf, stamp);
        for (std::int64_t index = 0;; ++index) {
            auto frame = frames.next();
            if (frame) {
                encoder.collect(*frame, int(index), frameDelay(index, options.fps));
                collected.push_back(index);
                // The changes no longer fit in memory, so a second full decode is due and each
                // frame will cost two units.
                if (!encoder.keepsFrames())
                    progress.plan(double(frameCount) * 2);
                progress.advance(1);
            } else {
                ++failedFrames;
                AppLogger::log(QStringLiteral("[GifExporter] frame %1 skipped: %2").arg(index).arg(describeErrorChain(frame.error())),
                               LogLevel::warning);
                // Measured against all planned frames, not those seen so far: of 10 frames, 3 may
                // fail and the fourth failure aborts. A movie that never opened ends here too, so
                // the code after the loop has at least one collected frame.
                if (double(failedFrames) / double(frameCount) > 0.3) {
                    logError(QStringLiteral("[GifExporter] aborting: %1/%2 frames failed").arg(failedFrames).arg(frameCount));
                    return ExportOutcome::failure();
                }
            }
            if (index + 1 == frameCount)
                break;
            if (cancelled())
                return ExportOutcome::cancellation();
        }
    }

    const auto finalizationFailed = [&] {
        logError(QStringLiteral("[GifExporter] GIF finalization failed: ") + temporaryName);
        return ExportOutcome::failure();
    };
    if (!encoder.choosePalette())
        return finalizationFailed();
    auto writer = GifWriter::begin((*temporary)->device(), canvas, encoder.palette().colours(), options.loopCount);
    if (!writer)
        return finalizationFailed();
    if (encoder.keepsFrames()) {
        // Gets an empty cancellation test, so the caller's isCancelled is not asked while kept
        // frames are written.
        auto written = encoder.writeKept(*writer, {}, [&](int) { progress.advance(kWriteKeptShare); });
        if (!written)
            return finalizationFailed();
    } else {
        // Too much changed to keep in memory: decode the same frames again.
        auto again = media::MediaReader::open(source, readerOptions);
        if (!again)
            return finalizationFailed();
        // Unlike in the first pass, a frame that fails here ends the export, because the encoder
        // expects each collected frame again in the same order.
        for (std::size_t i = 0; i < collected.size(); ++i) {
            auto frame = (*again)->frameAt(timeOf(collected[i]));
            if (!frame)
                return finalizationFailed();
            const QImage image = stamp.apply(std::move(frame->image)).convertToFormat(QImage::Format_RGB32);
            if (!encoder.writeFrame(*writer, image, frameDelay(collected[i], options.fps)))
                return finalizationFailed();
            progress.advance(1);
            if (i + 1 < collected.size() && cancelled())
                return ExportOutcome::cancellation();
        }
    }
    // Everything on disk before the rename, so the destination never names a partial file.
    if (!writer->finish() || !(*temporary)->finish())
        return finalizationFailed();
    // Sent before the commit, which can still fail; only the outcome tells whether the export
    // succeeded.
    progress.complete();
    if (auto replaced = (*temporary)->commit(); !replaced) {
        logError(QStringLiteral("[GifExporter] atomic replace failed: ") + describeErrorChain(replaced.error()));
        return ExportOutcome::failure();
    }
    return ExportOutcome::success();
}

QFuture<ExportOutcome> start(const QString& source, const QString& destination, const GifExportOptions& options,
                             QObject* context, std::function<void(double)> progress, std::function<bool()> isCancelled) {
    // Read here, before the work is queued, so a pause that ends while the export waits or runs
    // does not change the result.
    const double pauseRemaining = WatermarkPause::remainingSeconds();
    const QPointer<QObject> guard(context);
    Callbacks callbacks;
    if (progress) {
        // The guard is only looked at on the GUI thread, where the context lives.
        callbacks.progress = [guard, progress = std::move(progress)](double fraction) {
            // Posted to the application object rather than the context, which may be destroyed
            // while the export runs; the guard is then tested on delivery.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, progress, fraction] {
                    if (guard)
                        progress(fraction);
                },
                Qt::QueuedConnection);
        };
    }
    callbacks.isCancelled = std::move(isCancelled);
    // Captures by value, since the caller's references may be gone by the time the pool runs this.
    return QtConcurrent::run([=] { return exportGif(source, destination, options, pauseRemaining, callbacks); });
}

} // namespace vesk::GifExporter
