#pragma once

#include "foundation/Error.h"

#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

// One monitor of the desktop as the screen layer sees it. Geometry is in the device
// pixels of the virtual desktop (X11 root-window coordinates), top-left origin.
struct DisplayInfo {
    // Stable across runs: derived from the monitor's name, never 0.
    std::uint32_t id = 0;
    QString name;
    QRect geometry;
    // The backend's own estimate of device pixels per logical pixel; the capture layer
    // prefers the ratio of the matching QScreen when there is one.
    double devicePixelRatio = 1.0;
    bool primary = false;

    // The ratio, or 1 when the backend gave none that is usable.
    double scale() const { return devicePixelRatio > 0 ? devicePixelRatio : 1.0; }
    // The display in logical units: Qt keeps each screen's corner where the device pixels
    // put it and scales its size.
    QRectF logicalFrame() const { return QRectF(QPointF(geometry.topLeft()), QSizeF(geometry.size()) / scale()); }
};

// The identifier of a display: FNV-1a of its monitor (or output) name, so that it stays
// the same across runs and re-plugging as long as the name does. 0 is never returned.
inline std::uint32_t displayIdForName(QByteArrayView name) {
    std::uint32_t h = 2166136261u;
    for (char ch : name) {
        h ^= static_cast<unsigned char>(ch);
        h *= 16777619u;
    }
    return h == 0 ? 1u : h;
}

// What a window says it is, from the window manager's hints.
enum class WindowType { normal, dialog, utility, toolbar, menu, splash, dock, desktop, notification, other };

// One top-level client window. Frames are in device pixels of the virtual desktop and
// include the window manager's decorations.
struct WindowInfo {
    std::uint32_t id = 0;
    QString title;
    // The owning process, when the window names it.
    std::optional<std::int64_t> pid;
    // The application's class name (the second half of WM_CLASS), empty when absent.
    QString appClass;
    QRect frame;
    // The client area alone, without the decorations.
    QRect clientFrame;
    // _NET_WM_WINDOW_OPACITY as a fraction (0 transparent, 1 opaque); absent when unset.
    std::optional<double> opacity;
    WindowType type = WindowType::normal;
    bool hidden = false;     // minimised
    bool above = false;
    bool below = false;
    bool fullscreen = false;
    bool onCurrentDesktop = true;
    bool viewable = true;    // mapped, with every ancestor mapped
    // Position in the server's real stacking order, front-most = 0; absent when the
    // window's top-level could not be placed.
    std::optional<int> stackIndex;
};

// The screen of the desktop session: its monitors, its windows and their pixels.
// Implementations are safe to call from any thread; a grab may block for a while
// (it waits for the display server), so callers keep it off the GUI thread.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // "x11", "portal", ...: for log lines.
    virtual QString backendName() const = 0;

    virtual Result<std::vector<DisplayInfo>> displays() = 0;

    // Top-level client windows, front to back. Backends without a global window list
    // fail with ScreenSourceError::unsupported.
    virtual Result<std::vector<WindowInfo>> windows() = 0;

    // The pixels of `area` (device pixels of the virtual desktop). The windows of this
    // process named in `withdraw` are taken off the screen while the pixels are read and
    // brought back afterwards; a backend that cannot do that ignores the set.
    virtual Result<QImage> grab(const QRect& area, const std::set<std::uint32_t>& withdraw) = 0;
};

// Header-only so that the platform library itself stays below the foundation; the
// backends and their users link the foundation anyway.
namespace ScreenSourceError {
inline constexpr const char* kDomain = "vesk.screen";
inline constexpr int kUnsupported = 1;
inline constexpr int kNoDisplay = 2;
inline constexpr int kProtocol = 3;
inline constexpr int kCancelled = 4;
inline constexpr int kBadImage = 5;
inline Error make(int code, const QString& what) { return Error(QString::fromLatin1(kDomain), code, what); }
inline Error unsupported(const QString& what) { return make(kUnsupported, what); }
inline Error noDisplay(const QString& what) { return make(kNoDisplay, what); }
inline Error protocol(const QString& what) { return make(kProtocol, what); }
inline Error cancelled(const QString& what) { return make(kCancelled, what); }
inline Error badImage(const QString& what) { return make(kBadImage, what); }
} // namespace ScreenSourceError

} // namespace vesk
