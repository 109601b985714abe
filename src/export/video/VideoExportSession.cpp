#include "export/video/VideoExportSession.h"

#include "export/video/MoviePlacement.h"
#include "export/video/VideoFrameCompositor.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"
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

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

namespace vesk::VideoExportSession {

namespace {

constexpr std::chrono::milliseconds kPollInterval{200};
constexpr std::chrono::hours kFinishLimit{1};

QString prefix() { return QStringLiteral("[VideoEditor] "); }

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The cores this process may run on: a process pinned to two cores gets one compose
// worker, not one per core of the machine.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Whether two paths name the same file, links resolved.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A frame on its way from the decoder to the writer.
struct Work {
    std::int64_t index = 0;
    QImage image; // null: the output has no picture here
    double sourceTime = 0;
};

class Pipeline : public std::enable_shared_from_this<Pipeline> {
public:
    VideoExportJob job;
    std::int64_t frameCount = 0;
    std::optional<VideoFrameCompositor> compositor;
    std::unique_ptr<MoviePlacement> placement;
    std::unique_ptr<media::MediaWriter> writer;
    media::MediaWriter::InputId videoInput = -1;
    std::optional<media::MediaWriter::InputId> audioInput;
    std::function<void(double)> progress;
    std::function<bool()> isCancelled;
    QPromise<VideoExportResult> promise;
    QTimer* monitor = nullptr; // GUI thread

    std::stop_source stop;
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> written{0};
    std::atomic<int> damaged{0};
    std::atomic<int> damagedWebcam{0};

