/*
 * Exports an edited video by passing its frames through threads that decode, draw and encode them,
 * then moves the finished movie to its destination. run() checks the job, sets up the writer and
 * starts a session thread, where Pipeline::runStages() starts the stages, joins them and finishes
 * or cancels the writer. Frames travel by output index through `toCompose` and `composed`, webcam
 * pictures through `webcamFrames`, all under one mutex and one condition variable. A failure or a
 * cancel requests a shared stop, which wakes the waiting stages. The result reaches the caller's
 * future on the GUI thread.
 */
#include "export/video/VideoExportSession.h"

#include "export/video/MoviePlacement.h"
#include "export/video/VideoFrameCompositor.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "export/video/YuvDrawing.h"
#include "export/video/YuvFrameCompositor.h"
#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"
#include "media/MediaError.h"
#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

namespace vesk::VideoExportSession {

namespace {

// How often progress is reported, and so about how long a cancel may wait before it is noticed.
constexpr std::chrono::milliseconds kPollInterval{200};
// How long the writer may take to complete after the last frame; past it the status is not
// `completed` and the export counts as failed.
constexpr std::chrono::hours kFinishLimit{1};

QString prefix() { return QStringLiteral("[VideoEditor] "); }

// Linux accepts at most 15 characters; a longer name is refused and the thread keeps its old one.
void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The cores this process may run on: a process pinned to two cores gets one compose
// worker, not one per core of the machine.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Whether two paths name the same file, links resolved.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    // Device and inode decide, so a hard link under another name counts as the same file. A path
    // that cannot be examined, such as a destination that does not exist yet, equals nothing.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A frame on its way from the decoder to the writer: a BGRA image, or on the 4:2:0 road
// a picture; neither where the output has no picture.
struct Work {
    // The output frame's number. Compose workers finish in any order, and encodeStage() restores
    // the sequence by it.
    std::int64_t index = 0;
    QImage image;
    media::YuvPicture picture;
    double sourceTime = 0;
};

// What a compose worker hands to the encoder: the picture on the 4:2:0 road, the image on the
// other. encodeStage() tells them apart by whether the picture is null.
struct Composed {
    QImage image;
    media::YuvPicture picture;
};

// Everything one export needs, held by a shared pointer that passes from run() to the session
// thread and on to the queued finish(). What run() sets before starting that thread is read by the
// stages without a lock; what the stages change together lies under `mutex` or is atomic.
class Pipeline : public std::enable_shared_from_this<Pipeline> {
public:
    VideoExportJob job;
    std::int64_t frameCount = 0;
    std::optional<VideoFrameCompositor> compositor;
    // The 4:2:0 road: the source's pictures go to the encoder without becoming BGRA.
    bool yuvRoad = false;
    std::optional<YuvFrameCompositor> yuvCompositor;
    media::YuvPicture blankPicture;
    std::unique_ptr<media::MediaReader> sourceReader; // until the decode stage takes it
    std::unique_ptr<MoviePlacement> placement;
    std::unique_ptr<media::MediaWriter> writer;
    media::MediaWriter::InputId videoInput = -1;
    std::optional<media::MediaWriter::InputId> audioInput;
    std::function<void(double)> progress;
    std::function<bool()> isCancelled;
    QPromise<VideoExportResult> promise;
    QTimer* monitor = nullptr; // GUI thread

    // One stop for all stages, requested by failWith(), by a cancel in poll() and by encodeStage()
    // when the writer refuses a frame.
    std::stop_source stop;
    std::atomic<bool> cancelled{false};
    // Frames the writer has accepted. The encode stage counts and the GUI thread reads it for the
    // progress, hence the atomic.
    std::atomic<std::int64_t> written{0};
    std::atomic<int> damaged{0};
    std::atomic<int> damagedWebcam{0};

    // Shared by the stages, under `mutex`.
    std::mutex mutex;
    // The _any variant is the one that can wait with a stop token. Stages with different
    // conditions share it, so it is signalled with notify_all(): notify_one() could wake a stage
    // that has nothing to do and leave the right one asleep.
    std::condition_variable_any changed;
    std::deque<Work> toCompose;
    std::map<std::int64_t, Composed> composed;
    // The webcam's picture for each output frame, null where it is absent.
    std::map<std::int64_t, QImage> webcamFrames;
    // Frames between the decoder and the writer, at most `capacity`: as many as the
    // frame budget's bytes hold, and enough to keep every compose worker busy.
    std::int64_t inFlight = 0;
    // A starting value; prepare() replaces it before the stages start.
    std::int64_t capacity = 4;
    bool decodeDone = false;
    std::optional<Error> failure;

