#pragma once

#include "capture/CaptureResult.h"

#include <QString>

namespace vesk {

// How the main window comes back after a capture that was called off: not at all (it
// was not on screen), behind the windows the user works in, or in front.
enum class CaptureCancellationWindowRestore { none, background, foreground };

// What the capture coordinator needs of the main window: stepping aside while a capture
// runs, coming back, and showing what was captured. The main window model implements it;
// the application shell registers that implementation with CaptureMgr. GUI thread.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;

    // Before every capture. The stored way back becomes none; then a visible main window
    // remembers its frame and the way back (in front when the request came from our own
    // window, else behind) and is hidden. A hidden or missing window is left alone.
    virtual void beginCapture(bool fromAppWindow) = 0;
    // Only while a capture had hidden the window: brings it back as `restore` says and
    // forgets the capture.
    virtual void endCapture(CaptureCancellationWindowRestore restore) = 0;
    // The way back that the last beginCapture stored.
    virtual CaptureCancellationWindowRestore captureCancellationWindowRestore() const = 0;

    // Opens the written capture in a new image editor, makes `entryId` the current entry
    // and brings the main window to the front.
    virtual void showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId) = 0;
    // Points the main window at the library entry just made.
    virtual void setCurrentEntryId(const QString& entryId) = 0;
    // A capture whose image file could not be written: opened in a new image editor as an
    // unsaved image, with `reason` shown to the user, so that it can still be exported or
    // copied; the main window comes to the front.
    virtual void showUnsavedCapture(const CaptureResult& result, const QString& reason) = 0;

    // --- A finished recording ---
    // Before the recording is filed: edits waiting for their autosave are written, and the
    // window lets go of what it shows. An image with no file behind it stays on screen, so
    // that opening the recording asks about it instead of dropping it.
    virtual void clearForRecording() = 0;
    // Makes the main window, shows it in front and activates the application.
    virtual void showMainWindow() = 0;
    // Opens the library's first entry, asking about unsaved work as any switch does.
    virtual void openFirstEntry() = 0;
    // A line about the recording, shown with the entry the window shows now.
    virtual void showRecordingNotice(const QString& text) = 0;
};

} // namespace vesk
