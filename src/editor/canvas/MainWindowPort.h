#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

// What the main window shows, as the canvas module sees it: a video being loaded, an
// image in the image editor, a video in the video editor, or nothing.
enum class MainWindowMode { loadingVideo, image, video, empty };

// The main window as the canvas and its container reach it. The main window sits above
// the canvas module and cannot be included from it, so its model implements this
// interface and the application shell installs it with setMainWindowPort(). Files are
// absolute paths (the "URL" names are those of the main window's own properties).
//
// The state signals carry no value: observers read the new state when they run, so an
// implementation emits them after storing. GUI thread only.
class MainWindowPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MainWindowPort() override = default;

    // ----- Commands ---------------------------------------------------------------------
    // The main window's Save for what it shows (an image first commits its pending output
    // size). Callers do not look at the outcome.
    virtual void saveCurrentMedia() = 0;
    // Save As of the image being edited; nothing in the other modes.
    virtual void saveAsCurrentImage() = 0;
    // The main window's Save As for what it shows (the video editor's menus ask for it).
    virtual void saveAsCurrentMedia() = 0;
    // Deletes the library entry shown; nothing when none is shown or found.
    virtual void deleteCurrentEntry() = 0;
    // Copies the image or video shown; false when there was nothing to copy.
    virtual bool copyCurrentMedia() = 0;
    // The Trim Video dialog for the video entry shown; nothing for anything else.
    virtual void trimCurrentVideo() = 0;
    // The GIF export of the video entry shown; nothing for anything else.
    virtual void exportCurrentVideoAsGIF() = 0;

    // ----- State ------------------------------------------------------------------------
    virtual MainWindowMode mode() const = 0;
    // The id of the library entry shown.
    virtual std::optional<QString> currentEntryId() const = 0;
    // The file of the entry shown.
    virtual std::optional<QString> currentEntryFileURL() const = 0;
    // Where the user saved the current image with Save As.
    virtual std::optional<QString> userSavedURL() const = 0;
    // The recorded save target of the library entry with the current entry id, while it
    // is still authorised; none without such an entry.
    virtual std::optional<QString> approvedSaveTargetURL() const = 0;
    // Set when a failed copy has already been reported to the user, so that the
    // container's "Nothing to copy" notice is left out once.
    virtual bool copyFailureReported() const = 0;
    virtual void setCopyFailureReported(bool reported) = 0;

signals:
    void modeChanged();
    void currentEntryIdChanged();
    void currentEntryFileURLChanged();
    void userSavedURLChanged();
    // Also whenever the library's entries or approvals change what it returns.
    void approvedSaveTargetURLChanged();
};

// The port the canvas module uses: null until the application shell installs one (the
// canvas's commands that need it then do nothing). The shell installs it before it
// creates the main window; a port that is destroyed reads as null.
MainWindowPort* mainWindowPort();
// Installs `port` (not owned); nullptr removes it.
void setMainWindowPort(MainWindowPort* port);

} // namespace vesk
