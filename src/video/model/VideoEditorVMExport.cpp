// The video export as the editor starts it: the facts of the source, the composition and
// the frame settings taken from the edit, then the export session; and the copy of an
// edited video to the clipboard.

#include "video/model/VideoEditorVM.h"

#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "export/video/ChapterBarOverlay.h"
#include "export/video/ExportWorkFolders.h"
#include "export/video/VideoExportSession.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "foundation/AppLogger.h"
#include "media/AudioWaveformSampler.h"
#include "media/MediaProbe.h"
#include "video/VideoChapterDisplayStyle.h"
#include "video/RegionLists.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

QString prefix() { return QStringLiteral("[VideoEditor] "); }

using SourceFacts = VideoEditorVM::ExportSourceFacts;

// What the export needs to know of the source movie, read off the GUI thread.
std::optional<SourceFacts> readSourceFacts(const QString& path) {
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return std::nullopt;
    SourceFacts facts;
    facts.naturalSize = (*reader)->naturalSize();
    // A movie that reports no size is treated as 1280x720, so the canvas arithmetic has a usable
    // size to start from.
    if (facts.naturalSize.isEmpty())
        facts.naturalSize = QSize(1280, 720);
    facts.nominalFrameRate = (*reader)->nominalFrameRate();
    // An unknown length is passed on as 0, which exportCompositionInputs replaces with the
    // editor's own duration.
    facts.length = (*reader)->durationSeconds().value_or(0);
    facts.audioTracks = (*reader)->audioTracks();
    return facts;
}

// Runs `then` with the future's value on the GUI thread once it is finished, whatever
// becomes of whoever started it.
template <typename T, typename F>
void whenFinished(QFuture<T> future, F then) {
    // The watcher is parented to the application rather than to the editor, so `then` still runs
    // after the editor is destroyed. That is why the callbacks hold a QPointer to the model and
    // test it before use.
    auto* watcher = new QFutureWatcher<T>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, then = std::move(then)]() mutable {
        // The watcher is inside its own signal here, so it has to be released through the event
        // loop instead of being deleted directly.
        watcher->deleteLater();
        then(watcher->future());
    });
    // The future is set after the connection is made; the other way round, a future that is
    // already finished could signal before anyone listens.
    watcher->setFuture(future);
}

// Gives an early exit the same kind of result as a real export: a future that is already finished
// and holds one outcome.
QFuture<ExportOutcome> settled(ExportOutcome outcome) {
    QPromise<ExportOutcome> promise;
    promise.start();
    promise.addResult(outcome);
    promise.finish();
    return promise.future();
}

// Call this once per promise, and return straight after it. The promise is shared because QPromise
// can't be copied while the callbacks holding it can. If the last holder goes away without
// settling, the future ends cancelled and without a result, which outcomeOf reads as a failure.
void settle(const std::shared_ptr<QPromise<ExportOutcome>>& promise, ExportOutcome outcome) {
    promise->addResult(outcome);
    promise->finish();
}

// The webcam movie as the export needs it, read off the GUI thread: a movie with a
// picture, its length and size. The errors are the webcam's own texts.
struct WebcamFacts {
    // Stays 0 when the movie doesn't tell its length; runWebcamExport then uses the editor's
    // duration.
    double length = 0;
    QSize naturalSize;
};

// Runs on a worker thread, so it works from the path alone and touches no editor state. The checks
// go from cheap to costly: the tracks are probed, a picture track is required, the movie is
// opened, and its first frame is decoded. Each failure is turned into a RenderError, whose domain
// the caller uses to choose the log text.
Result<WebcamFacts> readWebcamFacts(const QString& path) {
    using WebcamMaskPreRenderer::RenderError;
    auto facts = media::probeTrackFacts(path);
    if (!facts)
        return fail(WebcamMaskPreRenderer::makeError(RenderError::cannotCreateReader, describeErrorChain(facts.error())));
    if (!facts->video)
        return fail(WebcamMaskPreRenderer::makeError(RenderError::missingVideoTrack));
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return fail(WebcamMaskPreRenderer::makeError(RenderError::cannotCreateReader, describeErrorChain(reader.error())));
    // A movie whose first picture cannot be decoded has nothing to show.
    if (auto first = (*reader)->frameAt(0); !first)
        return fail(WebcamMaskPreRenderer::makeError(RenderError::readerFailed, describeErrorChain(first.error())));
    return WebcamFacts{(*reader)->durationSeconds().value_or(0), (*reader)->naturalSize()};
}

