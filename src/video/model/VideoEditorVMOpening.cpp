// Opening a recording in the editor: the project file it restores, its transient asset
// folder, its webcam movie, the defaults it starts with; and what its release leaves
// behind.

#include "video/model/VideoEditorVM.h"

#include "documents/VeskVideoDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileRules.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"
#include "video/RegionLists.h"
#include "video/model/EditorBackgroundWork.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vesk {
namespace {

// `path` with its last extension replaced by `extension`.
QString withExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    // Cuts the last suffix alone: take.2.mov gives take.2. A name without a suffix, or one ending
    // in a dot, is kept whole.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString folder = info.path();
    // The root folder is blanked because the slash is added here; /clip.mov would otherwise start
    // with two.
    return (folder == QStringLiteral("/") ? QString() : folder) + u'/' + base + u'.' + extension;
}

bool fileExists(const QString& path) { return QFileInfo::exists(path); }

// Compares at 64 bits and narrows afterwards. Narrowing first could wrap a stored 4294967326 to 30
// and accept it.
std::optional<int> oneOfStored(std::optional<qint64> value, std::initializer_list<int> allowed) {
    if (value && std::find(allowed.begin(), allowed.end(), *value) != allowed.end())
        return static_cast<int>(*value);
    return std::nullopt;
}

// Moves the folder to the Trash when something is there; a failure is logged only when
// asked, from the GUI thread.
void trashFolderInBackground(const QString& path, bool logFailure) {
    videowork::runAtLowPriority([path, logFailure] {
        // exists() follows links and is false for a link whose target is gone, so the link itself
        // is tested too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return;
        QFile folder(path);
        if (folder.moveToTrash() || !logFailure)
            return;
        // The error is copied out here because the QFile is gone by the time the GUI thread logs
        // it.
        const Error error(QStringLiteral("QFileDevice"), int(folder.error()), folder.errorString());
        videowork::deliverToGuiThread([path, error] {
            AppLogger::log(QStringLiteral("[VideoEditor] Failed to remove the transient asset directory during teardown ") +
                               path + QStringLiteral(": ") + describeErrorChain(error),
                           LogLevel::warning);
        });
    });
}

} // namespace

QString VideoEditorVM::defaultProjectPath(const QString& moviePath) {
    return withExtension(moviePath, QStringLiteral("vesk-video"));
}

