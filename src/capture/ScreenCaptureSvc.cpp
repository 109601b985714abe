/*
 * Takes still pictures of the screen and lists the windows that can be snapped to. A capture
 * begins on the calling thread, where makeContext() copies the Qt screens and our shown windows
 * into a CaptureContext; the worker then uses that copy and reads no QScreen or QWindow. The
 * captures build on one another: a window becomes a logical area, and an area is cut from the
 * picture grabDisplay() takes of a whole display. CaptureGeometry::pairDisplays() links the
 * source's displays to Qt's screens. A failed grab or crop is logged where it happens and travels
 * up as an empty optional.
 */
#include "capture/ScreenCaptureSvc.h"

#include "foundation/AppLogger.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesk {
namespace {

constexpr QChar kTimes(0x00D7);
// Applied to the width and the height separately, so a frame of 20 by 20 is kept while one of 400
// by 19.5 is dropped.
constexpr double kMinimumWindowSide = 20.0;

// What a worker needs of the GUI thread's world, taken when the capture starts.
struct CaptureContext {
    // Shared ownership keeps the source alive until the worker is done, even when the
    // ScreenCaptureSvc that started it is already gone.
    std::shared_ptr<ScreenSource> source;
    std::vector<ScreenSnapshot> screens;
    // The excluded windows that are also ours and shown; empty when nothing has to leave the
    // screen for the grab.
    std::set<std::uint32_t> withdraw;
};

// Copies plain values out of each QScreen, because the screen objects belong to the GUI thread and
// may change or go while a worker runs.
std::vector<ScreenSnapshot> snapshotScreens() {
    std::vector<ScreenSnapshot> out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    return out;
}

// Our windows that Qt shows. A hidden one is unmapped already, so a grab with none shown
// needs no withdrawal at all, not even the round trip that would find them unmapped.
std::set<std::uint32_t> shownOwnWindows() {
    // The handle() test has to come before winId(), which would otherwise create a native window.
    // The upper bound keeps the cast to a 32-bit X id from cutting off bits.
    std::set<std::uint32_t> out;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->isVisible() && w->winId() > 0 && w->winId() <= 0xFFFFFFFFu)
            out.insert(static_cast<std::uint32_t>(w->winId()));
    return out;
}

// Call it on the GUI thread, since it walks Qt's screens and windows.
CaptureContext makeContext(std::shared_ptr<ScreenSource> source, const std::set<std::uint32_t>& excluded) {
    CaptureContext ctx{std::move(source), snapshotScreens(), {}};
    // Only our own windows can be taken off the screen.
    if (excluded.empty())
        return ctx;
    // set_intersection needs both ranges sorted, which std::set guarantees. With {5, 9, 12}
    // excluded and {9, 20} shown, only 9 is withdrawn.
    const std::set<std::uint32_t> own = shownOwnWindows();
    std::set_intersection(excluded.begin(), excluded.end(), own.begin(), own.end(),
                          std::inserter(ctx.withdraw, ctx.withdraw.end()));
    return ctx;
}

Error missingSource() { return ScreenSourceError::noDisplay(QStringLiteral("no screen layer for this session")); }

void logError(const QString& message) { AppLogger::log(message, LogLevel::error); }

QString sizeText(const QSize& s) { return QString::number(s.width()) + kTimes + QString::number(s.height()); }

// The display list travels with the picture, so that areaImage() pairs the same reading of the
// displays the grab was based on instead of asking the source again.
struct DisplayImage {
    QImage image;
    std::vector<DisplayInfo> displays;
};

