// Autosave: every change of the edit state re-arms a one-shot timer, and 1.5 s after the
// last change of a burst the whole state is written to the project file. A write that
// fails (a full disk) keeps the edits unwritten and is tried again at every later flush:
// the next change, the shell's retries and the release.

#include "video/model/VideoEditorVM.h"

#include "documents/VeskVideoDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

#include <QFileInfo>

namespace vesk {

void VideoEditorVM::scheduleAutosave() {
    if (m_autosaveSuppressed || !m_projectFiles.autosaveTarget || m_autosaveSuspensionDepth != 0)
        return;
    m_autosavePending = true;
    m_autosaveTimer->start(kAutosaveDelay);
}

void VideoEditorVM::cancelPendingAutosave() {
    m_autosaveTimer->stop();
    m_autosavePending = false;
    m_autosaveFailed = false;
}

bool VideoEditorVM::flushAutosave() {
    m_autosaveTimer->stop();
    if (!m_autosavePending && !m_autosaveFailed)
        return true;
    // Edits undone back to what is on disk need no write any more.
    if (!m_autosavePending && !hasUnsavedEdits()) {
        m_autosaveFailed = false;
        return true;
    }
    m_autosavePending = false;
    if (auto saved = saveProject(); !saved) {
        m_autosaveFailed = true;
        AppLogger::log(QStringLiteral("[VideoEditor] Autosave failed: ") + describeErrorChain(saved.error()),
                       LogLevel::warning);
        emit autosaveFailed(saved.error());
        return false;
    }
    // A suppressed save writes nothing, and what failed before is still to be written.
    return !m_autosaveFailed;
}

VeskVideoDocument VideoEditorVM::projectDocument() const {
    VeskVideoDocument document;
    document.sourceFileName = QFileInfo(m_sourcePath).fileName();
    if (m_webcamPath)
        document.webcamFileName = QFileInfo(*m_webcamPath).fileName();
    document.trimRegions = m_trimRegions;
    document.speedRegions = m_speedRegions;
    document.annotationRegions = m_annotationRegions;
    document.recordingSegments = m_recordingSegments;
    document.chapterSegments = m_chapterSegments; // present even when empty
    document.showChapterProgressBar = m_showChapterProgressBar;
    document.systemAudioTrackEnabled = m_systemAudioTrackEnabled;
    document.systemAudioMuteRegions = m_systemAudioMuteRegions;
    document.micTrackEnabled = m_micTrackEnabled;
    document.micMuteRegions = m_micMuteRegions;
    document.webcamHiddenRegions = m_webcamHiddenRegions;
    document.showBackground = m_showBackground;
    document.backgroundColorRGBA = backgroundColorComponents();
    document.backgroundPadding = m_backgroundPadding;
    document.backgroundCornerRadius = m_backgroundCornerRadius;
    document.showShadow = m_showShadow;
    document.shadowIntensity = m_shadowIntensity;
    document.canvasAspectRatio = m_canvasAspectRatio;
    document.wallpaperGradient = wallpaperGradientPayload();
    document.cropRect = m_cropRect;
    document.cropAspectLocked = m_cropAspectLocked;
    document.motionBlurAmount = m_motionBlurAmount;
    document.exportFps = m_exportFps;
    document.exportResolutionHeight = m_exportResolutionHeight;
    document.webcamLayout = m_webcamLayout;
    document.showCursorTrail = m_showCursorTrail;
    document.cursorTrailWindowSec = m_cursorTrailWindowSec;
    document.cursorTrailWidth = m_cursorTrailWidth;
    document.cursorTrailColorRGBA = m_cursorTrailColorRGBA;
    document.showClickRipple = m_showClickRipple;
    document.clickRippleDurationSec = m_clickRippleDurationSec;
    document.clickRippleRadiusPx = m_clickRippleRadiusPx;
    document.clickRippleColorRGBA = m_clickRippleColorRGBA;
    return document;
}

Result<void> VideoEditorVM::saveProject() {
    if (m_autosaveSuppressed || !m_projectFiles.autosaveTarget)
        return {};
    if (auto aside = setUnreadableTargetAside(); !aside)
        return aside;
    if (auto written = projectDocument().write(*m_projectFiles.autosaveTarget); !written)
        return written;
    m_autosaveFailed = false;
    pruneImageAnnotationAssets();
    m_cleanFingerprint = makeSnapshot();
    return {};
}

void VideoEditorVM::switchBackground(bool on) {
    if (on && !m_showBackground && m_backgroundPadding <= 0 && !m_canvasAspectRatio && !m_wallpaperGradient)
        setBackgroundPadding(32);
    setShowBackground(on);
}

} // namespace vesk
