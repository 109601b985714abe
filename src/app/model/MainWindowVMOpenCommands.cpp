// Open Video and Open Project: a movie from outside the library, alone or with the
// ".vesk-video" project that edits it, into the video editor. Neither touches the library.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"

#include <QPointer>

namespace vesk {

// Control returns once the panel has been asked for; the movie is opened later from the callback.
// With no panel installed, a log warning is all that happens.
void MainWindowVM::presentOpenVideoPanel() {
    if (!m_panels) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Open Video needs an open panel, and none is installed"), LogLevel::warning);
        return;
    }
    MainWindowPanels::OpenRequest request{
        {
            {localized("MPEG-4 movie"), {QStringLiteral("mp4"), QStringLiteral("m4v")}},
            {localized("QuickTime movie"), {QStringLiteral("mov"), QStringLiteral("qt")}},
            {localized("Movie"), {QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi")}},
        },
        localized("Choose a video to edit (will not be added to History)."),
    };
    // The callback may run after this model is gone, so it holds a QPointer, which turns null when
    // the object is destroyed. A missing path opens nothing.
    const QPointer<MainWindowVM> self(this);
    m_panels->presentOpenPanel(request, [self](const std::optional<QString>& path) {
        if (self && path)
            self->openExternalVideo(*path);
    });
}

void MainWindowVM::presentOpenProjectPanel() {
    if (!m_panels) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Open Project needs an open panel, and none is installed"), LogLevel::warning);
        return;
    }
    MainWindowPanels::OpenRequest request{
        {{localized("Vesk video project"), {QStringLiteral("vesk-video")}}},
        localized("Choose a .vesk-video project file."),
    };
    // Guarded like the movie panel, but the chosen path goes to openVideoProject, which must find
    // the movie first.
    const QPointer<MainWindowVM> self(this);
    m_panels->presentOpenPanel(request, [self](const std::optional<QString>& path) {
        if (self && path)
            self->openVideoProject(*path);
    });
}

// Both checks run before openExternalVideo is called: an unreadable project or a missing movie
// ends in an alert, with nothing opened.
void MainWindowVM::openVideoProject(const QString& projectPath) {
    const Result<VeskVideoDocument> document = VeskVideoDocument::load(projectPath);
    if (!document) {
        const Error& error = document.error();
        // An error with an empty description is shown as its described chain instead.
        warn(localized("Project file unreadable"), error.description.isEmpty() ? describeErrorChain(error) : error.description);
        return;
    }
    // The lookup gets the project's path as well as its content, because the movie is expected
    // beside the project file.
    const std::optional<QString> movie = VeskVideoDocument::sourceVideoURL(projectPath, &*document);
    if (!movie) {
        warn(localized("Source video not found"),
             localized("Expected a sibling video (mp4/mov/m4v/mkv/webm) next to the .vesk-video file."));
        return;
    }
    // The editor reads the project again from its file and saves its edits there.
    openExternalVideo(*movie, projectPath);
}

} // namespace vesk
