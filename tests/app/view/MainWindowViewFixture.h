#pragma once

#include "MainWindowFixture.h"

#include "app/view/MainWindow.h"
#include "capture/CaptureRequest.h"
#include "foundation/SteadyClock.h"
#include "library/ThumbnailCache.h"
#include "support/XcbTestClient.h"

#include <memory>
#include <vector>

namespace vesk::test {

// The main window model over a library folder of its own (MainWindowFixture) with the
// real main window controller over it, on the test's X display with its window manager.
// The thumbnail strip shows the library through a thumbnail cache of the test's own;
// capture requests of the toolbar are only recorded.
class MainWindowViewFixture : public MainWindowFixture {
public:
    void SetUp() override;
    void TearDown() override;

    // Makes the model over `entries` (newest first) and the controller over it; the
    // window is not shown yet.
    void startWindow(std::vector<HistoryEntry> entries = {});
    // Shows the window and waits until it is on screen and active.
    void showWindow();
    // Closes the window as the user does (Alt+F4 to the window manager) and waits until
    // the controller has let it go.
    void closeWindow();
    // Until Qt's requests have reached the X server and come back.
    void settleWindow();
    xcb_window_t windowId() const;
    // A control's centre in Qt's global coordinates.
    static QPointF centreOf(const QWidget& widget);

    MainWindowServices services();

    std::unique_ptr<ThumbnailCache> thumbnailCache;
    std::unique_ptr<MainWindow> window;
    std::vector<CaptureRequest> captureRequests;
    // The window's timers (the focus hand-over's tries); a test may put its own clock
    // before startWindow().
    TimerFactory* timers = &SystemClock::shared();
    XcbTestClient x;
};

} // namespace vesk::test