// The watermark's lift above a chapter bar `barHeight` tall on a picture `renderHeight`
// tall: the bar and a small gap that grows with the picture.
double watermarkLift(double barHeight, double renderHeight) {
    // At a render height of 1080 the gap is 3.24, so a bar of 40 lifts the mark by 43.24. The gap
    // is held at 2 for a height of 480 and at 6 for 2160.
    return barHeight + std::clamp(0.003 * renderHeight, 2.0, 6.0);
}

// A future can finish without a result, for instance when it was cancelled, and asking it for one
// would then be invalid. The count is therefore checked first, and a missing result counts as a
// failure.
ExportOutcome outcomeOf(const QFuture<ExportOutcome>& future) {
    return future.isValid() && future.resultCount() > 0 ? future.result() : ExportOutcome::failure();
}

} // namespace

// Chooses the tracks to export and the role of each, which later decides the mute regions applied
// to it. The order of `tracks` matters: with separate tracks, the first is system audio and the
// second the microphone, and further ones are left out. An empty result means an export without
// sound.
std::vector<VideoEditorVM::ExportAudioSource>
VideoEditorVM::exportAudioSources(const std::vector<media::AudioTrackInfo>& tracks) const {
    std::vector<ExportAudioSource> sources;
    if (tracks.empty())
        return sources;
    if (m_hasSeparateAudioTracks && tracks.size() >= 2) {
        if (m_systemAudioTrackEnabled)
            sources.push_back({media::AudioTrackRole::system, tracks[0]});
        if (m_micTrackEnabled)
            sources.push_back({media::AudioTrackRole::microphone, tracks[1]});
        return sources;
    }
    // One track, or tracks not recorded separately, follow the microphone switch and role. A movie
    // flagged as separate but holding a single track ends up here too.
    if (m_micTrackEnabled)
        sources.push_back({media::AudioTrackRole::microphone, tracks[0]});
    return sources;
}

std::vector<VideoExportSpeedSlice> VideoEditorVM::speedSlices(double start, double end) const {
    // The `vesk::` qualifier is needed: without it the name would find this member instead of the
    // free function.
    return vesk::speedSlices(normalizedSpeedRegions(m_speedRegions, m_duration), start, end);
}

// Describes the edit as the composition builder takes it: the ranges left once the removed ones
// are taken out, plus the speed regions normalized against the same duration. makeExportJob
// changes the end limits of the result and uses it again for the webcam.
VideoExportCompositionInputs VideoEditorVM::exportCompositionInputs(double movieLength) const {
    VideoExportCompositionInputs inputs;
    for (const TimeSpan& kept : keptRanges(removedRanges(m_duration), m_duration))
        inputs.keptRanges.push_back({kept.start, kept.end});
    inputs.speedRegions = normalizedSpeedRegions(m_speedRegions, m_duration);
    // The length read from the file wins over the editor's duration, which steps in when the file
    // gave 0.
    inputs.movieLength = movieLength > 0 ? movieLength : m_duration;
    inputs.duration = m_duration;
    return inputs;
}

// Decides whether frames have to be redrawn when there is neither a webcam nor a watermark; if
// not, makeExportJob leaves the frame settings unset. Cursor effects count only when there is data
// to draw, so a trail switched on without any cursor points doesn't force rendering. An effect
// that must force it by itself needs a term here.
bool VideoEditorVM::exportNeedsRendering() const {
    const bool chapters = m_showChapterProgressBar && !activeChapters().empty();
    return !m_annotationRegions.empty() || m_showBackground || m_showShadow ||
           (m_showCursorTrail && !m_cursorPoints.empty()) || (m_showClickRipple && !m_cursorClicks.empty()) ||
           exportCanvasInputs(m_sourceVideoSize).geometryFlag() || isAllowedExportHeight(m_exportResolutionHeight) ||
           chapters;
}

