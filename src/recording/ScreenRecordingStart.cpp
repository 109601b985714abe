// The start of a recording: what to record and its size, the movie's name, the writer
// with its inputs, the sources, and then the clocks.
#include "foundation/AppLogger.h"
#include "recording/ActiveRecording.h"
#include "recording/CameraFrameRouter.h"
#include "recording/FrameBudget.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/RecordingLogLines.h"
#include "recording/RecordingScreens.h"
#include "recording/RecordingTimekeeper.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/StageThread.h"
#include "recording/values/RecordingBitRate.h"
#include "recording/values/RecordingError.h"
#include "media/AudioTrackRole.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <future>
#include <set>

namespace vesk {

struct ScreenRecordingSvc::StartPlan {
    std::unique_ptr<ActiveRecording> recording = std::make_unique<ActiveRecording>();
    std::uint32_t displayId = 0;
    RecordingGeometry::StreamGeometry geometry;
    QRect grabArea;
    std::set<std::uint32_t> excluded;
    int excludedListed = 0;
    int excludedRequested = 0;
    // The camera the warm-up opened goes on running for this recording.
    bool reuseWarmupCamera = false;
};

namespace {

// Keyframes (where a player can start or a trim can cut) at least every 60 frames and
// every 2 s of movie, even at 5 fps or when a loaded machine grabs fewer frames than
// asked. What a killed recording loses is bounded by the fragment interval and the
// encoder's delay instead (RecordingFileFinalizer).
int keyFrameInterval(int fps) { return std::max(1, std::min(60, 2 * fps)); }
constexpr std::chrono::seconds kMaxKeyFrameDuration{2};

// Pixels a second above which H.264 takes the heavy road: 4K from 37 fps on, 5K from 22.
constexpr double kHeavyPixelRate = 300e6;

// The longest a sound server can take to hand over its first sound (its largest output
// latency is 2 s), with some room for a busy machine.
constexpr std::chrono::milliseconds kSystemAudioStartLimit{2500};

// The stream could not start: said in the log as the start's own line, then reported.
std::unexpected<Error> failCapture(const Error& error) {
    AppLogger::log(QStringLiteral("[Recording] startCapture failed: ") + describeErrorChain(error), LogLevel::error);
    return fail(error);
}

} // namespace

QFuture<Result<QString>> ScreenRecordingSvc::start(std::uint32_t displayID, std::optional<QRectF> areaRect,
                                                   std::optional<std::uint32_t> windowID,
                                                   const std::vector<std::uint32_t>& excludedWindowIDs) {
    if (m_state != RecordingState::idle)
        return QtFuture::makeReadyFuture<Result<QString>>(fail(RecordingError::alreadyRecording()));
    publishState(RecordingState::preparing);
    // A warm-up attempt still opening the camera is settled first, so the camera is
    // either the warm-up's to take over or not open at all.
    std::optional<QFuture<void>> warmup = std::exchange(m_webcamWarmupStartTask, std::nullopt);
    if (warmup && !warmup->isFinished()) {
        const std::vector<std::uint32_t> excluded = excludedWindowIDs;
        return warmup->then(this, [this, displayID, areaRect, windowID, excluded] {
                         return beginStart(displayID, areaRect, windowID, excluded);
                     }).unwrap();
    }
    return beginStart(displayID, areaRect, windowID, excludedWindowIDs);
}

QFuture<Result<QString>> ScreenRecordingSvc::beginStart(std::uint32_t displayID, std::optional<QRectF> areaRect,
                                                        std::optional<std::uint32_t> windowID,
                                                        const std::vector<std::uint32_t>& excludedWindowIDs) {
    // A warm-up preview stays on screen.
    if (!m_webcamWarmupActive)
        publishWebcamPreview(QImage());
    auto prepared = prepareStart(displayID, areaRect, windowID, excludedWindowIDs);
    if (!prepared) {
        stopWebcamWarmupSession();
        publishState(RecordingState::idle);
        return QtFuture::makeReadyFuture<Result<QString>>(fail(prepared.error()));
    }
    std::shared_ptr<StartPlan> plan(std::move(*prepared));
    if (m_webcamWarmupActive) {
        if (m_options.webcamEnabled) {
            // The recording owns the running session from here; its unwinding or stop
            // closes it.
            m_webcamWarmupActive = false;
            plan->reuseWarmupCamera = true;
            plan->recording->cameraRunning = true;
        } else {
            stopWebcamWarmupSession();
        }
    }
    return QtConcurrent::run(&m_workers,
                             [this, plan] {
                                 auto opened = openWriterAndSources(*plan);
                                 if (!opened)
                                     unwindLateFailure(*plan);
                                 return opened;
                             })
        .then(this, [this, plan](Result<void> opened) { return finishStart(*plan, std::move(opened)); });
}

// Steps on the GUI thread up to the movie's name; the state is preparing.
Result<std::unique_ptr<ScreenRecordingSvc::StartPlan>> ScreenRecordingSvc::prepareStart(
    std::uint32_t displayID, std::optional<QRectF> areaRect, std::optional<std::uint32_t> windowID,
    const std::vector<std::uint32_t>& excludedWindowIDs) {
    if (!m_env.screens || !m_env.makeFrameSource)
        return fail(ScreenSourceError::unsupported(QStringLiteral("Screen recording is not available in this session.")));
    auto displays = m_env.screens->displays();
    if (!displays)
        return fail(displays.error());
    std::vector<WindowInfo> windows;
    if (windowID || !excludedWindowIDs.empty()) {
        auto listed = m_env.screens->windows();
        if (!listed) {
            if (windowID)
                return fail(listed.error());
        } else {
            windows = std::move(*listed);
        }
    }
    const WindowInfo* window = nullptr;
    if (windowID) {
        const auto it = std::ranges::find(windows, *windowID, &WindowInfo::id);
        if (it == windows.end())
            return fail(RecordingError::windowNotFound());
        window = &*it;
    }
    if (displays->empty())
        return fail(RecordingError::displayNotFound());

    const RecordingScreens screens = RecordingScreens::snapshot(*displays);
    const DisplayScreen* display = screens.find(displayID);
    if (!display)
        display = &screens.displays().front();
    // Scale and screen of the display asked for, also when another is recorded.
    const double scale = screens.backingScale(displayID);
    const QRectF screen = screens.screenFrame(displayID);

    auto plan = std::make_unique<StartPlan>();
    plan->displayId = display->display.id;
    Result<RecordingGeometry::StreamGeometry> geometry;
    if (window)
        geometry = RecordingGeometry::forWindow(display->toLogical(window->frame), screens.mainScreenHeight(), screen, scale);
    else if (areaRect)
        geometry = RecordingGeometry::forArea(*areaRect, screen, scale);
    else
        geometry = RecordingGeometry::forDisplay(display->logicalFrame().size());
    if (!geometry)
        return fail(geometry.error());
    plan->geometry = *geometry;
    // An area or a window is grabbed at the movie's size from its rounded device-pixel
    // origin, so a fractional scale records native pixels without a resize; a whole
    // display is grabbed whole and scaled to its size in points.
    const QSize output(plan->geometry.width, plan->geometry.height);
    const QRect grab = plan->geometry.sourceRect
            ? QRect(RecordingScreens::devicePixels(*display, *plan->geometry.sourceRect).topLeft(), output)
                      .intersected(display->display.geometry)
            : display->display.geometry;
    plan->grabArea = fitGrabToOutput(grab, output);
    if (plan->grabArea.isEmpty())
        return fail(RecordingError::invalidConfig());
    AppLogger::log(RecordingLogLines::configuration(plan->geometry.width, plan->geometry.height, plan->geometry.sourceRect),
                   LogLevel::info);

    ActiveRecording& recording = *plan->recording;
    recording.options = m_options;
    recording.fps = effectiveFrameRate(m_options.fps);
    recording.generation = ++m_generation;
    recording.recordingAreaRect = areaRect ? *areaRect : plan->geometry.windowRect ? *plan->geometry.windowRect : screen;

    plan->excluded = std::set<std::uint32_t>(excludedWindowIDs.begin(), excludedWindowIDs.end());
    plan->excludedRequested = int(excludedWindowIDs.size());
    plan->excludedListed = int(std::ranges::count_if(windows, [&](const WindowInfo& w) { return plan->excluded.contains(w.id); }));

    if (!m_env.makeRecordingURL)
        return fail(ScreenSourceError::unsupported(QStringLiteral("no place to save recordings")));
    auto url = m_env.makeRecordingURL(QDateTime::currentDateTime());
    if (!url)
        return fail(url.error());
    recording.outputURL = *url;
    // Opened at once, so the file this recording reserved is known by its identity from
    // here on; a file that is not that one (a link, a file someone else wrote) is left
    // alone.
    auto file = ReservedMovieFile::open(recording.outputURL);
    if (!file)
        return fail(file.error());
    recording.file = std::move(*file);
    return plan;
}

// On the recording's worker: the writer, its inputs, the devices and the stream. A
// failure here undoes what it made (the reserved file included, when it is still ours).
Result<void> ScreenRecordingSvc::openWriterAndSources(StartPlan& plan) {
    ActiveRecording& recording = *plan.recording;
    RecordingOptions& options = recording.options;

    // The screen stream (its frame buffers made and touched) and the sound server's
    // connection open beside the encoder rather than after it: on a busy machine each
    // takes a good part of the start.
    auto openedSource = std::async(std::launch::async, m_env.makeFrameSource, plan.displayId, plan.grabArea);
    // The system audio starts flowing at once: a sound server hands over its first sound
    // only once its output has played what it had prepared before we asked (up to its
    // latency, seconds on an output a player keeps well ahead), and the sound of the
    // first frame's instant has to be there when the frame is. What it delivers is held
    // until the first frame opens the movie.
    m_intake->holdEarlyAudio();
    std::future<Result<std::unique_ptr<AudioCaptureSource>>> openedAudio;
    if (options.systemAudioEnabled && m_env.makeSystemAudioSource) {
        openedAudio = std::async(std::launch::async, [this]() -> Result<std::unique_ptr<AudioCaptureSource>> {
            auto audio = m_env.makeSystemAudioSource();
            if (!audio)
                return audio;
            auto started = (*audio)->start([this](CapturedAudio buffer) {
                m_audioStage->post([this, buffer = std::move(buffer)] { m_intake->routeSystemAudio(buffer); });
            });
            if (!started)
                return fail(started.error());
            return audio;
        });
    }
    const auto audioStarted = std::chrono::steady_clock::now();

    media::MediaWriterOptions writerOptions;
    writerOptions.fragmented = true;
    writerOptions.fragmentInterval = options.crashBound.fragmentInterval;
    auto writer = media::MediaWriter::createOnDescriptor(recording.file.takeDescriptor(), recording.outputURL, writerOptions);
    if (!writer) {
        recording.file.removeIfUnchanged();
        return fail(writer.error());
    }
    recording.writer = std::move(*writer);
    recording.inputs.writer = recording.writer.get();

    media::VideoInputSettings video;
    video.codec = options.videoCodec;
    video.width = plan.geometry.width;
    video.height = plan.geometry.height;
    video.averageBitRate = recordingBitRate(video.width, video.height, recording.fps, options.qualityPreset);
    video.maxKeyFrameInterval = keyFrameInterval(recording.fps);
    video.maxKeyFrameDuration = kMaxKeyFrameDuration;
    video.allowFrameReordering = false;
    video.maxEncoderDelay = options.crashBound.maxEncoderDelay;
    video.expectedFrameRate = recording.fps;
    video.encoderPreset = options.videoCodec == media::VideoCodec::hevc ? QStringLiteral("ultrafast") : QStringLiteral("veryfast");
    video.queueCapacity = recordingEncoderQueueCapacity(plan.grabArea.size());
    video.encoderThreads = 0;
    // A picture this big at this rate (4K at 60 fps) is more than the veryfast preset, or
    // encoder threads that share each frame in slices, can encode in real time: whole
    // frames on threads of their own within the crash bound, and the fastest preset.
    if (options.videoCodec == media::VideoCodec::h264 && double(video.width) * video.height * recording.fps > kHeavyPixelRate) {
        video.frameThreads = true;
        video.encoderPreset = QStringLiteral("ultrafast");
    }
    auto videoInput = recording.writer->addVideoInput(video);
    if (!videoInput) {
        AppLogger::log(QStringLiteral("[Recording] Video input: ") + videoInput.error().description, LogLevel::error);
        recording.writer.reset();
        recording.file.removeIfUnchanged();
        return fail(RecordingError::writerInputRejected(RecordingWriterInputKind::video));
    }
    recording.inputs.video = *videoInput;

    if (options.microphoneEnabled) {
        recording.microphoneRunning = startMicrophone();
        if (!recording.microphoneRunning) {
            options.microphoneEnabled = false;
            AppLogger::log(QStringLiteral("[Recording] Microphone startup failed; microphoneEnabled automatically disabled"),
                           LogLevel::warning);
        }
    }

    const auto addAudio = [&](bool microphone, RecordingWriterInputKind kind) -> Result<int> {
        media::AudioInputSettings audio;
        media::setAudioTrackRoleTitle(audio, microphone);
        // The buffers' times are counted from their samples; a difference beyond this is
        // a real gap or overlap, corrected at once.
        audio.timingTolerance = std::chrono::milliseconds(10);
        // The sound starts with the picture even when the server's first buffer comes late.
        audio.startsWithSession = true;
        auto input = recording.writer->addAudioInput(audio);
        if (!input) {
            AppLogger::log(QStringLiteral("[Recording] Audio input: ") + input.error().description, LogLevel::error);
            return fail(RecordingError::writerInputRejected(kind));
        }
        return *input;
    };
    if (options.systemAudioEnabled && options.microphoneEnabled) {
        recording.singleAudioMode = false;
        auto system = addAudio(false, RecordingWriterInputKind::systemAudio);
        if (!system)
            return fail(system.error());
        recording.inputs.systemAudio = *system;
        auto mic = addAudio(true, RecordingWriterInputKind::microphone);
        if (!mic)
            return fail(mic.error());
        recording.inputs.micAudio = *mic;
    } else if (options.systemAudioEnabled || options.microphoneEnabled) {
        recording.singleAudioMode = true;
        auto shared = addAudio(options.microphoneEnabled, RecordingWriterInputKind::audio);
        if (!shared)
            return fail(shared.error());
        recording.inputs.audio = *shared;
    }

    if (auto started = recording.writer->startWriting(); !started) {
        const Error& error = started.error();
        return fail(error.domain.isEmpty() ? RecordingError::writerStartFailed() : error);
    }

    // The stream: the frame clock over the display's pixels, and the system audio.
    auto source = openedSource.get();
    if (!source)
        return failCapture(source.error());
    const int generation = recording.generation;
    VideoStage::Callbacks callbacks;
    callbacks.wantsFrames = [this] { return m_intake->wantsScreenFrames(); };
    callbacks.onFrame = [this](SourceFrame frame) { m_intake->routeScreenFrame(std::move(frame)); };
    callbacks.onStreamFailure = [this, generation](const Error& error) {
        QMetaObject::invokeMethod(this, [this, generation, error] { handleStreamStop(generation, error); }, Qt::QueuedConnection);
    };
    recording.video = std::make_unique<VideoStage>(QStringLiteral("recording.video"), std::move(*source), recording.fps,
                                                   std::move(callbacks));
    if (options.systemAudioEnabled) {
        if (!m_env.makeSystemAudioSource)
            return failCapture(ScreenSourceError::unsupported(QStringLiteral("System audio cannot be recorded in this session.")));
        auto audio = openedAudio.get();
        if (!audio)
            return failCapture(audio.error());
        recording.systemAudio = std::move(*audio);
    }

    if (options.webcamEnabled && plan.reuseWarmupCamera) {
        AppLogger::log(QStringLiteral("[Recording] Camera session reused setup warmup"), LogLevel::info);
    } else if (options.webcamEnabled) {
        recording.cameraRunning = startCamera();
        if (!recording.cameraRunning) {
            options.webcamEnabled = false;
            AppLogger::log(QStringLiteral("[Recording] Camera startup failed; webcamEnabled automatically disabled"),
                           LogLevel::warning);
        }
    }
    // The picture starts once the sound does. A server that delivers nothing in time is
    // not waited for any longer: the recording then starts with the sound to come.
    if (recording.systemAudio &&
        !recording.systemAudio->waitUntilFlowing(kSystemAudioStartLimit - (std::chrono::steady_clock::now() - audioStarted)))
        AppLogger::log(QStringLiteral("[Recording] System audio delivered no sound within %1 ms of its start; recording without waiting for it")
                           .arg(std::chrono::duration_cast<std::chrono::milliseconds>(kSystemAudioStartLimit).count()),
                       LogLevel::warning);
    return {};
}

// On the recording's worker, after a failure once the writer has inputs: the devices
// stop, the writing is cancelled and the file (when still ours) goes.
void ScreenRecordingSvc::unwindLateFailure(StartPlan& plan) {
    ActiveRecording& recording = *plan.recording;
    if (recording.systemAudio)
        recording.systemAudio->stop();
    recording.systemAudio.reset();
    recording.video.reset();
    stopMicAndCameraSessions(recording);
    if (recording.writer)
        recording.writer->cancelWriting();
    recording.writer.reset();
    recording.inputs = {};
    recording.file.removeIfUnchanged();
    m_intake->closeWriter();
}

// Back on the GUI thread.
Result<QString> ScreenRecordingSvc::finishStart(StartPlan& start, Result<void> opened) {
    StartPlan* plan = &start;
    ActiveRecording& recording = *plan->recording;
    // A device that could not start stays switched off in the options.
    if (!recording.options.microphoneEnabled)
        m_options.microphoneEnabled = false;
    if (!recording.options.webcamEnabled)
        m_options.webcamEnabled = false;
    if (!opened) {
        publishWebcamPreview(QImage());
        publishState(RecordingState::idle);
        return fail(opened.error());
    }

    if (!plan->excluded.empty())
        AppLogger::log(QStringLiteral("[Recording] Excluding Vesk recording windows: %1/%2").arg(plan->excludedListed).arg(plan->excludedRequested),
                       LogLevel::info);
    if (m_ports.windowExclusion)
        m_ports.windowExclusion->install(plan->displayId, plan->excluded);

    m_intake->resetVideoQueueCounters();
    m_intake->withState([](CaptureState& s) {
        s.resetAudioDiagnostics();
        s.resetCapture();
    });
    if (recording.options.webcamEnabled && recording.options.webcamSeparateFile) {
        const QFileInfo movie(recording.outputURL);
        recording.webcamOutputURL = movie.path() + QLatin1Char('/') + movie.completeBaseName() + QStringLiteral(".webcam.mp4");
        m_cameraFrames->beginMovie(*recording.webcamOutputURL, recording.options.videoCodec, recording.options.crashBound);
    }
    SampleIntake::Settings settings;
    settings.fps = recording.fps;
    settings.hevc = recording.options.videoCodec == media::VideoCodec::hevc;
    settings.drawOverlays = recording.options.drawsCursorOverlays() ||
                            (recording.options.webcamEnabled && !recording.options.webcamSeparateFile);
    m_intake->configure(settings, m_ports.overlays);
    m_intake->attachWriter(recording.inputs);
    m_recording = std::move(plan->recording);
    m_intake->withState([](CaptureState& s) { s.isCapturing = true; });
    m_recording->video->startClock();

    const QString url = m_recording->outputURL;
    publishState(RecordingState::recording);
    m_timekeeper->start();
    m_elapsedSeconds = 0;
    emit elapsedSecondsChanged(0);
    m_durationTimer = m_env.timers->createTimer(this, [this] { onDurationTick(); });
    m_durationTimer->start(kDurationTick);
    if (m_ports.cursorTelemetry)
        m_ports.cursorTelemetry->start(url, m_recording->recordingAreaRect);
    AppLogger::log(RecordingLogLines::start(plan->geometry.width, plan->geometry.height, m_recording->fps,
                                            m_recording->options.systemAudioEnabled, m_recording->options.microphoneEnabled,
                                            codecName(m_recording->options.videoCodec), m_recording->options.qualityPreset),
                   LogLevel::info);
    return url;
}

} // namespace vesk