    // Keeps the first failure, since later ones may merely follow from the stop it causes, and
    // ends all stages. May be called from any stage; it takes `mutex`, so the caller must not hold
    // it.
    void failWith(Error error) {
        {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::move(error);
        }
        stop.request_stop();
        changed.notify_all();
    }

    void decodeStage(std::stop_token token) {
        nameThread("export.decode");
        // Taking the reader over closes it when this stage ends, whichever way it returns.
        const std::unique_ptr<media::MediaReader> reader = std::move(sourceReader);
        QImage previous;
        media::YuvPicture previousPicture;
        const ExportFrameClock clock = ExportFrameClock::make(job.fps, job.composition.duration());
        for (std::int64_t i = 0; i < frameCount; ++i) {
            {
                std::unique_lock lock(mutex);
                // A place is taken before decoding and given back by encodeStage() after the frame
                // is written. With a capacity of 10, frame 10 is not decoded until frame 0 has
                // been accepted. The wait returns false when a stop was requested and there is
                // still no room.
                if (!changed.wait(lock, token, [&] { return inFlight < capacity; }))
                    return;
                ++inFlight;
            }
            const double t = sourceTime(job.composition.timeMap, clock.frameTime(i));
            const bool shown = showsSource(job.composition, t);
            // A frame that shows no source is queued too, with neither image nor picture:
            // encodeStage() waits for each index in turn, and a gap would hold it up for good.
            Work work{i, {}, {}, t};
            if (shown && yuvRoad) {
                // A time that lands on a frame through rounding still shows that frame.
                auto picture = reader->pictureAt(t + 1e-6);
                if (picture)
                    previousPicture = std::move(picture->picture);
                else
                    ++damaged; // the previous good frame stands in
                // Stays null until a first picture was decoded; composeStage() then draws black.
                work.picture = previousPicture;
            } else if (shown) {
                auto frame = reader->frameAt(t + 1e-6);
                if (frame) {
                    previous = frame->image;
                } else {
                    ++damaged;
                }
                work.image = previous;
            }
            {
                std::lock_guard lock(mutex);
                toCompose.push_back(std::move(work));
            }
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        // Tells the workers that an empty queue will stay empty. They test the queue as well, so
        // frames already in it are still drawn.
        decodeDone = true;
        changed.notify_all();
    }


    // Decodes the webcam's picture for each output frame on a thread of its own, so that a worker
    // can pair it with the source's frame by index.
    void webcamStage(std::stop_token token) {
        nameThread("export.webcam");
        media::MediaReader::Options options;
        options.maxWidth = job.webcam->decodeWidth;
        auto reader = media::MediaReader::open(job.webcam->path, options);
        if (!reader) {
            failWith(WebcamMaskPreRenderer::makeError(WebcamMaskPreRenderer::RenderError::cannotCreateReader,
                                                      describeErrorChain(reader.error())));
            return;
        }
        const ExportFrameClock clock = ExportFrameClock::make(job.fps, job.composition.duration());
        QImage previous;
        for (std::int64_t i = 0; i < frameCount; ++i) {
            {
                std::unique_lock lock(mutex);
                // The limit cannot lock the stages up. Work leaves `toCompose` in index order, so
                // unclaimed pictures from before the one a worker waits for belong to the other
                // workers. That is at most `workers` - 1 pictures, fewer than `capacity`, and
                // there is still room for the one wanted.
                if (!changed.wait(lock, token, [&] { return static_cast<std::int64_t>(webcamFrames.size()) < capacity; }))
                    return;
            }
            QImage image;
            if (const std::optional<double> w = webcamTime(*job.webcam, clock.frameTime(i))) {
                if (auto frame = (*reader)->frameAt(*w + 1e-6))
                    previous = frame->image;
                else
                    ++damagedWebcam; // the previous good frame stands in
                image = previous;
            }
            {
                std::lock_guard lock(mutex);
                // A null image is stored as well where the webcam is hidden: the worker waits for
                // the entry, not for a picture.
                webcamFrames.emplace(i, std::move(image));
            }
            changed.notify_all();
        }
    }

    // Black for the BGRA road, which has no `blankPicture`.
    QImage blankFrame() const {
        QImage image(job.renderSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

    // Run by several threads at once. Each takes the oldest waiting frame, joins it with its
    // webcam picture, draws it and files the result under its index.
    void composeStage(std::stop_token token) {
        nameThread("export.compose");
        while (true) {
            Work work;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, token, [&] { return !toCompose.empty() || decodeDone; }))
                    return;
                // Getting here with nothing queued means that the decoder is done, so the worker
                // has no more to expect.
                if (toCompose.empty())
                    return;
                work = std::move(toCompose.front());
                toCompose.pop_front();
            }
            QImage webcam;
            if (job.webcam) {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, token, [&] { return webcamFrames.count(work.index) > 0; }))
                    return;
                auto it = webcamFrames.find(work.index);
                webcam = std::move(it->second);
                // Erasing makes room in the map, which webcamStage() may be waiting for; the
                // notification below wakes it.
                webcamFrames.erase(it);
            }
            changed.notify_all();
            Composed out;
            if (yuvRoad) {
                // Frames without a source share the one black picture, so it must not be drawn
                // into once the stages run.
                if (work.picture.isNull())
                    out.picture = blankPicture;
                else if (yuvCompositor)
                    out.picture = yuvCompositor->render(work.picture, work.sourceTime, job.webcam ? &webcam : nullptr);
                else
                    out.picture = work.picture;
                // Drawing can fail for want of memory. Ending the export here matters, as
                // encodeStage() would otherwise wait for an index that does not come.
                if (out.picture.isNull()) {
                    failWith(media::outOfMemory(QStringLiteral("drawing frame %1").arg(work.index)));
                    return;
                }
            } else if (work.image.isNull()) {
                out.image = blankFrame();
            } else if (compositor && job.webcam) {
                out.image = compositor->renderWithWebcam(work.image, work.sourceTime, webcam);
            } else if (compositor) {
                out.image = compositor->render(work.image, work.sourceTime);
            } else {
                out.image = work.image;
            }
            // The source's picture goes back to its decoder now, not when the next one comes.
            const std::int64_t index = work.index;
            work = Work{};
            {
                std::lock_guard lock(mutex);
                composed.emplace(index, std::move(out));
            }
            changed.notify_all();
        }
    }

