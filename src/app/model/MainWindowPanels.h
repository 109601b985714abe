#pragma once

#include "app/model/ExportedFilePicker.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class ImageExportPanelModel;
struct ImageExportPanelSetup;

// The sheets of the main window model: the image Save As panel and the open panel of a
// movie or a project. The application shows them window-modal on the sheet host window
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

    virtual ~MainWindowPanels() = default;

    // The image save panel of `setup`: format, options with the live size estimate, and
    // a name that must carry the chosen format's extension.
    virtual void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) = 0;
    virtual void presentOpenPanel(const OpenRequest& request, OpenAnswer answer) = 0;
};

} // namespace vesk