    // Shared by the stages, under `mutex`.
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<Work> toCompose;
    std::map<std::int64_t, QImage> composed;
    // The webcam's picture for each output frame, null where it is absent.
    std::map<std::int64_t, QImage> webcamFrames;
    std::int64_t inFlight = 0;
    std::int64_t capacity = 4;
    bool decodeDone = false;
    std::optional<Error> failure;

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
        auto reader = media::MediaReader::open(job.sourcePath, sourceReaderOptions());
        if (!reader) {
            failWith(reader.error());
            return;
        }
        QImage previous;
        const ExportFrameClock clock = ExportFrameClock::make(job.fps, job.composition.duration());
        const auto& inserted = job.composition.insertedRanges;
        for (std::int64_t i = 0; i < frameCount; ++i) {
            {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, token, [&] { return inFlight < capacity; }))
                    return;
                ++inFlight;
            }
            const double t = sourceTime(job.composition.timeMap, clock.frameTime(i));
            const bool shown = std::any_of(inserted.begin(), inserted.end(),
                                           [&](const ExportTimeRange& r) { return t >= r.start - 1e-6 && t < r.end; });
            Work work{i, {}, t};
            if (shown) {
                // A time that lands on a frame through rounding still shows that frame.
                auto frame = (*reader)->frameAt(t + 1e-6);
                if (frame) {
                    previous = frame->image;
                } else {
                    ++damaged; // the previous good frame stands in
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
        decodeDone = true;
        changed.notify_all();
    }

    // Whether the webcam shows at output time `t`, and the time of its own movie then.
    std::optional<double> webcamTime(double t) const {
        const VideoExportWebcam& cam = *job.webcam;
        for (const ExportTimeRange& hidden : cam.hiddenRanges)
            if (hidden.start <= t && t < hidden.end)
                return std::nullopt;
        const double w = sourceTime(cam.composition.timeMap, t);
        if (!(w < cam.end))
            return std::nullopt;
        const auto& inserted = cam.composition.insertedRanges;
        const bool shown = std::any_of(inserted.begin(), inserted.end(),
                                       [&](const ExportTimeRange& r) { return w >= r.start - 1e-6 && w < r.end; });
        return shown ? std::optional<double>(w) : std::nullopt;
    }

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
                if (!changed.wait(lock, token, [&] { return static_cast<std::int64_t>(webcamFrames.size()) < capacity; }))
                    return;
            }
            QImage image;
            if (const std::optional<double> w = webcamTime(clock.frameTime(i))) {
                if (auto frame = (*reader)->frameAt(*w + 1e-6))
                    previous = frame->image;
                else
                    ++damagedWebcam; // the previous good frame stands in
                image = previous;
            }
            {
                std::lock_guard lock(mutex);
                webcamFrames.emplace(i, std::move(image));
            }
            changed.notify_all();
        }
    }

    QImage blankFrame() const {
        QImage image(job.renderSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

    void composeStage(std::stop_token token) {
        nameThread("export.compose");
        while (true) {
            Work work;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, token, [&] { return !toCompose.empty() || decodeDone; }))
                    return;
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
                webcamFrames.erase(it);
            }
            changed.notify_all();
            QImage out;
            if (work.image.isNull())
                out = blankFrame();
            else if (compositor && job.webcam)
                out = compositor->renderWithWebcam(work.image, work.sourceTime, webcam);
            else if (compositor)
                out = compositor->render(work.image, work.sourceTime);
            else
                out = work.image;
            {
                std::lock_guard lock(mutex);
                composed.emplace(work.index, std::move(out));
            }
            changed.notify_all();
        }
    }

    void encodeStage(std::stop_token token) {
        nameThread("export.encode");
        const ExportFrameClock clock = ExportFrameClock::make(job.fps, 0);
        for (std::int64_t next = 0; next < frameCount; ++next) {
            QImage frame;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, token, [&] { return composed.count(next) > 0; }))
                    return;
                auto it = composed.find(next);
                frame = std::move(it->second);
                composed.erase(it);
            }
            // The encoder sets the pace: nothing is dropped.
            if (!writer->waitUntilReady(videoInput, token) ||
                !writer->appendVideoFrame(videoInput, frame, std::chrono::nanoseconds(clock.frameTimeNs(next)))) {
                stop.request_stop(); // the writer failed or was stopped: everyone ends
                changed.notify_all();
                return;
            }
            ++written;
            {
                std::lock_guard lock(mutex);
                --inFlight;
            }
            changed.notify_all();
        }
        writer->markAsFinished(videoInput);
    }

    void audioStage(std::stop_token token) {
        nameThread("export.audio");
        const ExportAudioMix mix(job.sourcePath, job.audio, job.composition.timeMap, job.composition.duration());
        const auto sink = [&](std::span<const float> samples, std::int64_t firstFrame) {
            const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                                   static_cast<qsizetype>(samples.size_bytes()));
            const std::chrono::nanoseconds at(firstFrame * 1'000'000'000LL / ExportAudioMix::kRate);
            return writer->waitUntilReady(*audioInput, token) && writer->appendAudioSamples(*audioInput, bytes, at);
        };
        if (auto ran = mix.run(sink, token); !ran) {
            failWith(ran.error());
            return;
        }
        if (mix.skippedPackets() > 0)
            AppLogger::log(prefix() + QStringLiteral("%1 damaged audio packets of the source were left silent (%2)")
                                          .arg(mix.skippedPackets())
                                          .arg(job.label),
                           LogLevel::warning);
        writer->markAsFinished(*audioInput);
    }

    // The session's own thread: runs the stages, then finishes and places the movie.
    VideoExportResult runStages() {
        nameThread("export.session");
        const std::int64_t frameBytes =
            std::max<std::int64_t>(1, std::int64_t(4) * std::max(job.renderSize.width() * job.renderSize.height(), 1)) * 2;
        capacity = std::max<std::int64_t>(2, kFramesInFlightBytes / frameBytes);
        const int workers = std::max(1, usableCores() - 1);
        {
            std::vector<std::jthread> stages;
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
        if (cancelled.load() || stageFailure) {
            writer->cancelWriting();
            writer.reset();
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
        const media::MediaWriterStatus status = writer->status();
        const std::optional<Error> writeError = writer->error();
        writer.reset();
        if (status != media::MediaWriterStatus::completed) {
            (void)placement->discard();
            AppLogger::log(prefix() + QStringLiteral("Export failed (%1): ").arg(job.label) +
                               (writeError ? describeErrorChain(*writeError) : QStringLiteral("none")),
                           LogLevel::error);
            return result;
        }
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
        if (progress && frameCount > 0)
            progress(std::clamp(static_cast<double>(written.load()) / static_cast<double>(frameCount), 0.0, 1.0));
        if (isCancelled && !cancelled.load() && isCancelled()) {
            cancelled = true;
            stop.request_stop();
            changed.notify_all();
        }
    }

    // GUI thread.
    void finish(VideoExportResult result) {
        if (monitor) {
            monitor->stop();
            monitor->deleteLater();
            monitor = nullptr;
        }
        promise.addResult(std::move(result));
        promise.finish();
    }
};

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
    const QString label = job.label;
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

    media::VideoInputSettings video;
    video.codec = media::VideoCodec::h264;
    video.width = job.renderSize.width();
    video.height = job.renderSize.height();
    video.constantQuality = kConstantQuality;
    video.allowFrameReordering = true;
    video.expectedFrameRate = std::max(1, job.fps);
    video.encoderPreset = QString::fromLatin1(kPreset);
    video.encoderThreads = 0;
    video.maxKeyFrameInterval = 250;
    video.queueCapacity = 8;
    const QString noSession = prefix() + QStringLiteral("Failed to create AVAssetExportSession (%1)").arg(label);
    if (!checkedPixelSize(video.width, video.height) || !media::MediaWriter::checkVideoSettings(video))
        return failed(noSession);

    auto pipeline = std::make_shared<Pipeline>();
    pipeline->job = std::move(job);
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
    if (!pipeline->job.audio.empty()) {
        media::AudioInputSettings audio;
        audio.bitRate = 192000;
        auto audioInput = pipeline->writer->addAudioInput(audio);
        if (!audioInput)
            return failed(exportFailed + describeErrorChain(audioInput.error()));
        pipeline->audioInput = *audioInput;
    }
    if (auto started = pipeline->writer->startWriting(); !started)
        return failed(exportFailed + describeErrorChain(started.error()));
    pipeline->writer->startSession(std::chrono::nanoseconds(0));
    pipeline->writer->endSession(std::chrono::nanoseconds(
        std::llround(pipeline->job.composition.duration() * 1e9)));
    if (pipeline->job.frameSettings)
        pipeline->compositor.emplace(pipeline->job.frameSettings);

    pipeline->progress = std::move(progress);
    pipeline->isCancelled = std::move(isCancelled);
    pipeline->promise.start();
    QFuture<VideoExportResult> future = pipeline->promise.future();
    if (pipeline->progress || pipeline->isCancelled) {
        pipeline->monitor = new QTimer();
        pipeline->monitor->setInterval(kPollInterval);
        QObject::connect(pipeline->monitor, &QTimer::timeout, pipeline->monitor, [weak = std::weak_ptr<Pipeline>(pipeline)] {
            if (auto alive = weak.lock())
                alive->poll();
        });
        pipeline->monitor->start();
    }
    std::thread([pipeline] {
        VideoExportResult result = pipeline->runStages();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pipeline, result = std::move(result)]() mutable { pipeline->finish(std::move(result)); },
            Qt::QueuedConnection);
    }).detach();
    return future;
}

} // namespace vesk::VideoExportSession