    void encodeStage(std::stop_token token) {
        nameThread("export.encode");
        // The clock merely turns indices into times here, so no duration is needed; run() has
        // already fixed the number of frames.
        const ExportFrameClock clock = ExportFrameClock::make(job.fps, 0);
        for (std::int64_t next = 0; next < frameCount; ++next) {
            Composed frame;
            {
                std::unique_lock lock(mutex);
                // Waits for exactly the next index. If frame 5 is drawn before frame 4, it stays
                // in the map until 4 has been written.
                if (!changed.wait(lock, token, [&] { return composed.count(next) > 0; }))
                    return;
                auto it = composed.find(next);
                frame = std::move(it->second);
                composed.erase(it);
            }
            // The encoder sets the pace: nothing is dropped.
            const std::chrono::nanoseconds at(clock.frameTimeNs(next));
            const bool appended = writer->waitUntilReady(videoInput, token) &&
                                  (frame.picture.isNull() ? writer->appendVideoFrame(videoInput, frame.image, at)
                                                          : writer->appendVideoPicture(videoInput, frame.picture, at));
            // No failWith() here: the writer keeps its own error, and runStages() reads it after
            // the join.
            if (!appended) {
                stop.request_stop(); // the writer failed or was stopped: everyone ends
                changed.notify_all();
                return;
            }
            ++written;
            {
                std::lock_guard lock(mutex);
                // The place is freed after the writer took the frame, so `inFlight` covers the
                // whole way from decoder to writer.
                --inFlight;
            }
            changed.notify_all();
        }
        // Reached when all frames were accepted; a stage that was stopped returns before it.
        writer->markAsFinished(videoInput);
    }

