#pragma once

#include "foundation/Error.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace vesk {

// A still picture of the whole desktop from the desktop portal
// (org.freedesktop.portal.Screenshot.Screenshot, not interactive): the road for Wayland
// sessions, where no client may read the screen itself.
class PortalScreenshot {
public:
    using Completion = std::function<void(Result<QImage>)>;

    // Call on the GUI thread. `done` runs once on the GUI thread with the opaque image
    // (Format_RGB32), or with an error: the user or the portal declined
    // (ScreenSourceError::cancelled), the call failed or timed out (the portal request's
    // error), or the file could not be read. Nothing runs once `context` is gone.
    // `interactive` lets the portal show its own dialog (for desktops that allow no other
    // screenshots); its picture is then whatever the user chose there.
    static void take(QDBusConnection bus, QObject* context, Completion done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30), bool interactive = false);

    // Reads the file the portal named, through a bounded read and the checked image
    // decoder. The portal writes the picture to a new file for us; when that file is a
    // regular file of ours directly in the temporary folder it is removed once read.
    // Files elsewhere (a desktop that saves screenshots into the user's pictures) are
    // left alone.
    static Result<QImage> readScreenshotFile(const QString& uri);
};

} // namespace vesk