// Returns nothing when the bar is switched off, so makeFrameSettings can take an empty list to
// mean that no bar is drawn.
std::vector<VideoChapterExportSegment> VideoEditorVM::chapterExportSegments() const {
    std::vector<VideoChapterExportSegment> segments;
    if (!m_showChapterProgressBar)
        return segments;
    for (const ChapterSegment& chapter : activeChapters())
        segments.push_back({chapter.id, chapter.startSec, chapter.endSec, chapterTitle(chapter), chapterColor(chapter)});
    return segments;
}

// Copies what the frame renderer needs out of the editor, so the export holds its own values while
// the user goes on editing. The order matters near the end: the canvas has to be known before the
// webcam rectangle is placed, and the canvas and chapters before the watermark is lifted. A null
// `webcam` means no overlay.
SharedFrameSettings VideoEditorVM::makeFrameSettings(QSizeF sourceSize, bool watermark, const WebcamLayout* webcam) const {
    auto s = std::make_shared<VideoFrameSettings>();
    const ExportCanvasInputs inputs = exportCanvasInputs(sourceSize);
    // A height outside the allowed set is dropped here, so exportCanvas and outputHeightSet both
    // see it as not chosen.
    const std::optional<int> height =
        isAllowedExportHeight(m_exportResolutionHeight) ? m_exportResolutionHeight : std::nullopt;
    s->cropRect = m_cropRect;
    s->annotationRegions = m_annotationRegions;
    if (!m_annotationRegions.empty())
        s->annotationImages = renderAnnotationImages(m_annotationRegions, annotationAssetDirectory());
    auto samples = [](const std::vector<CursorPoint>& points) {
        std::vector<CursorSample> out;
        out.reserve(points.size());
        for (const CursorPoint& p : points)
            out.push_back({p.timeMs, p.x, p.y});
        return out;
    };
    // The switch is stored as off when there are no points, in step with exportNeedsRendering; the
    // clicks below follow the same rule.
    s->cursorTrailOn = m_showCursorTrail && !m_cursorPoints.empty();
    if (s->cursorTrailOn)
        s->cursorPoints = samples(m_cursorPoints);
    s->cursorTrailWindowSec = m_cursorTrailWindowSec;
    s->cursorTrailWidth = m_cursorTrailWidth;
    s->cursorTrailColorRGBA = m_cursorTrailColorRGBA;
    s->clickRipplesOn = m_showClickRipple && !m_cursorClicks.empty();
    if (s->clickRipplesOn)
        s->cursorClicks = samples(m_cursorClicks);
    s->clickRippleDurationSec = m_clickRippleDurationSec;
    s->clickRippleRadiusPx = m_clickRippleRadiusPx;
    s->clickRippleColorRGBA = m_clickRippleColorRGBA;
    s->motionBlurAmount = m_motionBlurAmount;
    s->geometryFlag = inputs.geometryFlag();
    s->canvas = exportCanvas(inputs, height);
    s->backgroundColor = m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::black);
    s->gradient = m_wallpaperGradient;
    s->showBackground = m_showBackground;
    s->backgroundCornerRadius = m_backgroundCornerRadius;
    s->showShadow = m_showShadow;
    s->duration = m_duration;
    s->accentColor = QGuiApplication::palette().color(QPalette::Highlight);
    s->outputHeightSet = height.has_value();
    s->chapters = chapterExportSegments();
    s->chapterStyle = VideoChapterDisplayStyles::current();
    const QSize render = s->canvas.renderSize;
    if (webcam) {
        // Where the finished frame has the webcam: the overlay's y-up rectangle of the
        // render size, in the frame's y-down pixels.
        const QRectF box = webcamOverlayRect(*webcam, render.width(), render.height());
        WebcamOverlay overlay;
        // The flip measures from the top: with a render height of 1080, a box at y 40 and 200 tall
        // starts at 1080 - 40 - 200 = 840. The casts drop fractions.
        overlay.rect = QRect(static_cast<int>(box.x()), static_cast<int>(render.height() - box.y() - box.height()),
                             static_cast<int>(box.width()), static_cast<int>(box.height()));
        overlay.shape = webcam->maskShape;
        // A plain rectangle fills its whole box and gets no mask. Other shapes are drawn at the
        // overlay's truncated size, so the mask matches the rectangle pixel for pixel.
        if (overlay.shape != WebcamMaskShape::rect)
            overlay.maskAlpha = WebcamMaskPreRenderer::maskAlpha(
                WebcamMaskPreRenderer::makeMaskImage(overlay.shape, QSizeF(overlay.rect.size()), 12));
        s->webcam = std::move(overlay);
    }
    if (watermark) {
        // Made once per export, above the chapter bar when one is burned in: the bar as
        // the frame draws it, along the picture's bottom edge on the canvas and scaled
        // with it to the render size. (A bar of the canvas's or render's own height would
        // leave the mark on the bar when the picture is padded or scaled up.)
        double lift = 0;
        const double canvasHeight = s->canvas.height;
        // The height test also guards the division below. Without chapters the lift stays 0.
        if (!s->chapters.empty() && canvasHeight > 0 && render.height() > 0) {
            const QRect bar = chapterBarRect(s->chapterStyle, QRectF(s->canvas.contentOffset, s->canvas.contentSize));
            // Scales the distance from the bar's top to the canvas's bottom. For a canvas height
            // of 1200, a bar top of 1150 and a render height of 600, that is 50 * 600 / 1200 = 25,
            // and with the smallest gap of 2 the lift is 27.
            lift = watermarkLift((canvasHeight - bar.top()) * render.height() / canvasHeight, render.height());
        }
        const MediaWatermark::Tile tile = MediaWatermark::videoOverlay(render, lift);
        s->watermark = tile.image;
        s->watermarkRect = tile.rect;
    }
    return s;
}