    void audioStage(std::stop_token token) {
        nameThread("export.audio");
        const ExportAudioMix mix(job.sourcePath, job.audio, job.composition.timeMap, job.composition.duration());
        const auto sink = [&](std::span<const float> samples, std::int64_t firstFrame) {
            // The byte array owns a copy of the samples, so what the writer keeps does not depend
            // on the mix's buffer.
            const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                                   static_cast<qsizetype>(samples.size_bytes()));
            // Sample frames to nanoseconds, multiplied first to stay exact: `firstFrame` equal to
            // kRate gives one second.
            const std::chrono::nanoseconds at(firstFrame * 1'000'000'000LL / ExportAudioMix::kRate);
            return writer->waitUntilReady(*audioInput, token) && writer->appendAudioSamples(*audioInput, bytes, at);
        };
        if (auto ran = mix.run(sink, token); !ran) {
            failWith(ran.error());
            return;
        }
        // Damaged audio does not fail the export and is not part of the result; the log alone
        // tells of it.
        if (mix.skippedPackets() > 0)
            AppLogger::log(prefix() + QStringLiteral("%1 damaged audio packets of the source were left silent (%2)")
                                          .arg(mix.skippedPackets())
                                          .arg(job.label),
                           LogLevel::warning);
        writer->markAsFinished(*audioInput);
    }

    // The session's own thread: runs the stages, then finishes and places the movie.
    // Lets go of every frame and picture the stages held, and hands the memory the
    // export's buffers took back to the system: an export of an hour must not leave the
    // program a gigabyte larger.
    void release() {
        {
            std::lock_guard lock(mutex);
            toCompose.clear();
            composed.clear();
            webcamFrames.clear();
        }
        // Normally empty by now, as the decode stage took the reader; it still holds one when
        // prepare() failed after opening the source.
        sourceReader.reset();
        yuvCompositor.reset();
        compositor.reset();
        blankPicture = {};
    }

    // Opens the source and chooses the road its frames take.
    Result<void> prepare() {
        auto reader = media::MediaReader::open(job.sourcePath, sourceReaderOptions());
        if (!reader)
            return fail(reader.error());
        sourceReader = std::move(*reader);
        const QSize sourceSize = sourceReader->frameSize();
        // Without settings there is nothing to draw, so decoded pictures go straight to the
        // encoder. Settings that YuvFrameCompositor does not handle leave `yuvRoad` false, and the
        // frames are drawn as images by `compositor`.
        if (!job.frameSettings) {
            yuvRoad = true;
        } else if (YuvFrameCompositor::handles(*job.frameSettings, sourceSize)) {
            yuvRoad = true;
            yuvCompositor.emplace(job.frameSettings);
        }
        if (yuvRoad) {
            media::YuvPicturePool pool(job.renderSize);
            blankPicture = pool.take();
            if (blankPicture.isNull())
                return fail(media::outOfMemory(QStringLiteral("allocating a frame")));
            YuvDrawing::fill(blankPicture, QRect(QPoint(0, 0), job.renderSize), YuvDrawing::yuvOf(Qt::black));
        }
        // What one frame in flight holds: the source's picture and the one drawn from it.
        const std::int64_t sourcePixels = std::int64_t(sourceSize.width()) * sourceSize.height();
        const std::int64_t renderPixels = std::int64_t(job.renderSize.width()) * job.renderSize.height();
        // 4:2:0 takes one and a half bytes a pixel, BGRA four. For 1920 x 1080 in and out,
        // 4,147,200 pixels make 6,220,800 bytes a frame on the first road and 16,588,800 on the
        // other.
        const std::int64_t frameBytes = yuvRoad ? (sourcePixels + renderPixels) * 3 / 2 : (sourcePixels + renderPixels) * 4;
        // Enough to keep every worker busy and the encoder fed while a core is taken
        // elsewhere for a moment; more only wait (the encoder keeps its own look-ahead).
        const std::int64_t budgeted = kFramesInFlightBytes / std::max<std::int64_t>(frameBytes, 1);
        // The lower bound wins over the byte budget: 7 workers get at least 9 places however large
        // the frames are. webcamStage() relies on there being more places than workers.
        capacity = std::max<std::int64_t>(workers + 2, std::min<std::int64_t>(kMostFramesInFlight, budgeted));
        return {};
    }

    // Set by runStages() before prepare(), which derives `capacity` from it.
    int workers = 1;

