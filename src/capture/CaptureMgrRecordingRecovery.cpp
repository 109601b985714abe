// Takes that a recorder left behind when the program ended while it recorded (killed,
// crashed, the power gone): its movie plays up to its last fragment but has no entry. At
// the next launch each is filed as a finished take is, with the cursor file rebuilt from
// what the recorder kept on the way and a project beside it, and the user is told once.
#include "capture/CaptureMgr.h"

#include "capture/CaptureLibrary.h"
#include "capture/RecordingEngine.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

void CaptureMgr::recoverUnlistedRecordings() {
    if (!m_library)
        return;
    QStringList movies = m_library->unlistedRecordings();
    if (movies.isEmpty())
        return;
    AppLogger::log(QStringLiteral("[CaptureMgr] Recovering %1 recordings the library did not list").arg(movies.size()), LogLevel::warning);
    recoverRecordings(std::move(movies), {});
}

// One movie after the other; `recovered` holds the names of those filed so far.
void CaptureMgr::recoverRecordings(QStringList movies, QStringList recovered) {
    if (movies.isEmpty()) {
        if (!recovered.isEmpty())
            UserNotices::shared().post({localized("A recording was recovered"),
                                        localized("Vesk ended while it was recording. What was recorded up to then is now in the "
                                                  "library: %1")
                                            .arg(recovered.join(QStringLiteral(", ")))});
        return;
    }
    const QString movie = movies.takeFirst();
    QPointer<RecordingEngine> engine = m_recordingEngine;
    // The cursor file is read and written on a worker: a long take's positions run to
    // megabytes.
    QtConcurrent::run([engine, movie] { return engine && engine->recoverCursorFile(movie); })
        .then(this, [this, movie, movies, recovered](bool) {
            m_library->recordingDuration(movie).then(this, [this, movie, movies, recovered](double duration) {
                m_library->recordingThumbnail(movie).then(
                    this, [this, movie, movies, recovered, duration](const std::optional<QImage>& firstFrame) mutable {
                        if (duration <= 0 && !firstFrame) {
                            // Nothing of it plays: it stays where it is, for the user to judge.
                            AppLogger::log(QStringLiteral("[CaptureMgr] A recording left without an entry cannot be read; left as it is: ") +
                                               QFileInfo(movie).fileName(),
                                           LogLevel::warning);
                            recoverRecordings(std::move(movies), std::move(recovered));
                            return;
                        }
                        const QFileInfo info(movie);
                        const QString webcam = info.dir().filePath(info.completeBaseName() + QStringLiteral(".webcam.mp4"));
                        CaptureLibrary::RecordingFacts facts;
                        facts.durationSec = duration;
                        facts.firstFrame = firstFrame;
                        if (QFileInfo(webcam).isFile())
                            facts.webcamPath = webcam;
                        facts.createdAt = info.lastModified();
                        // Its pauses were not kept: the project holds the take as one stretch.
                        RecordingSegment whole;
                        whole.endSec = duration;
                        writeRecordingSegmentSidecar(movie, facts.webcamPath, {whole}, duration, true);
                        m_library->addRecording(movie, facts);
                        AppLogger::log(QStringLiteral("[CaptureMgr] Recording recovered: ") + info.fileName() + QStringLiteral(" (") +
                                           QString::asprintf("%.1f", duration) + QStringLiteral("s)"),
                                       LogLevel::success);
                        recovered << info.fileName();
                        recoverRecordings(std::move(movies), std::move(recovered));
                    });
            });
        });
}

} // namespace vesk
