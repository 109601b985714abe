#pragma once

#include "app/model/ExportedFilePicker.h"
#include "export/ExportWork.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class ImageExportPanelModel;
struct ImageExportPanelSetup;

// The sheets of the main window model: the image Save As panel, the save panel of a movie
// or a GIF, the open panel of a movie or a project, the export progress sheets, the GIF
// export and the reveal of a file in the file manager. The application shows them window-modal on the sheet host window
// (the main window, else the active window, else a window of their own); tests answer
// them. Each panel calls its answer exactly once, later, on the GUI thread. GUI thread.
class MainWindowPanels {
public:
    // The file the user confirmed, none when the panel was cancelled, and the panel's model
    // (the options chosen and the final image it rendered), valid during the call.
    using ImageSaveAnswer = std::function<void(const std::optional<QString>& path, ImageExportPanelModel& panel)>;
    // One existing file, none when the panel was cancelled.
    using OpenAnswer = std::function<void(const std::optional<QString>& path)>;

    struct OpenRequest {
        // The kinds of file offered, all at once; a folder can never be chosen.
        std::vector<ExportedFilePicker::FileType> types;
        QString message; // localised
    };

    // A save panel that allows one type of file.
    struct MovieSaveRequest {
        enum class Type { mpeg4Movie, gif };
        Type type = Type::mpeg4Movie;
        QString name;      // proposed, with the type's extension
        QString directory; // where the panel opens
    };

    virtual ~MainWindowPanels() = default;

    // The image save panel of `setup`: format, options with the live size estimate, and
    // a name that must carry the chosen format's extension.
    virtual void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) = 0;
    virtual void presentOpenPanel(const OpenRequest& request, OpenAnswer answer) = 0;
    // The confirmed file always carries the type's extension: a name typed without it
    // gets it, as "my.movie" becomes "my.movie.mp4".
    virtual void presentMovieSavePanel(const MovieSaveRequest& request, OpenAnswer answer) = 0;

    // The export progress sheet titled `title` (localised) running `work`; `completion`
    // gets the outcome once, also (false, true) at once when another export sheet runs.
    virtual void presentExportSheet(const QString& title, ExportWork work, std::function<void(ExportOutcome)> completion) = 0;
    // The sheet's copy variant: a finished copy is announced, a failed one beeps, a busy
    // refusal beeps.
    virtual void presentCopySheet(const QString& title, ExportWork work) = 0;
    // The GIF export of the movie at `source` into `destination`: options, then the
    // conversion under its own progress sheet; `completion` gets the outcome once.
    virtual void presentGifExport(const QString& source, const QString& destination,
                                  std::function<void(ExportOutcome)> completion) = 0;
    // Shows the file selected in the desktop's file manager.
    virtual void revealFile(const QString& path) = 0;
};

} // namespace vesk