    VideoExportResult runStages() {
        nameThread("export.session");
        // One core is left for the other stages where there is more than one: 8 usable cores give
        // 7 workers, 1 gives 1.
        workers = std::max(1, usableCores() - 1);
        if (auto prepared = prepare(); !prepared) {
            failWith(prepared.error());
        } else {
            std::vector<std::jthread> stages;
            // The stages watch this shared token and not the one a jthread brings. The vector's
            // destructor requests each thread's own stop before joining it, which must not cut
            // short an export that is running normally.
            const std::stop_token token = stop.get_token();
            stages.emplace_back([this, token] { decodeStage(token); });
            for (int k = 0; k < workers; ++k)
                stages.emplace_back([this, token] { composeStage(token); });
            stages.emplace_back([this, token] { encodeStage(token); });
            if (job.webcam)
                stages.emplace_back([this, token] { webcamStage(token); });
            if (audioInput)
                stages.emplace_back([this, token] { audioStage(token); });
        } // joins every stage
        // The stages have ended, so nothing uses the frames any more; they are let go before the
        // writer spends time finishing.
        release();

        // The outcome is left as constructed on the failure paths below, as in failed(); success
        // and cancellation set it.
        VideoExportResult result;
        result.damagedFrames = damaged.load();
        if (result.damagedFrames > 0)
            AppLogger::log(prefix() + QStringLiteral("%1 damaged frames of the source showed the frame before them (%2)")
                                          .arg(result.damagedFrames)
                                          .arg(job.label),
                           LogLevel::warning);
        if (const int webcamDamage = damagedWebcam.load(); webcamDamage > 0)
            AppLogger::log(prefix() + QStringLiteral("%1 damaged frames of the webcam movie showed the frame before them (%2)")
                                          .arg(webcamDamage)
                                          .arg(job.label),
                           LogLevel::warning);
        std::optional<Error> stageFailure;
        {
            std::lock_guard lock(mutex);
            stageFailure = failure;
        }
        // When both happened, the failure is what gets reported. Either way the writer goes first
        // and then the temporary file, and the destination is left untouched.
        if (cancelled.load() || stageFailure) {
            writer->cancelWriting();
            writer.reset();
            ::malloc_trim(0);
            (void)placement->discard();
            if (stageFailure) {
                AppLogger::log(prefix() + QStringLiteral("Export failed (%1): ").arg(job.label) + describeErrorChain(*stageFailure),
                               LogLevel::error);
                return result;
            }
            AppLogger::log(prefix() + QStringLiteral("Export cancelled (%1)").arg(job.label), LogLevel::info);
            result.outcome = ExportOutcome::cancellation();
            return result;
        }
        writer->finishWriting();
        writer->waitForCompletion(kFinishLimit);
        // This also catches a writer that failed while frames were being appended, since
        // encodeStage() records no failure for it. Status and error are read now because the
        // writer is destroyed next.
        const media::MediaWriterStatus status = writer->status();
        const std::optional<Error> writeError = writer->error();
        // The writer holds the descriptor lent by the placement, which must be closed before
        // place().
        writer.reset();
        // The encoder's and decoder's buffers came from the heap, whose freed pages the
        // allocator keeps unless told.
        ::malloc_trim(0);
        if (status != media::MediaWriterStatus::completed) {
            (void)placement->discard();
            AppLogger::log(prefix() + QStringLiteral("Export failed (%1): ").arg(job.label) +
                               (writeError ? describeErrorChain(*writeError) : QStringLiteral("none")),
                           LogLevel::error);
            return result;
        }
        // The destination changes here and not earlier, once the movie is known to be complete.
        if (auto placed = placement->place(); !placed) {
            (void)placement->discard();
            AppLogger::log(prefix() + QStringLiteral("Export replacement failed (%1): ").arg(job.label) +
                               describeErrorChain(placed.error()),
                           LogLevel::error);
            return result;
        }
        AppLogger::log(prefix() + QStringLiteral("Export completed (%1): ").arg(job.label) +
                           QFileInfo(job.destination).fileName(),
                       LogLevel::success);
        result.outcome = ExportOutcome::success();
        return result;
    }

    // GUI thread.
    void poll() {
        // 150 frames accepted of 600 report 0.25. The value can reach 1 while the writer is still
        // finishing, so it does not mean that the movie is in place.
        if (progress && frameCount > 0)
            progress(std::clamp(static_cast<double>(written.load()) / static_cast<double>(frameCount), 0.0, 1.0));
        if (isCancelled && !cancelled.load() && isCancelled()) {
            // The flag lets runStages() tell a cancel from other stops, so it is set before the
            // stop that ends the stages.
            cancelled = true;
            stop.request_stop();
            changed.notify_all();
        }
    }