// Builds the model, starts the loads, then settles which project is restored and where autosave
// writes. The webcam movie and the defaults come after that, since both depend on what was
// restored, and the clean state is recorded last so that it includes them.
std::unique_ptr<VideoEditorVM> VideoEditorVM::open(const QString& sourcePath,
                                                   const std::optional<QString>& openedProject,
                                                   const std::optional<QString>& libraryProject, double duration,
                                                   VideoEditorServices services, QObject* parent) {
    // Checked in debug builds only, yet the next statement calls it, so callers have to supply a
    // player factory.
    Q_ASSERT(services.players);
    // The player and its own observers, set up by the constructor.
    auto model = std::make_unique<VideoEditorVM>(sourcePath, duration, std::nullopt, services.players(sourcePath),
                                                 services, parent);
    // Started, never awaited: each publishes when it is done.
    model->loadSourceTrackMetadata();
    model->loadCursorTelemetry();
    model->loadAudioWaveforms();

    // The project file.
    const QString defaultProject = defaultProjectPath(sourcePath);
    ProjectFiles files;
    bool targetUnreadable = false;
    if (libraryProject) {
        // Set whether or not the file exists or can be read: a library recording saves to its
        // library project in each case.
        files.autosaveTarget = *libraryProject;
        if (fileExists(*libraryProject)) {
            if (model->restoreProject(*libraryProject))
                files.loadedProject = *libraryProject;
            else
                targetUnreadable = true;
        }
    } else if (openedProject && fileExists(*openedProject)) {
        // On failure neither path is set, so the editor has no autosave target and the chosen file
        // is left as it is.
        if (model->restoreProject(*openedProject)) {
            files.autosaveTarget = *openedProject;
            files.loadedProject = *openedProject;
        } else {
            AppLogger::log(QStringLiteral(
                               "[VideoEditor] Open Project failed; autosave disabled to avoid overwriting the invalid file"),
                           LogLevel::error);
        }
    } else {
        // Also reached when a project was asked for but is not on disk. The default path becomes
        // the autosave target whether it was restored, unreadable or absent.
        if (fileExists(defaultProject)) {
            if (model->restoreProject(defaultProject))
                files.loadedProject = defaultProject;
            else
                targetUnreadable = true;
        }
        files.autosaveTarget = defaultProject;
    }

    // An editor with nothing restored, on a movie outside the library, keeps its images
    // in a folder of its own until it has a project.
    if (!files.loadedProject && !isInsideManagedLibrary(sourcePath))
        files.transientAssetName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    model->setProjectFiles(files);
    model->m_autosaveTargetUnreadable = targetUnreadable;

    // The webcam movie: the one the project names, else the one named after it.
    std::optional<VeskVideoDocument> document;
    // Read a second time because restoreProject() keeps the applied state and not the document,
    // which the webcam lookup needs. An unreadable file leaves the document empty.
    if (files.autosaveTarget && fileExists(*files.autosaveTarget)) {
        if (Result<VeskVideoDocument> read = VeskVideoDocument::load(*files.autosaveTarget))
            document = std::move(*read);
    }
    // The webcam name follows the project before the movie: a restored /a/cut.vesk-video gives
    // /a/cut.mp4 as the base, even if the source is named otherwise. With no project and no
    // target, the source itself is the base.
    const QString base = files.loadedProject    ? withExtension(*files.loadedProject, QStringLiteral("mp4"))
                         : files.autosaveTarget ? withExtension(*files.autosaveTarget, QStringLiteral("mp4"))
                                                : sourcePath;
    model->m_webcamPath = VeskVideoDocument::webcamVideoURL(base, document ? &*document : nullptr);
    // A layout restored from the project is kept; the default fills in just when there is a webcam
    // movie without one.
    if (model->m_webcamPath && !model->m_webcamLayout) {
        AutosaveSuspension suspension(*model);
        model->setWebcamLayout(WebcamLayout::defaultLayout());
    }
    {
        AutosaveSuspension suspension(*model);
        model->ensureDefaultSegmentsAndChapters();
    }
    // Has to follow the choice of m_webcamPath, without which it returns at once.
    model->setUpWebcamPlayer();
    // What opening produced counts as saved.
    model->m_cleanFingerprint = model->makeSnapshot();
    return model;
}

// The document is loaded in full before any of it is applied, so a false result leaves the edit
// state as it was and open() can carry on with the defaults.
bool VideoEditorVM::restoreProject(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    Result<VeskVideoDocument> document = VeskVideoDocument::load(path);
    if (!document) {
        AppLogger::log(QStringLiteral("[VideoEditor] Project load failed ") + name + QStringLiteral(": ") +
                           describeErrorChain(document.error()),
                       LogLevel::warning);
        return false;
    }
    {
        AutosaveSuspension suspension(*this);
        applyDocument(*document);
    }
    AppLogger::log(QStringLiteral("[VideoEditor] Project state restored from ") + name);
    return true;
}