// Entry point of an export. It returns a future at once, waits for the cursor data if needed, then
// passes the work to runWebcamExport or runExport and forwards the outcome. The failure message is
// cleared first, so one left from an earlier export isn't mistaken for this one's.
QFuture<ExportOutcome> VideoEditorVM::exportVideo(const QString& destination, std::function<void(double)> progress,
                                                  std::function<bool()> isCancelled) {
    // Decided once at the start, so a pause that runs out during the export doesn't change the
    // result halfway.
    const bool watermark = WatermarkPause::remainingSeconds() <= 0;
    m_lastExportFailureMessage.reset();
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    QFuture<ExportOutcome> future = promise->future();
    // This may run much later, after the telemetry wait, so it holds the model weakly and settles
    // the promise as failed if the editor has gone. The webcam choice is read when it runs, not
    // when the export was requested.
    auto proceed = [model = QPointer<VideoEditorVM>(this), destination, progress, isCancelled, watermark, promise] {
        if (!model)
            return settle(promise, ExportOutcome::failure());
        QFuture<ExportOutcome> pass =
            model->m_webcamPath && model->m_webcamLayout && model->m_webcamLayout->visible
                ? model->runWebcamExport(*model->m_webcamLayout, destination, progress, isCancelled, watermark)
                : model->runExport(destination, progress, isCancelled, watermark);
        whenFinished(pass,
                     [promise](QFuture<ExportOutcome> done) { settle(promise, outcomeOf(done)); });
    };
    // With a cursor effect on, the export waits for the telemetry through a callback, which keeps
    // the GUI thread free. With both effects off there is nothing to wait for, and the export
    // starts at once.
    if ((m_showCursorTrail || m_showClickRipple) && !m_telemetryFuture.isFinished())
        whenFinished(m_telemetryFuture, [proceed](QFuture<void>) { proceed(); });
    else
        proceed();
    return future;
}

