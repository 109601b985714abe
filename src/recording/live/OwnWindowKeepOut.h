#pragma once

#include "foundation/SteadyClock.h"
#include "recording/RecordingPorts.h"
#include "recording/live/KeepOutMask.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

namespace x11 {
class XcbConnection;
class X11Grabber;
class X11RootPropertyWatcher;
} // namespace x11

// Keeps the application's own windows out of an X11 recording. X11 cannot leave windows
// out of a grab of the root window, so the nearest sound behaviour is built here: the
// recording controls keep the panel and the region indicator outside the recorded
// rectangle, and every other top-level of ours that lies inside it is masked, its
// rectangle in each following frame replaced by the pixels grabbed there before it
// appeared. Windows already inside when the recording starts are grabbed away once, each
// withdrawn for the moment of the grab, before the first frame. A window shown later is
// copied from the screen when Qt shows it, before the server maps it; one that moves or
// grows, or comes without a show, is grabbed under a withdrawal at the next update.
//
// Updates follow our windows' show, hide, move and resize events and the window
// manager's client list (other applications' windows coming and going), 200 ms after the
// last of a burst. GUI thread.
class OwnWindowKeepOut : public QObject, public WindowExclusionPort {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<x11::XcbConnection> connection;
        std::shared_ptr<KeepOutMask> mask;
        TimerFactory* timers = nullptr;
        // The X window ids of the application's top-levels (ScreenCaptureSvc's).
        std::function<std::set<std::uint32_t>()> ownWindowNumbers;
        // Whether the display is still connected.
        std::function<bool(std::uint32_t displayId)> displayExists;
        // Root coordinates (device pixels) of a top-level's frame when it is viewable.
        std::function<std::optional<QRect>(std::uint32_t window)> windowRect;
        // Pixels of root rectangles, with the windows `hidden` withdrawn meanwhile; a
        // null image for a rectangle that could not be grabbed.
        std::function<std::vector<QImage>(const std::vector<QRect>& rootRects, const std::set<std::uint32_t>& hidden)> grab;
    };

    static constexpr std::chrono::milliseconds kDebounce{200};

    // The X server's windows, displays and pixels on `connection`, our windows from the
    // capture pipeline.
    static Environment x11Environment(std::shared_ptr<x11::XcbConnection> connection, std::shared_ptr<KeepOutMask> mask,
                                      TimerFactory* timers);

    explicit OwnWindowKeepOut(Environment environment, QObject* parent = nullptr);
    ~OwnWindowKeepOut() override;

    void install(std::uint32_t displayId, const std::set<std::uint32_t>& baseExcludedWindowIds) override;
    void remove() override;

    // One observed event: an update follows 200 ms after the last of a burst.
    void scheduleUpdate();
    // Runs the update now (the timer's work).
    void updateExclusions();

    // Counts of updates run (tests).
    int updatesRun() const { return m_updatesRun; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteShownWindow(QObject* watched);

    Environment m_env;
    std::optional<std::uint32_t> m_displayId;
    std::set<std::uint32_t> m_base;
    std::unique_ptr<Timer> m_updateTimer;
    std::unique_ptr<x11::X11RootPropertyWatcher> m_clientList;
    bool m_filtering = false;
    // Pictures taken when a window was shown, before it reached the screen.
    std::map<std::uint32_t, KeepOutMask::Patch> m_shownPatches;
    int m_updatesRun = 0;
};

} // namespace vesk
