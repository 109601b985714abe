// Trim Video: the dialog, then a packet-copy cut of the range into "<name>_trimmed.mp4"
// beside the movie, and the file manager showing what came of it. The movie itself is
// only read, and the library is not touched.
#include "capture/CaptureMgr.h"

#include "capture/TrimDialog.h"
#include "export/video/VideoTrimmer.h"
#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"
#include "platform/dbus/FileManagerReveal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vesk {

void CaptureMgr::finishTrim() {
    if (m_trimFinished)
        m_trimFinished();
}

void CaptureMgr::showTrimDialog(const QString& moviePath, double duration) {
    if (!m_trimPresenter && !m_trimDialog)
        m_trimDialog = std::make_unique<TrimDialog>();
    TrimDialogPresenter& presenter = m_trimPresenter ? *m_trimPresenter : *m_trimDialog;
    const std::optional<TrimDialogPresenter::Answer> answer = presenter.ask(duration);
    if (!answer) {
        revealFiles({moviePath});
        finishTrim();
        return;
    }
    // What does not read as a number is the field's natural end: the start of the movie,
    // or its end.
    double start = TrimRange::parseSeconds(answer->start).value_or(0.0);
    if (start < 0)
        start = 0;
    double end = TrimRange::parseSeconds(answer->end).value_or(duration);
    end = std::min(end, duration);
    if (!(end > start)) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Invalid trim range: start=") + TrimRange::shortest(start)
                               + QStringLiteral(" end=") + TrimRange::shortest(end),
                       LogLevel::warning);
        revealFiles({moviePath});
        finishTrim();
        return;
    }
    const QString target = TrimRange::targetPath(moviePath);
    const QString temporary = makeExportTempURL(target);
    VideoTrimmer::trim(moviePath, media::MediaTime::fromSeconds(start), media::MediaTime::fromSeconds(end), temporary)
            .then(this, [this, moviePath, target, temporary](bool written) {
                const QByteArray temporaryName = QFile::encodeName(temporary);
                if (!written) {
                    ::unlink(temporaryName.constData());
                    AppLogger::log(QStringLiteral("[CaptureMgr] Video trim failed"), LogLevel::error);
                    revealFiles({moviePath});
                    finishTrim();
                    return;
                }
                // rename() puts the cut in place in one step, replacing an earlier cut
                // (or a link of that name, never what it points to).
                if (std::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0) {
                    const int error = errno;
                    AppLogger::log(QStringLiteral("[CaptureMgr] Failed to replace the trimmed video: ")
                                           + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral("; using the temporary file"),
                                   LogLevel::error);
                    revealFiles({temporary});
                    finishTrim();
                    return;
                }
                AppLogger::log(QStringLiteral("[CaptureMgr] Video trim completed: ") + QFileInfo(target).fileName(),
                               LogLevel::success);
                revealFiles({target});
                finishTrim();
            });
}

} // namespace vesk