// Grabs one whole display. A null source is turned into an error result first, so it leaves by the
// same logged path as a source that fails.
std::optional<DisplayImage> grabDisplay(const CaptureContext& ctx, std::uint32_t displayId) {
    auto displays = ctx.source ? ctx.source->displays() : Result<std::vector<DisplayInfo>>(fail(missingSource()));
    if (!displays) {
        logError(QStringLiteral("[ScreenCapture] captureFullDisplay failed: ") + describeErrorChain(displays.error()));
        return std::nullopt;
    }
    // This must come before the search below: falling back to begin() needs at least one display.
    if (displays->empty()) {
        logError(QStringLiteral("[ScreenCapture] Display not found: ") + QString::number(displayId));
        return std::nullopt;
    }
    auto chosen = std::find_if(displays->begin(), displays->end(), [&](const DisplayInfo& d) { return d.id == displayId; });
    if (chosen == displays->end())
        chosen = displays->begin();
    auto image = ctx.source->grab(chosen->geometry, ctx.withdraw);
    if (!image) {
        logError(QStringLiteral("[ScreenCapture] captureFullDisplay failed: ") + describeErrorChain(image.error()));
        return std::nullopt;
    }
    AppLogger::log(QStringLiteral("[ScreenCapture] Full-screen capture ") + sizeText(image->size())
                       + QStringLiteral(" display=") + QString::number(displayId),
                   LogLevel::success);
    // The list is moved out only here, after the last use of `chosen`, which points into it.
    return DisplayImage{std::move(*image), std::move(*displays)};
}

// Cuts a logical rectangle out of a fresh picture of the whole display, so the crop is worked out
// against that display's full image.
std::optional<QImage> areaImage(const CaptureContext& ctx, std::uint32_t displayId, const QRectF& rect) {
    std::optional<DisplayImage> full = grabDisplay(ctx, displayId);
    if (!full)
        return std::nullopt;
    const std::vector<DisplayScreen> displays = CaptureGeometry::pairDisplays(full->displays, ctx.screens);
    // Matches the requested identifier, not the display the grab may have fallen back to, and
    // needs a paired Qt screen, because the crop takes its origin and scale from there.
    auto screen = std::find_if(displays.begin(), displays.end(),
                               [&](const DisplayScreen& d) { return d.display.id == displayId && d.screen; });
    if (screen == displays.end()) {
        logError(QStringLiteral("[ScreenCapture] NSScreen not found for display ") + QString::number(displayId));
        return std::nullopt;
    }
    return ScreenCaptureSvc::cropDisplayImage(full->image, QRectF(screen->screen->geometry), screen->screen->devicePixelRatio, rect);
}

bool isOnScreen(const WindowInfo& w) { return w.viewable && !w.hidden && w.onCurrentDesktop; }

// The display of a window among those Qt shows, as the coordinator would see them.
std::optional<DisplayScreen> displayForWindow(const QRect& frame, const std::vector<DisplayScreen>& all) {
    std::vector<DisplayScreen> shown;
    std::copy_if(all.begin(), all.end(), std::back_inserter(shown), [](const DisplayScreen& d) { return d.screen.has_value(); });
    if (shown.empty())
        return std::nullopt;
    auto primary = std::find_if(shown.begin(), shown.end(), [](const DisplayScreen& d) { return d.display.primary; });
    // An index into `shown`, not into `all`. If the first of three displays has no Qt screen and
    // the third is the primary one, the fallback is 1. Without a primary display it is 0.
    const std::size_t fallback = primary == shown.end() ? 0 : std::size_t(primary - shown.begin());
    return shown[CaptureGeometry::displayIndexForWindow(frame, shown, fallback)];
}

// Finds the window, then its display, and leaves the picture to areaImage(). A window that is
// hidden, not viewable or on another desktop is reported as not found, like an unknown id.
std::optional<CaptureResult> windowCapture(const CaptureContext& ctx, std::uint32_t windowId) {
    const QString notFound = QStringLiteral("[ScreenCapture] Window not found: ") + QString::number(windowId);
    auto windows = ctx.source ? ctx.source->windows() : Result<std::vector<WindowInfo>>(fail(missingSource()));
    if (!windows) {
        logError(QStringLiteral("[ScreenCapture] captureWindow failed: ") + describeErrorChain(windows.error()));
        return std::nullopt;
    }
    auto window = std::find_if(windows->begin(), windows->end(),
                               [&](const WindowInfo& w) { return w.id == windowId && isOnScreen(w); });
    if (window == windows->end()) {
        logError(notFound);
        return std::nullopt;
    }
    auto displays = ctx.source->displays();
    if (!displays) {
        logError(QStringLiteral("[ScreenCapture] captureWindow failed: ") + describeErrorChain(displays.error()));
        return std::nullopt;
    }
    const std::optional<DisplayScreen> chosen = displayForWindow(window->frame, CaptureGeometry::pairDisplays(*displays, ctx.screens));
    if (!chosen) {
        logError(notFound + QStringLiteral("; containing display not found"));
        return std::nullopt;
    }
    // Cuts the frame to its display. At scale 1, a window from x 1700 to 2000 on a display 1920
    // wide at the origin has its midpoint at 1850 and keeps 220 pixels of its width.
    const QRectF area = chosen->toLogical(window->frame).intersected(chosen->logicalFrame());
    // A frame with no part on the chosen display ends here, without a log line of its own.
    if (area.isEmpty())
        return std::nullopt;
    std::optional<QImage> image = areaImage(ctx, chosen->display.id, area);
    if (!image)
        return std::nullopt;
    CaptureResult result{*image, CaptureMode::window, QDateTime::currentDateTime(), chosen->display.id, std::nullopt, false};
    // An untitled window leaves the title unset, so the result does not carry an empty string.
    if (!window->title.isEmpty())
        result.sourceWindowTitle = window->title;
    return result;
}

} // namespace