// The stored counterpart of apply(). Unlike a snapshot, a file may not fit this movie, so speed,
// chapter, mute and webcam regions are normalized against m_duration, which has to be set
// beforehand. Trim regions, annotations and recording segments are passed on as stored.
void VideoEditorVM::applyDocument(const VeskVideoDocument& d) {
    setTrimRegions(d.trimRegions);
    setSpeedRegions(normalizedSpeedRegions(d.speedRegions, m_duration));
    setAnnotationRegions(d.annotationRegions);
    setRecordingSegments(d.recordingSegments);
    // Missing and empty differ: a document without a chapter list gets chapters derived from its
    // recording segments, while an empty list is normalized as it stands.
    setChapterSegments(d.chapterSegments ? normalizedChapterSegments(*d.chapterSegments, m_duration)
                                         : chapterSegmentsFromRecordingSegments(d.recordingSegments, m_duration));
    setShowChapterProgressBar(d.showChapterProgressBar);
    setSystemAudioTrackEnabled(d.systemAudioTrackEnabled); // re-applies the mutes
    setSystemAudioMuteRegions(normalizedDisabledRegions(d.systemAudioMuteRegions, m_duration));
    setMicTrackEnabled(d.micTrackEnabled);
    setMicMuteRegions(normalizedDisabledRegions(d.micMuteRegions, m_duration));
    setWebcamHiddenRegions(normalizedDisabledRegions(d.webcamHiddenRegions, m_duration));
    setShowBackground(d.showBackground);
    // The document reads a stored colour that is not four numbers as opaque black.
    const CodableColor& c = d.backgroundColorRGBA;
    setBackgroundColor(QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)));
    setBackgroundPadding(d.backgroundPadding);
    setBackgroundCornerRadius(d.backgroundCornerRadius);
    setShowShadow(d.showShadow);
    setShadowIntensity(d.shadowIntensity);
    setCanvasAspectRatio(d.canvasAspectRatio);
    setWallpaperGradient(GradientFillPayload::gradientOf(d.wallpaperGradient));
    setCropRect(d.cropRect);
    setCropAspectLocked(d.cropAspectLocked);
    setMotionBlurAmount(d.motionBlurAmount);
    // A stored rate or height outside these lists becomes no choice: 25 frames per second is
    // dropped, 24 is kept.
    setExportFps(oneOfStored(d.exportFps, {5, 10, 15, 24, 30, 60}));
    setExportResolutionHeight(oneOfStored(d.exportResolutionHeight, {720, 1080, 1440, 2160}));
    // May clear the layout; open() then supplies the default if a webcam movie is found.
    setWebcamLayout(d.webcamLayout);
    setShowCursorTrail(d.showCursorTrail);
    setCursorTrailWindowSec(d.cursorTrailWindowSec);
    setCursorTrailWidth(d.cursorTrailWidth);
    setCursorTrailColorRGBA(d.cursorTrailColorRGBA);
    setShowClickRipple(d.showClickRipple);
    setClickRippleDurationSec(d.clickRippleDurationSec);
    setClickRippleRadiusPx(d.clickRippleRadiusPx);
    setClickRippleColorRGBA(d.clickRippleColorRGBA);
}

// Moves a project file that open() could not read out of the way of the next save. With nothing to
// move it succeeds at once.
Result<void> VideoEditorVM::setUnreadableTargetAside() {
    if (!m_autosaveTargetUnreadable || !m_projectFiles.autosaveTarget)
        return {};
    // The user's project stays on disk, whatever it holds, before anything replaces it.
    const QString target = *m_projectFiles.autosaveTarget;
    Result<QString> kept = moveDamagedFileAside(target, QStringLiteral(".unreadable"));
    // The flag is still set on this path, so a later call tries the move again.
    if (!kept)
        return fail(kept.error());
    // Cleared once the move has succeeded, which keeps later calls from repeating the notice.
    m_autosaveTargetUnreadable = false;
    // An empty name is a success without a kept file, so there is nothing to report.
    if (!kept->isEmpty()) {
        AppLogger::log(QStringLiteral("[VideoEditor] The project file %1 could not be read; it is kept as %2")
                           .arg(QFileInfo(target).fileName(), QFileInfo(*kept).fileName()),
                       LogLevel::warning);
        // The recording opened without the edits that file held; the user hears of it
        // once, with where the old file is.
        UserNotices::shared().post({localized("A recording's edits could not be read"),
                                    localized("The project file of %1 could not be read, so the recording opened "
                                              "without its earlier edits. The old file was kept as %2.")
                                        .arg(QFileInfo(m_sourcePath).fileName(), *kept)});
    }
    return {};
}

// Returns before the folder is gone, as the move runs in the background. Without a transient
// folder it does nothing.
void VideoEditorVM::removeTransientAssets() {
    if (const auto folder = transientAssetDirectory(m_projectFiles.transientAssetName))
        trashFolderInBackground(*folder, true);
}

// Same move, but a failure is dropped on the worker, so nothing is sent back to the GUI thread.
void VideoEditorVM::trashTransientAssetsSilently() {
    if (const auto folder = transientAssetDirectory(m_projectFiles.transientAssetName))
        trashFolderInBackground(*folder, false);
}

} // namespace vesk