    // GUI thread.
    void finish(VideoExportResult result) {
        // The timer belongs to the GUI thread and is stopped before the result goes out, so no
        // progress follows it. deleteLater() leaves its destruction to the event loop.
        if (monitor) {
            monitor->stop();
            monitor->deleteLater();
            monitor = nullptr;
        }
        promise.addResult(std::move(result));
        promise.finish();
    }
};

// A future that already holds its result, for exports refused before a session starts; callers
// handle it like one that is still running.
QFuture<VideoExportResult> finished(VideoExportResult result) {
    QPromise<VideoExportResult> promise;
    QFuture<VideoExportResult> future = promise.future();
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return future;
}

QFuture<VideoExportResult> failed(const QString& line) {
    AppLogger::log(line, LogLevel::error);
    return finished(VideoExportResult{});
}

} // namespace

// Used by the export and by ExportSizeSampler alike, so a change here alters both the movie and
// its estimate.
media::VideoInputSettings videoSettings(QSize renderSize, int fps) {
    media::VideoInputSettings video;
    video.codec = media::VideoCodec::h264;
    video.width = renderSize.width();
    video.height = renderSize.height();
    video.constantQuality = kConstantQuality;
    video.allowFrameReordering = true;
    // Held to at least 1, so that a rate of zero or less does not reach the encoder's settings.
    video.expectedFrameRate = std::max(1, fps);
    video.encoderPreset = QString::fromLatin1(kPreset);
    video.encoderThreads = 0;
    video.maxKeyFrameInterval = kKeyFrameInterval;
    // The encoder takes a frame as soon as it is given: a short queue is enough.
    video.queueCapacity = 4;
    return video;
}

// The webcam movie's own time for output second `t`, or none when it is not to be seen. Hidden
// ranges are in output time and half-open: one from 2 to 5 hides second 2 but not second 5.
std::optional<double> webcamTime(const VideoExportWebcam& cam, double t) {
    for (const ExportTimeRange& hidden : cam.hiddenRanges)
        if (hidden.start <= t && t < hidden.end)
            return std::nullopt;
    const double w = sourceTime(cam.composition.timeMap, t);
    // Written as a negation so that a time that is not a number is turned away too.
    if (!(w < cam.end))
        return std::nullopt;
    return showsSource(cam.composition, w) ? std::optional<double>(w) : std::nullopt;
}

bool showsSource(const VideoExportComposition& composition, double sourceSeconds) {
    const auto& inserted = composition.insertedRanges;
    // The tolerance applies to the start alone: with a range from 2 to 5, second 1.9999995 shows
    // the source and second 5 does not. Without ranges nothing is shown.
    return std::any_of(inserted.begin(), inserted.end(),
                       [&](const ExportTimeRange& r) { return sourceSeconds >= r.start - 1e-6 && sourceSeconds < r.end; });
}

// Shared with ExportSizeSampler, so that its frames are decoded as the export's are.
media::MediaReader::Options sourceReaderOptions() {
    media::MediaReader::Options options;
    options.fastConversion = true;
    return options;
}

QString sameFileMessage() {
    return QCoreApplication::translate("VideoExport", "Choose another name: the export cannot replace the movie it is made from.");
}