// The session may have no screen layer. The source is then null, and each capture logs that and
// finishes with nothing.
ScreenCaptureSvc::ScreenCaptureSvc() : m_source(sessionScreenSource()) {}

ScreenCaptureSvc::ScreenCaptureSvc(std::shared_ptr<ScreenSource> source) : m_source(std::move(source)) {}

QFuture<std::optional<CaptureResult>> ScreenCaptureSvc::captureFullDisplay(std::uint32_t displayId,
                                                                           const std::set<std::uint32_t>& excluded) const {
    // The captures in the brackets are evaluated before the worker starts, which is what puts
    // makeContext() on the calling thread. Moving that call into the body would read Qt's windows
    // from the worker.
    return QtConcurrent::run([ctx = makeContext(m_source, excluded), displayId]() -> std::optional<CaptureResult> {
        std::optional<DisplayImage> full = grabDisplay(ctx, displayId);
        if (!full)
            return std::nullopt;
        return CaptureResult{full->image, CaptureMode::fullscreen, QDateTime::currentDateTime(), displayId, std::nullopt, false};
    });
}

QFuture<std::optional<CaptureResult>> ScreenCaptureSvc::captureArea(std::uint32_t displayId, const QRectF& rect,
                                                                    const std::set<std::uint32_t>& excluded) const {
    // `rect` is copied, because the caller's rectangle may be gone by the time the worker reads
    // it.
    return QtConcurrent::run([ctx = makeContext(m_source, excluded), displayId, rect]() -> std::optional<CaptureResult> {
        std::optional<QImage> image = areaImage(ctx, displayId, rect);
        if (!image)
            return std::nullopt;
        return CaptureResult{*image, CaptureMode::area, QDateTime::currentDateTime(), displayId, std::nullopt, false};
    });
}

QFuture<std::optional<CaptureResult>> ScreenCaptureSvc::captureWindow(std::uint32_t windowId,
                                                                      const std::set<std::uint32_t>& excluded) const {
    return QtConcurrent::run([ctx = makeContext(m_source, excluded), windowId] { return windowCapture(ctx, windowId); });
}

QFuture<std::vector<ShareableWindow>> ScreenCaptureSvc::listShareableWindows() {
    return listShareableWindows(sessionScreenSource());
}

QFuture<std::vector<ShareableWindow>> ScreenCaptureSvc::listShareableWindows(std::shared_ptr<ScreenSource> source) {
    // As in the captures, the screens are read here on the calling thread and the lists on the
    // worker.
    return QtConcurrent::run([source = std::move(source), screens = snapshotScreens()]() -> std::vector<ShareableWindow> {
        auto windows = source ? source->windows() : Result<std::vector<WindowInfo>>(fail(missingSource()));
        // The displays are asked for only once the windows were read; otherwise the windows' error
        // is passed on. The one check below therefore covers both, and a null source is not
        // dereferenced.
        auto displays = windows ? source->displays() : Result<std::vector<DisplayInfo>>(fail(windows.error()));
        if (!displays) {
            logError(QStringLiteral("[ScreenCapture] listShareableWindows failed: ") + describeErrorChain(displays.error()));
            return {};
        }
        return shareableWindows(*windows, CaptureGeometry::pairDisplays(*displays, screens));
    });
}

