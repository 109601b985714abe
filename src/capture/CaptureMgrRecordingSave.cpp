// The end of a take that is kept: the stop task, which waits for the engine's stop and
// closes the recording's windows, and the save that files the movie in the library and
// opens it. A movie the engine finished is always filed, whatever else fails.
#include "capture/CaptureMgr.h"

#include "capture/CaptureLibrary.h"
#include "capture/RecordingControls.h"
#include "capture/RecordingEngine.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "foundation/OutOfSpace.h"
#include "platform/dbus/FileManagerReveal.h"
#include "video/RegionLists.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {
namespace {

// The movie's path with its extension replaced: X.mp4 gives X.vesk-video.
QString videoProjectPath(const QString& moviePath) {
    const QFileInfo info(moviePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".vesk-video"));
}

// Anything at the path, a dangling link included.
bool somethingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What a stop that left no movie tells the user: a disk that filled is named as the
// cause, with the place of what was kept, since that is where the user has to look.
QString noOutputNotice(const QStringList& recovery, const std::optional<Error>& reason) {
    if (recovery.isEmpty())
        return localized("The recording could not be saved. Please try again.");
    if (reason && isOutOfSpace(*reason))
        return localized("The disk is full, so the recording stopped. What was recorded is kept at %1.")
                .arg(recovery.join(QStringLiteral(", ")));
    return localized("The recording could not be finalized. The original files have been kept for recovery.");
}

} // namespace

bool CaptureMgr::isWriterFailure(const Error& error) const {
    return m_recordingEngine && m_recordingEngine->isWriterFailure(error);
}

void CaptureMgr::revealFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    if (!m_reveal)
        m_reveal = std::make_unique<FileManagerReveal>(m_bus);
    m_reveal->showItems(paths);
}

void CaptureMgr::finalizeStoppedRecording(const QUuid& superseded, std::optional<Error> reason) {
    RecordingEngine* engine = m_recordingEngine;
    if (!engine) {
        releaseStopOwnership(superseded);
        return;
    }
    engine->stop().then(this, [this, superseded, reason](const RecordingStopResult& result) {
        AppLogger::log(QStringLiteral("[CaptureMgr] _stopRecord: stop() returned ")
                               + (result.mainURL ? QFileInfo(*result.mainURL).fileName() : QStringLiteral("nil")),
                       LogLevel::info);
        if (m_recordingControls) {
            m_recordingControls->hide();
            m_recordingControls->dismiss();
        }
        QStringList recovery;
        for (const QString& path : result.recoveryURLs)
            recovery << path;
        if (!result.mainURL) {
            AppLogger::log(QStringLiteral("[CaptureMgr] Recording stop failed or produced no output"), LogLevel::error);
            if (m_host) {
                m_host->endCapture(CaptureCancellationWindowRestore::foreground);
                m_host->showMainWindow();
                m_host->showRecordingNotice(noOutputNotice(recovery, reason));
            }
            revealFiles(recovery);
            releaseStopOwnership(superseded);
            return;
        }
        saveFinishedRecording(*result.mainURL, result.webcamURL, result.recordingSegments, [this, superseded, reason, recovery] {
            if (reason)
                showRecordingInterruptionNotice(*reason);
            revealFiles(recovery);
            releaseStopOwnership(superseded);
        });
    });
}

void CaptureMgr::saveFinishedRecording(const QString& mainPath, const std::optional<QString>& webcamPath,
                                       const std::vector<RecordingSegment>& segments, std::function<void()> done) {
    if (m_host) {
        // Before anything else the window lets go of what it shows; the host writes
        // waiting edits first and keeps an image that has no file behind it.
        m_host->clearForRecording();
        m_host->endCapture(CaptureCancellationWindowRestore::foreground);
        m_host->showMainWindow();
    }
    if (!m_library) {
        // Without a library the movie stays where the engine wrote it; the user learns where.
        AppLogger::log(QStringLiteral("[CaptureMgr] No capture library; the recording stays at ") + mainPath, LogLevel::error);
        if (m_host)
            m_host->showRecordingNotice(localized("The recording was saved but could not be added to the library: ") + mainPath);
        done();
        return;
    }
    m_library->recordingDuration(mainPath).then(this, [this, mainPath, webcamPath, segments, done](double duration) {
        m_library->recordingThumbnail(mainPath).then(
                this, [this, mainPath, webcamPath, segments, done, duration](const std::optional<QImage>& firstFrame) {
                    writeRecordingSegmentSidecar(mainPath, webcamPath, segments, duration);
                    CaptureLibrary::RecordingFacts facts;
                    facts.durationSec = duration;
                    facts.firstFrame = firstFrame;
                    facts.webcamPath = webcamPath;
                    m_library->addRecording(mainPath, facts);
                    if (m_library->firstEntryId() && m_host)
                        m_host->openFirstEntry();
                    AppLogger::log(QStringLiteral("[CaptureMgr] Recording saved: ") + QFileInfo(mainPath).fileName()
                                           + QStringLiteral(" (") + QString::asprintf("%.1f", duration) + QStringLiteral("s)"),
                                   LogLevel::success);
                    done();
                });
    });
}

void CaptureMgr::writeRecordingSegmentSidecar(const QString& moviePath, const std::optional<QString>& webcamPath,
                                              const std::vector<RecordingSegment>& segments, double duration, bool always) {
    const std::vector<RecordingSegment> normalized = normalizedRecordingSegments(segments, duration);
    // A take that was never paused is one segment: nothing to mark in a project.
    if (normalized.size() < (always ? 1u : 2u))
        return;
    const QString path = videoProjectPath(moviePath);
    // A project the user already has is never overwritten.
    if (somethingAt(path))
        return;
    VeskVideoDocument document;
    document.sourceFileName = QFileInfo(moviePath).fileName();
    if (webcamPath)
        document.webcamFileName = QFileInfo(*webcamPath).fileName();
    document.recordingSegments = normalized;
    document.chapterSegments = chapterSegmentsFromRecordingSegments(normalized, duration);
    if (Result<void> written = document.write(path); !written) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Failed to write recording-segment sidecar: ") + describeErrorChain(written.error()),
                       LogLevel::warning);
        return;
    }
    AppLogger::log(QStringLiteral("[CaptureMgr] Recording-segment sidecar written: ") + QFileInfo(path).fileName(), LogLevel::info);
}

void CaptureMgr::showRecordingInterruptionNotice(const Error& reason) {
    if (!m_host)
        return;
    if (isWriterFailure(reason) && isOutOfSpace(reason))
        m_host->showRecordingNotice(localized("The recording stopped because the disk is full. Your recording up to that point has been saved."));
    else
        m_host->showRecordingNotice(
                isWriterFailure(reason)
                        ? localized("The recording stopped because of a disk or encoder error. Your recording up to that point has been saved.")
                        : localized("The capture source became unavailable. Your recording up to the interruption has been saved."));
}

} // namespace vesk