QFuture<VideoExportResult> run(VideoExportJob job, std::function<void(double)> progress,
                               std::function<bool()> isCancelled) {
    // Copied because `job` is moved into the pipeline below while the messages still need the
    // label.
    const QString label = job.label;
    // Must come before the placement, whose rename would replace a movie that the export reads
    // from.
    for (const QString& path : job.protectedPaths) {
        if (!path.isEmpty() && sameFile(job.destination, path)) {
            AppLogger::log(prefix() + QStringLiteral("Export failed (%1): the destination is %2, which the export is made from")
                                          .arg(label, QFileInfo(path).fileName()),
                           LogLevel::error);
            VideoExportResult refused;
            refused.userMessage = sameFileMessage();
            return finished(std::move(refused));
        }
    }

    const media::VideoInputSettings video = videoSettings(job.renderSize, job.fps);
    const QString noSession = prefix() + QStringLiteral("Failed to create AVAssetExportSession (%1)").arg(label);
    // Checked before anything is created on disk, so a size or setting that cannot be encoded
    // leaves nothing behind.
    if (!checkedPixelSize(video.width, video.height) || !media::MediaWriter::checkVideoSettings(video))
        return failed(noSession);

    // From here on an early return drops the pipeline and with it the placement, whose destruction
    // removes the temporary file.
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->job = std::move(job);
    // Fixed once for the decode, webcam and encode loops, which must agree on the number of
    // frames.
    pipeline->frameCount = ExportFrameClock::make(pipeline->job.fps, pipeline->job.composition.duration()).frameCount();
    const QString exportFailed = prefix() + QStringLiteral("Export failed (%1): ").arg(label);
    auto placement = MoviePlacement::create(pipeline->job.destination, MoviePlacement::ExistingTarget::replace);
    if (!placement)
        return failed(exportFailed + describeErrorChain(placement.error()));
    pipeline->placement = std::move(*placement);
    auto fd = pipeline->placement->lendDescriptor();
    if (!fd)
        return failed(exportFailed + describeErrorChain(fd.error()));
    media::MediaWriterOptions options;
    options.fragmented = false;
    auto writer = media::MediaWriter::createOnDescriptor(*fd, pipeline->placement->tempPath(), options);
    if (!writer)
        return failed(exportFailed + describeErrorChain(writer.error()));
    pipeline->writer = std::move(*writer);
    auto videoInput = pipeline->writer->addVideoInput(video);
    if (!videoInput)
        return failed(noSession);
    pipeline->videoInput = *videoInput;
    // A job without audio gets no audio input, and runStages() starts no audio stage for it.
    if (!pipeline->job.audio.empty()) {
        media::AudioInputSettings audio;
        audio.bitRate = kExportAudioBitRate;
        auto audioInput = pipeline->writer->addAudioInput(audio);
        if (!audioInput)
            return failed(exportFailed + describeErrorChain(audioInput.error()));
        pipeline->audioInput = *audioInput;
    }
    if (auto started = pipeline->writer->startWriting(); !started)
        return failed(exportFailed + describeErrorChain(started.error()));
    pipeline->writer->startSession(std::chrono::nanoseconds(0));
    // The movie ends with the edit's duration, given in nanoseconds: 2.5 s become 2,500,000,000.
    pipeline->writer->endSession(std::chrono::nanoseconds(
        std::llround(pipeline->job.composition.duration() * 1e9)));
    // The road is chosen later, in prepare(), so this compositor is made whenever there are
    // settings; the 4:2:0 road does not use it.
    if (pipeline->job.frameSettings)
        pipeline->compositor.emplace(pipeline->job.frameSettings);

    pipeline->progress = std::move(progress);
    pipeline->isCancelled = std::move(isCancelled);
    pipeline->promise.start();
    QFuture<VideoExportResult> future = pipeline->promise.future();
    // Without a callback there is nothing to poll for, so no timer is made.
    if (pipeline->progress || pipeline->isCancelled) {
        pipeline->monitor = new QTimer();
        pipeline->monitor->setInterval(kPollInterval);
        // The timer holds the pipeline weakly, so a tick cannot prolong its life, and poll() runs
        // while something else still owns it.
        QObject::connect(pipeline->monitor, &QTimer::timeout, pipeline->monitor, [weak = std::weak_ptr<Pipeline>(pipeline)] {
            if (auto alive = weak.lock())
                alive->poll();
        });
        pipeline->monitor->start();
        // The first poll comes now, not a poll interval in: a short export can be written
        // whole before the timer's first tick, and a cancel asked before it began would
        // then replace the destination after all.
        pipeline->poll();
    }
    // The thread is detached because nobody joins it; the shared pointer it captures keeps the
    // pipeline alive.
    std::thread([pipeline] {
        VideoExportResult result = pipeline->runStages();
        // The result travels through the application's event loop because finish() touches the
        // timer. That loop must be running for the future to complete, and the captured pointer
        // holds the pipeline until finish() has run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pipeline, result = std::move(result)]() mutable { pipeline->finish(std::move(result)); },
            Qt::QueuedConnection);
    }).detach();
    return future;
}

} // namespace vesk::VideoExportSession