// Wraps runExport for an edit with a visible webcam: it makes the work folder, checks the webcam
// movie on a worker thread, then runs the normal export with the webcam attached. The layout is
// copied into the callback, so later changes to it don't reach this export.
QFuture<ExportOutcome> VideoEditorVM::runWebcamExport(const WebcamLayout& layout, const QString& destination,
                                                      std::function<void(double)> progress,
                                                      std::function<bool()> isCancelled, bool watermark) {
    // The webcam's own errors say what went wrong in their text (their payloads are error
    // chains, which name no file); anything else is logged as its chain.
    const auto compositionFailed = [](const Error& error) {
        const bool webcam = error.domain == QLatin1String(WebcamMaskPreRenderer::kErrorDomain);
        AppLogger::log(prefix() + QStringLiteral("Webcam export composition failed: ") +
                           (webcam ? error.description : describeErrorChain(error)),
                       LogLevel::error);
    };
    // The export's working folder lives exactly as long as the export.
    auto folder = ExportWorkFolders::makeVideoExportWorkFolder();
    if (!folder) {
        compositionFailed(folder.error());
        return settled(ExportOutcome::failure());
    }
    const QString workFolder = *folder;
    // The way out for returns made before the asynchronous part; `finish` below is its counterpart
    // afterwards. Both remove the folder before the outcome is visible to the caller, and a new
    // exit has to go through one of them.
    const auto ended = [workFolder](ExportOutcome outcome) {
        ExportWorkFolders::removeItemIfPresent(workFolder);
        return settled(outcome);
    };
    if (isCancelled && isCancelled())
        return ended(ExportOutcome::cancellation());

    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    QFuture<ExportOutcome> future = promise->future();
    const auto finish = [promise, workFolder](ExportOutcome outcome) {
        ExportWorkFolders::removeItemIfPresent(workFolder);
        settle(promise, outcome);
    };
    const QString path = m_webcamPath.value_or(QString());
    whenFinished(QtConcurrent::run(&readWebcamFacts, path), [model = QPointer<VideoEditorVM>(this), layout, destination,
                                                             progress, isCancelled, watermark, path, finish,
                                                             compositionFailed](QFuture<Result<WebcamFacts>> read) {
        // Even with the editor gone, the exit goes through `finish`, so that the folder is removed
        // and the caller gets an answer.
        if (!model)
            return finish(ExportOutcome::failure());
        const Result<WebcamFacts> facts =
            read.resultCount() > 0 ? read.result()
                                   : Result<WebcamFacts>(fail(WebcamMaskPreRenderer::makeError(
                                         WebcamMaskPreRenderer::RenderError::readerFailed)));
        if (!facts) {
            compositionFailed(facts.error());
            return finish(ExportOutcome::failure());
        }
        // Opening and checking the webcam movie stands for the share its own render had.
        if (progress)
            progress(0.2);
        if (isCancelled && isCancelled())
            return finish(ExportOutcome::cancellation());
        WebcamExportSource webcam{path, layout, facts->length > 0 ? facts->length : model->m_duration, facts->naturalSize};
        // 1.0 is reported only once the movie is in place, not when its last frame is written.
        auto mapped = [progress](double p) {
            // The inner export fills the range after the 0.2 already reported: 0.5 becomes 0.6,
            // and 1.0 is held at 0.999.
            if (progress)
                progress(std::min(0.2 + 0.8 * std::clamp(p, 0.0, 1.0), 0.999));
        };
        whenFinished(model->runExport(destination, mapped, isCancelled, watermark, std::move(webcam)),
                     [progress, finish](QFuture<ExportOutcome> done) {
                         const ExportOutcome outcome = outcomeOf(done);
                         if (outcome.completed && progress)
                             progress(1.0);
                         finish(outcome);
                     });
    });
    return future;
}

