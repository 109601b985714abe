// The commands on the movie file of the recording on screen: its export as an animated
// GIF and its trim. Both take the movie itself, not the editor's rendering of it.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/Localization.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace vesk {

void MainWindowVM::notAvailableYet(const char* command) {
    AppLogger::log(QStringLiteral("[MainWindowVM] ") + QString::fromLatin1(command) + QStringLiteral(" is not available yet"),
                   LogLevel::warning);
    m_beeper.beep();
}

void MainWindowVM::trimCurrentVideo() {
    if (!m_currentEntryFileURL || !isCurrentMediaVideo())
        return;
    // The menu does not offer the command without the dialog; a caller that asks anyway
    // hears why nothing opens.
    if (!m_trimDialog) {
        notAvailableYet("Trim Video");
        return;
    }
    // The dialog opens for the movie the command was given, even when the window has
    // moved on while the duration was read.
    const QString movie = *m_currentEntryFileURL;
    whenDurationKnown(movie, [presenter = m_trimDialog, movie](double duration) {
        if (duration > 0)
            presenter(movie, duration);
    });
}

void MainWindowVM::exportCurrentVideoAsGIF() {
    if (!m_currentEntryFileURL || !isCurrentMediaVideo() || !needsPanels("Export GIF"))
        return;
    const QString movie = *m_currentEntryFileURL;
    const QFileInfo info(movie);
    MainWindowPanels::MovieSaveRequest request;
    request.type = MainWindowPanels::MovieSaveRequest::Type::gif;
    request.name = info.completeBaseName() + QStringLiteral(".gif");
    request.directory = info.absolutePath();
    const QPointer<MainWindowVM> self(this);
    m_panels->presentMovieSavePanel(request, [self, movie](const std::optional<QString>& destination) {
        if (!destination || !self)
            return;
        // The options sheet goes up once the save panel has gone.
        QTimer::singleShot(0, self, [self, movie, target = *destination] {
            self->m_panels->presentGifExport(movie, target, [self, target](ExportOutcome outcome) {
                if (self)
                    self->finishGifExport(outcome, target);
            });
        });
    });
}

void MainWindowVM::finishGifExport(ExportOutcome outcome, const QString& destination) {
    if (outcome.completed) {
        AppLogger::log(QStringLiteral("[MainWindowVM] GIF export completed: ") + QFileInfo(destination).fileName(),
                       LogLevel::success);
        m_panels->revealFile(destination);
    } else if (outcome.cancelled) {
        // A refusal because another export sheet runs has beeped already.
        AppLogger::log(QStringLiteral("[MainWindowVM] GIF export cancelled"), LogLevel::info);
    } else {
        AppLogger::log(QStringLiteral("[MainWindowVM] GIF export failed"), LogLevel::error);
        showExportFailedAlert();
    }
}

void MainWindowVM::showExportFailedAlert() {
    warn(localized("Export failed"), localized("Could not export the video as GIF."));
}

} // namespace vesk