std::vector<ShareableWindow> ScreenCaptureSvc::shareableWindows(const std::vector<WindowInfo>& windows,
                                                                const std::vector<DisplayScreen>& displays) {
    std::vector<ShareableWindow> kept;
    for (const WindowInfo& w : windows) {
        if (!isOnScreen(w) || w.type == WindowType::desktop)
            continue;
        // An owner we can name stands for an application behind the window.
        if (!w.pid && w.appClass.isEmpty())
            continue;
        QRectF frame = QRectF(w.frame);
        QRectF client = QRectF(w.clientFrame);
        // With no displays there is nothing to map through, and the frames keep the source's own
        // coordinates. Otherwise the frame and the client area use the same display, chosen by the
        // frame, so they stay aligned with each other.
        if (!displays.empty()) {
            const std::size_t index = CaptureGeometry::displayIndexForWindow(w.frame, displays, 0);
            frame = displays[index].toLogical(w.frame);
            client = displays[index].toLogical(w.clientFrame);
        }
        if (frame.width() < kMinimumWindowSide || frame.height() < kMinimumWindowSide)
            continue;
        // Panels and docks belong to the desktop shell, whatever their size.
        if (w.type == WindowType::dock)
            continue;
        kept.push_back({w, frame, client});
    }
    // Front to back by the server's stacking; windows it could not place go last.
    std::stable_sort(kept.begin(), kept.end(), [](const ShareableWindow& a, const ShareableWindow& b) {
        // Compared first, because value_or(0) alone would put an unplaced window level with index
        // 0. Indexes 3, none, 0, none come out as 0, 3, none, none, with the two unplaced ones in
        // their original order.
        if (a.info.stackIndex.has_value() != b.info.stackIndex.has_value())
            return a.info.stackIndex.has_value();
        return a.info.stackIndex.value_or(0) < b.info.stackIndex.value_or(0);
    });
    return kept;
}

std::optional<QImage> ScreenCaptureSvc::cropDisplayImage(const QImage& displayImage, const QRectF& screenFrame, double scale,
                                                         const QRectF& rect) {
    // For a screen whose frame starts at (1920, 0) with scale 2, the logical rectangle (2020, 50)
    // of 100 by 80 becomes the pixels from (200, 100), 200 by 160.
    const std::optional<QRect> crop = CaptureGeometry::cropRectInPixels(rect, screenFrame, scale);
    const std::optional<QRect> clipped = crop ? CaptureGeometry::clipToImage(*crop, displayImage.size()) : std::nullopt;
    // Reached in two ways: the rectangle gave no pixel rectangle, or the one it gave could not be
    // clipped to the image.
    if (!clipped) {
        // A rectangle that has no whole pixels is shown as it was scaled.
        const QRectF shown = crop ? QRectF(*crop) : CaptureGeometry::pixelRect(rect, screenFrame, scale);
        logError(QStringLiteral("[ScreenCapture] Crop failed cropRect=") + CaptureGeometry::formatRect(shown)
                 + QStringLiteral(" imageSize=") + sizeText(displayImage.size()));
        return std::nullopt;
    }
    // copy() duplicates the pixels, so the result does not hold on to the picture of the whole
    // display.
    QImage cropped = displayImage.copy(*clipped);
    AppLogger::log(QStringLiteral("[ScreenCapture] Area capture ") + sizeText(cropped.size()) + QStringLiteral(" at ")
                       + CaptureGeometry::formatRect(rect),
                   LogLevel::success);
    return cropped;
}

// Unlike shownOwnWindows(), this includes hidden windows as long as they have a native window.
std::set<std::uint32_t> ScreenCaptureSvc::ownWindowNumbers() {
    std::set<std::uint32_t> out;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // winId() would create a native window for one that has none yet.
        if (!w->handle())
            continue;
        const WId id = w->winId();
        if (id > 0 && id <= 0xFFFFFFFFu)
            out.insert(static_cast<std::uint32_t>(id));
    }
    return out;
}

} // namespace vesk