// Gathers everything the session needs into one job, or returns the error with a flag telling
// whether the webcam's timeline caused it. It reads the editor's current state, so it has to run
// on the GUI thread. The source's composition is built first, since without it there is nothing to
// attach a webcam or audio to.
std::expected<VideoExportJob, VideoEditorVM::ExportJobFailure>
VideoEditorVM::makeExportJob(const ExportSourceFacts& facts, const QString& destination, bool watermark,
                             const std::optional<WebcamExportSource>& webcam) const {
    const std::vector<ExportAudioSource> sources =
        exportAudioSources(media::AudioWaveformSampler::orderedAudioTracks(facts.audioTracks));

    VideoExportCompositionInputs inputs = exportCompositionInputs(facts.length);
    auto composition = buildComposition(inputs);
    if (!composition)
        return std::unexpected(ExportJobFailure{composition.error(), false});

    VideoExportJob job;
    job.sourcePath = m_sourcePath;
    job.destination = destination;
    job.fps = exportFrameRate(facts.nominalFrameRate);
    const QSizeF sourceSize(facts.naturalSize.isEmpty() ? QSize(1280, 720) : facts.naturalSize);
    if (webcam) {
        job.label = QStringLiteral("webcam composition");
        job.frameSettings = makeFrameSettings(sourceSize, watermark, &webcam->layout);
        job.renderSize = job.frameSettings->canvas.renderSize;
        // The webcam's own timeline: the same edit, ending where its movie ends.
        inputs.movieLength = webcam->length;
        // `inputs` is reused from the source's timeline, so kept ranges and speeds are the same
        // and just the end differs.
        inputs.sourceEndLimit = webcam->length;
        auto timeline = buildComposition(inputs);
        if (!timeline)
            return std::unexpected(ExportJobFailure{timeline.error(), true});
        VideoExportWebcam cam;
        cam.path = webcam->path;
        cam.end = webcam->length;
        // The hidden regions are in source time and need the webcam timeline's own map. This has
        // to happen before the timeline is moved from on the next line.
        cam.hiddenRanges = mapSourceRangesToComposition(m_webcamHiddenRegions, timeline->timeMap, m_duration);
        cam.composition = std::move(*timeline);
        // The overlay is present because makeFrameSettings was given a layout above; its size is
        // used to work out the decoding width.
        cam.decodeWidth = WebcamMaskPreRenderer::decodeWidth(webcam->naturalSize, job.frameSettings->webcam->rect.size());
        job.webcam = std::move(cam);
    } else if (exportNeedsRendering() || watermark) {
        job.frameSettings = makeFrameSettings(sourceSize, watermark);
        job.renderSize = job.frameSettings->canvas.renderSize;
    } else {
        // Nothing is drawn on the frames here, so the job gets a render size but no frame
        // settings.
        const QSizeF even = exportRenderSize(std::nullopt, sourceSize);
        job.renderSize = QSize(static_cast<int>(even.width()), static_cast<int>(even.height()));
    }
    for (const ExportAudioSource& audio : sources) {
        // Mute regions are also in source time and are mapped through the source composition,
        // which is why it is moved into the job after this loop.
        const auto& mutes = audio.role == media::AudioTrackRole::system ? m_systemAudioMuteRegions : m_micMuteRegions;
        job.audio.push_back({audio.track.streamIndex, mapSourceRangesToComposition(mutes, composition->timeMap, m_duration)});
    }
    job.composition = std::move(*composition);
    // The files the edit itself depends on: source, webcam and project files. Those that aren't
    // set go in as empty strings.
    job.protectedPaths = {m_sourcePath, m_webcamPath.value_or(QString()), m_projectFiles.autosaveTarget.value_or(QString()),
                          m_projectFiles.loadedProject.value_or(QString()), defaultProjectPath(m_sourcePath)};
    return job;
}

