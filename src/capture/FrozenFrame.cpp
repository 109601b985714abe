/*
 * Grabs the whole desktop once, cuts that grab into one picture per display, and later crops the
 * user's choice from those pictures without asking the screen again. take pairs the source's
 * displays with the Qt screens, grabs the rectangle around those that have one, then reads the
 * window list and slices the grab. captureArea and captureWindow look a display up by its id and
 * leave the cropping to ScreenCaptureSvc. Slices of a 32-bit grab share its pixel buffer, which
 * lives until the last of them is gone.
 */
#include "capture/FrozenFrame.h"

#include "capture/ApplicationNames.h"
#include "platform/ScreenSource.h"

namespace vesk {

const FrozenDisplay* FrozenFrame::display(std::uint32_t displayId) const {
    for (const FrozenDisplay& d : displays)
        if (d.display.display.id == displayId)
            return &d;
    return nullptr;
}

const ShareableWindow* FrozenFrame::window(std::uint32_t windowId) const {
    for (const ShareableWindow& w : windows)
        if (w.info.id == windowId)
            return &w;
    return nullptr;
}

std::optional<CaptureResult> FrozenFrame::captureArea(std::uint32_t displayId, const QRectF& rect) const {
    const FrozenDisplay* d = display(displayId);
    if (!d)
        return std::nullopt;
    std::optional<QImage> image = ScreenCaptureSvc::cropDisplayImage(d->image, d->display.logicalFrame(), d->display.scale(), rect);
    if (!image)
        return std::nullopt;
    return CaptureResult{std::move(*image), CaptureMode::area, QDateTime::currentDateTime(), displayId, std::nullopt, false};
}

std::optional<CaptureResult> FrozenFrame::captureWindow(const ShareableWindow& window, std::uint32_t displayId) const {
    const FrozenDisplay* d = display(displayId);
    if (!d)
        return std::nullopt;
    // A window reaching over the display's edge is cut there: a frame from x = -100 to 500 on a
    // display starting at 0 gives 0 to 500.
    const QRectF area = window.frame.intersected(d->display.logicalFrame());
    std::optional<QImage> image = area.isEmpty() ? std::nullopt
                                                 : ScreenCaptureSvc::cropDisplayImage(d->image, d->display.logicalFrame(),
                                                                                      d->display.scale(), area);
    if (!image)
        return std::nullopt;
    CaptureResult result{std::move(*image), CaptureMode::window, QDateTime::currentDateTime(), displayId, std::nullopt, false};
    if (!window.info.title.isEmpty())
        result.sourceWindowTitle = window.info.title;
    return result;
}

QImage FrozenFrame::sharedSlice(const QImage& whole, const QRect& area) {
    const QRect r = area.intersected(whole.rect());
    if (r.isEmpty())
        return {};
    // The pointer arithmetic below counts four bytes per pixel, so other depths get a copy of
    // their own.
    if (whole.depth() != 32)
        return whole.copy(r);
    // This second handle on the same pixels keeps the buffer alive for the slice, and the cleanup
    // function deletes it with the slice's data. The slice keeps the row stride of `whole`: an
    // area starting at x = 1920 begins 7680 bytes into each row.
    auto* keep = new QImage(whole);
    const uchar* bits = keep->constBits() + qsizetype(r.y()) * keep->bytesPerLine() + qsizetype(r.x()) * 4;
    return QImage(bits, r.width(), r.height(), keep->bytesPerLine(), keep->format(),
                  [](void* image) { delete static_cast<QImage*>(image); }, keep);
}

Result<FrozenFrame> FrozenFrame::take(ScreenSource& source, const std::vector<ScreenSnapshot>& screens,
                                      const std::set<std::uint32_t>& withdraw) {
    auto displays = source.displays();
    if (!displays)
        return fail(displays.error());
    const std::vector<DisplayScreen> paired = CaptureGeometry::pairDisplays(*displays, screens);
    QRect desktop;
    for (const DisplayScreen& d : paired)
        if (d.screen)
            desktop |= d.display.geometry;
    if (desktop.isEmpty())
        return fail(ScreenSourceError::noDisplay(QStringLiteral("no display is shown on a screen")));

    auto image = source.grab(desktop, withdraw);
    if (!image)
        return fail(image.error());

    FrozenFrame frame;
    frame.backend = source.backendName();
    // A failed window list does not fail the frame; windowListAvailable then stays false.
    if (auto windows = source.windows()) {
        frame.windows = ScreenCaptureSvc::shareableWindows(*windows, paired);
        frame.windowListAvailable = true;
    }
    // Display positions are made relative to the desktop's top-left corner, which can be negative:
    // a display at x = -1920 in a desktop starting there is cut from x = 0.
    for (const DisplayScreen& d : paired) {
        if (!d.screen)
            continue;
        // The ratio stays with the display: setting it on the image would copy the pixels.
        frame.displays.push_back({d, sharedSlice(*image, d.display.geometry.translated(-desktop.topLeft()))});
    }
    // The labels of the windows name their applications: read the desktop entries here
    // rather than on the GUI thread at the first hover.
    ApplicationNames::shared().load();
    return frame;
}

} // namespace vesk
