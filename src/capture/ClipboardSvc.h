#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class CopyWatermark;
class ImageCopyPrefs;
class PreparedImageCopy;

// Every copy of the application goes through here: images (a new capture when the
// settings ask for it, the canvas's Copy, Ctrl+C in the main window) and files (an
// exported movie). Each copy logs its outcome with the caller's context label and says
// whether the clipboard took it; what to tell the user is the caller's choice.
//
// Synchronous, GUI thread only. A copy succeeds when the application owns the clipboard
// afterwards; it then serves paste requests from its event loop. On Wayland the
// compositor only takes the clipboard from an application with a focused window.
class ClipboardSvc {
public:
    // Types of a file copy beside the file's URL (text/uri-list) and its path as text.
    static constexpr const char* kGnomeCopiedFilesType = "x-special/gnome-copied-files";

    // The image, watermarked unless the user paused the mark, encoded as the copy
    // preference asks (read anew at every copy). False when nothing could be encoded (the
    // clipboard is left as it was) or the clipboard refused it.
    static bool writeImage(const QImage& image, const QString& context);

    // An image copy made ready ahead of the user's Copy, so that the PNG is there the
    // moment another program asks for it: `render` (run on a worker) makes the image, which
    // is then watermarked and encoded there as writeImage would now.
    static std::shared_ptr<const PreparedImageCopy> prepareImage(std::function<std::optional<QImage>()> render);
    // Writes a prepared copy as writeImage writes an image, waiting for it while it is
    // still being made. Absent, with the clipboard left as it was, when it no longer
    // holds what writeImage would write (the watermark was paused or resumed, or the copy
    // preference changed, since it was prepared) or its render failed: the caller then
    // copies the image the plain way.
    // `size` receives the size of the image it was made from.
    static std::optional<bool> writePrepared(const PreparedImageCopy& prepared, const QString& context, QSize* size = nullptr);
    // writeImage that keeps what it wrote as a prepared copy, so that the next copy of the
    // same image writes it again without encoding it anew; null when writeImage would
    // answer false.
    static std::shared_ptr<const PreparedImageCopy> writeImageKept(const QImage& image, const QString& context);
    // The file as URL, as a file managers' copy ("copy" and the URL) and as its path in
    // text. False when the file does not exist (the clipboard is left as it was) or the
    // clipboard refused it. No watermark, no preference.
    static bool writeFile(const QString& path, const QString& context);

    // Registered by the application shell; without one, images are copied unchanged.
    static void setCopyWatermark(CopyWatermark* watermark);
    // The copy preference read by writeImage; nullptr: the shared one.
    static void setCopyPrefs(ImageCopyPrefs* prefs);
};

} // namespace vesk