// The part shared by both kinds of export. The source is read on a worker thread, the job is built
// back on the GUI thread, and the session then runs with its own future. Edits made while the
// source was being read are therefore still picked up by makeExportJob. Each branch settles the
// promise exactly once.
QFuture<ExportOutcome> VideoEditorVM::runExport(const QString& destination, std::function<void(double)> progress,
                                                std::function<bool()> isCancelled, bool watermark,
                                                std::optional<WebcamExportSource> webcam) {
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    QFuture<ExportOutcome> future = promise->future();
    const QString source = m_sourcePath;
    whenFinished(QtConcurrent::run(&readSourceFacts, source), [model = QPointer<VideoEditorVM>(this), destination, progress,
                                                               isCancelled, watermark, webcam = std::move(webcam),
                                                               promise](QFuture<std::optional<SourceFacts>> read) {
        const std::optional<SourceFacts> facts = read.resultCount() > 0 ? read.result() : std::nullopt;
        if (!model)
            return settle(promise, ExportOutcome::failure());
        // Valid just for the length of this callback. The session's callback further down goes
        // back to the weak pointer, as the editor may be closed by then.
        VideoEditorVM& editor = *model;
        if (!facts) {
            AppLogger::log(prefix() + QStringLiteral("Failed to load the video track"), LogLevel::error);
            return settle(promise, ExportOutcome::failure());
        }
        auto job = editor.makeExportJob(*facts, destination, watermark, webcam);
        if (!job) {
            const Error& error = job.error().error;
            if (job.error().webcamTimeline) {
                AppLogger::log(prefix() + QStringLiteral("Failed to create the final webcam timeline: ") +
                                   describeErrorChain(error),
                               LogLevel::error);
            } else {
                // Trimming everything away is something the user can put right, so it gets a
                // message to show; the other errors in this branch are just logged.
                if (VideoExportError::is(error, VideoExportError::allContentTrimmed))
                    editor.m_lastExportFailureMessage =
                        QCoreApplication::translate("VideoExport", "All content has been trimmed.");
                AppLogger::log(prefix() + describeErrorChain(error), LogLevel::error);
            }
            return settle(promise, ExportOutcome::failure());
        }
        whenFinished(VideoExportSession::run(std::move(*job), progress, isCancelled),
                     [model, promise](QFuture<VideoExportResult> done) {
                         const VideoExportResult result =
                             done.resultCount() > 0 ? done.result() : VideoExportResult{};
                         // The message needs a living editor to hold it, but the outcome is passed
                         // on either way.
                         if (model && result.userMessage)
                             model->m_lastExportFailureMessage = result.userMessage;
                         settle(promise, result.outcome);
                     });
    });
    return future;
}

// Exports to a work folder through exportVideo, then hands the file to the clipboard service.
// Success is reported only after the service has accepted the file, so a finished export can still
// end as a failed copy.
QFuture<ExportOutcome> VideoEditorVM::copyEditedVideo(std::function<void(double)> progress,
                                                      std::function<bool()> isCancelled) {
    if (isCancelled && isCancelled())
        return settled(ExportOutcome::cancellation());
    if (progress)
        progress(0);
    auto folder = ExportWorkFolders::makeVideoCopyWorkFolder();
    if (!folder) {
        AppLogger::log(prefix() + QStringLiteral("Failed to copy the edited video: ") + describeErrorChain(folder.error()),
                       LogLevel::error);
        return settled(ExportOutcome::failure());
    }
    // completeBaseName drops just the last suffix: `clip.v2.mov` gives `clip.v2-edited.mp4`.
    const QString file = *folder + QLatin1Char('/') + QFileInfo(m_sourcePath).completeBaseName() +
                         QStringLiteral("-edited.mp4");
    auto scaled = [progress](double p) {
        // Keeps the export within 0 to 0.98, so 0.5 shows as 0.49. The rest is left for the steps
        // after it: 0.99 once the file is written and 1.0 once it is copied.
        if (progress)
            progress(std::max(0.0, std::min(p * 0.98, 0.98)));
    };
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    QFuture<ExportOutcome> future = promise->future();
    whenFinished(exportVideo(file, scaled, isCancelled), [model = QPointer<VideoEditorVM>(this), file, progress, isCancelled,
                                                          promise](QFuture<ExportOutcome> done) {
        const ExportOutcome exported = outcomeOf(done);
        if (!exported.completed)
            return settle(promise, ExportOutcome{false, exported.cancelled});
        // Cancelling may come after the export has finished; this is the last check before the
        // clipboard is changed.
        if (isCancelled && isCancelled())
            return settle(promise, ExportOutcome::cancellation());
        if (progress)
            progress(0.99);
        // The service is optional and the editor may be gone; both cases give an empty function
        // and take the same exit.
        const auto copy = model ? model->m_services.copyFileToClipboard : nullptr;
        if (!copy) {
            AppLogger::log(prefix() + QStringLiteral("Failed to copy the edited video: no clipboard is available"),
                           LogLevel::warning);
            return settle(promise, ExportOutcome::failure());
        }
        if (!copy(file, QStringLiteral("edited video")))
            return settle(promise, ExportOutcome::failure());
        if (progress)
            progress(1.0);
        settle(promise, ExportOutcome::success());
    });
    return future;
}

} // namespace vesk
