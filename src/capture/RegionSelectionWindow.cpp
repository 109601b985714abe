/*
 * Runs one selection from the grab of the desktop to the delivered result. present() reads the
 * screens on a worker thread, showFrame() puts an overlay on each screen found in the grab, and
 * the model callbacks for a choice or a cancel end in finish(), which saves the region, tears the
 * overlays down and delivers the completion by timer. With keepAliveAfterSelection, a result only
 * lowers the overlays and they stay for a later finish(). m_generation ties asynchronous steps to
 * their presentation, so late results carrying an old number are dropped. If a grab through the
 * portal fails, the portal's own dialog makes the choice and no overlay appears.
 */
#include "capture/RegionSelectionWindow.h"

#include "capture/ApplicationNames.h"
#include "capture/HoverSnapping.h"
#include "capture/LastRegionStore.h"
#include "capture/OverlayStacking.h"
#include "capture/RegionOverlayWindow.h"
#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "platform/atspi/AccessibilityScanQueue.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/x11/X11StackingGuard.h"
#include "ui/MainScreen.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QFuture>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The completion runs this long after the overlays have gone, never in the same turn.
constexpr auto kDeliveryDelay = 16ms;

// Copies plain values out of the QScreen objects, so the grab on the worker thread does not have
// to touch them.
std::vector<ScreenSnapshot> screensNow() {
    std::vector<ScreenSnapshot> out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    return out;
}

} // namespace

RegionSelectionWindow& RegionSelectionWindow::shared() {
    // Lives to the end of the process, so that no overlay or X connection is torn down after
    // the application object.
    static auto* window = new RegionSelectionWindow;
    return *window;
}

RegionSelectionWindow::RegionSelectionWindow(QObject* parent) : QObject(parent) {
    connect(&OverlayStacking::shared(), &OverlayStacking::windowsChanged, this, &RegionSelectionWindow::updateStacking);
}

RegionSelectionWindow::~RegionSelectionWindow() {
    setEscapeActive(false);
    for (RegionOverlayWindow* overlay : m_overlays)
        delete overlay;
}

QString RegionSelectionWindow::busyLogLine() {
    return QStringLiteral("[RegionSelectionWindow] Overlay already visible or preparing; ignoring the new request");
}

// The flag is separate from the pointer so that null can be set on purpose: present() then reports
// that there is no screen instead of falling back to the session's source.
void RegionSelectionWindow::setScreenSource(std::shared_ptr<ScreenSource> source) {
    m_source = std::move(source);
    m_sourceSet = true;
}

void RegionSelectionWindow::setDefaults(Defaults* defaults) { m_defaults = defaults; }

// As with the screen source, a null scanner set here is kept and does not fall back to the shared
// scan queue.
void RegionSelectionWindow::setSnapAreaScanner(atspi::SnapAreaScanner* scanner) {
    m_scanner = scanner;
    m_scannerSet = true;
}

void RegionSelectionWindow::setTimerFactory(TimerFactory* timers) { m_timers = timers; }

Defaults& RegionSelectionWindow::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

// Overlays are looked at first. While the portal dialog is open there are none, so the whole
// dialog counts as preparing.
RegionSelectionWindow::Phase RegionSelectionWindow::phase() const {
    if (m_overlays.empty())
        return presenting ? Phase::preparing : Phase::idle;
    return m_lowered ? Phase::lowered : Phase::choosing;
}

void RegionSelectionWindow::present(bool allowsWindowSnap) {
    // Callers check isBusy() first; a second set of overlays over the first would leave
    // the first without an owner.
    if (!m_overlays.empty()) {
        AppLogger::log(busyLogLine(), LogLevel::warning);
        return;
    }
    // From here on the callback of an earlier grab sees a different number and returns without
    // showing its frame.
    const int generation = ++m_generation;
    presenting = true;
    std::shared_ptr<ScreenSource> source = m_sourceSet ? m_source : sessionScreenSource();
    if (!source) {
        AppLogger::log(QStringLiteral("[RegionSelectionWindow] No screen to choose from"), LogLevel::error);
        // Even this early failure reaches the completion through the timer in finish(), so callers
        // are not called back from inside present().
        finish(std::nullopt, true);
        return;
    }
    const bool portal = source->backendName() == QLatin1String("portal");
    // One grab of the whole desktop, without our own windows, and the window list right
    // after it; the overlays map only once their pictures are ready.
    // The watcher belongs to this controller: if it goes first, the grab's result goes
    // nowhere.
    auto* watcher = new QFutureWatcher<vesk::Result<FrozenFrame>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, allowsWindowSnap, portal] {
        // The watcher is emitting this very signal, so it can only be deleted later.
        watcher->deleteLater();
        vesk::Result<FrozenFrame> taken = watcher->result();
        // A finish() while the screen was being read has abandoned this presentation.
        if (generation != m_generation)
            return;
        if (!taken) {
            if (portal) {
                presentThroughPortalDialog();
                return;
            }
            AppLogger::log(QStringLiteral("[RegionSelectionWindow] The screen could not be read: ") + describeErrorChain(taken.error()),
                           LogLevel::error);
            finish(std::nullopt, true);
            return;
        }
        showFrame(std::move(*taken), allowsWindowSnap);
    });
    // Set after the connection, so that a grab which ends at once is not missed. The captures are
    // evaluated here on the calling thread, and the shared pointer keeps the source alive even if
    // setScreenSource() replaces it meanwhile.
    watcher->setFuture(QtConcurrent::run([source, screens = screensNow(), withdraw = ScreenCaptureSvc::ownWindowNumbers()] {
        return FrozenFrame::take(*source, screens, withdraw);
    }));
}

// m_frozen and m_pointer must be in place before makeOverlay(), which reads both. All overlays are
// built before the first one is presented.
void RegionSelectionWindow::showFrame(FrozenFrame frame, bool allowsWindowSnap) {
    m_frozen = std::move(frame);
    m_lowered = false;
    const bool x11 = m_frozen.backend == QLatin1String("x11");
    m_pointer = std::make_shared<OverlayPointer>();
    const QPoint pointer = QCursor::pos();
    m_pointer->setInitial(QPointF(pointer));

    for (QScreen* screen : QGuiApplication::screens()) {
        // Name and geometry must both match. A screen grabbed at 1920x1080 that has since become
        // 2560x1440 finds no display, as its picture would no longer fit.
        auto display = std::find_if(m_frozen.displays.begin(), m_frozen.displays.end(), [&](const FrozenDisplay& d) {
            return d.display.screen && d.display.screen->name == screen->name() && d.display.screen->geometry == screen->geometry();
        });
        // A screen that shows no display of the grab gets no overlay.
        if (display == m_frozen.displays.end())
            continue;
        m_overlays.push_back(makeOverlay(screen, *display, allowsWindowSnap, x11));
    }
    if (m_overlays.empty()) {
        AppLogger::log(QStringLiteral("[RegionSelectionWindow] No screen shows a display"), LogLevel::error);
        finish(std::nullopt, true);
        return;
    }
    for (RegionOverlayWindow* overlay : m_overlays)
        overlay->present();
    // The guard is opened once and kept for later selections; tearDown() only empties its lists.
    // If opening fails, the next X11 presentation tries again and updateStacking() does nothing
    // until then.
    if (x11 && !m_stacking) {
        if (auto guard = x11::X11StackingGuard::open())
            m_stacking = std::move(*guard);
    }
    updateStacking();
    // The first overlay takes the keyboard when the pointer is on a screen that got no overlay.
    RegionOverlayWindow* key = m_overlays.front();
    for (RegionOverlayWindow* overlay : m_overlays)
        if (overlay->overlayScreen()->geometry().contains(pointer)) {
            key = overlay;
            break;
        }
    key->takeKeyboard();
    setEscapeActive(true);
    presenting = false;
    emit presented();
}

// The environment goes in at construction, while the other model fields are set afterwards. That
// works because the overlay is not shown until showFrame() calls present(), so its first scene
// already sees them all.
RegionOverlayWindow* RegionSelectionWindow::makeOverlay(QScreen* screen, const FrozenDisplay& display, bool allowsWindowSnap,
                                                        bool bypass) {
    RegionSelectionModel::Environment env;
    env.ownPid = QCoreApplication::applicationPid();
    env.ownWindows = ScreenCaptureSvc::ownWindowNumbers();
    env.names = &ApplicationNames::shared();
    // Without a window list no scanner is handed over, and windowSnappingUnavailable below tells
    // the model the same.
    if (m_frozen.windowListAvailable)
        env.scanner = m_scannerSet ? m_scanner : &atspi::AccessibilityScanQueue::shared();
    env.commitSound = [this] {
        if (commitSound)
            commitSound();
    };
    auto* overlay = new RegionOverlayWindow(screen, bypass, std::move(env), m_pointer);
    overlay->view()->setFrozenImage(display.image, display.display.scale());

    const QRectF s(screen->geometry());
    const std::uint32_t d = display.display.display.id;
    RegionSelectionModel& m = overlay->view()->model();
    m.shareableWindows = m_frozen.windows;
    m.screenFrame = s;
    m.allowsWindowSnap = allowsWindowSnap;
    m.snapIntent = snapIntent;
    m.preferredAppClass = preferredAppClass;
    m.lastUsedRegion = restoreLastRegion(lastRegionKind, d, s);
    m.windowSnappingUnavailable = !m_frozen.windowListAvailable;

    // Turns null once the overlay is deleted, so the callbacks can check it before they touch the
    // view.
    const QPointer<RegionOverlayWindow> alive(overlay);
    // The model reports rectangles relative to its overlay, and results use desktop coordinates.
    // On a screen at (1920,0), an area at (100,50) is delivered at (2020,50) with its size
    // unchanged.
    m.onSelected = [this, alive, s, d](const QRectF& r) {
        if (regionDrawnCallback && alive)
            alive->view()->model().setConfiguredRect(std::nullopt, true, r);
        finish(Result::region(d, r.translated(s.topLeft())), true);
    };
    if (regionDrawnCallback) {
        // Reports the area without finishing, so the overlays stay, lowered. The callback is
        // tested again because lowerOverlays() emits lowered(), and a slot that ends the selection
        // there would have cleared it.
        m.onRegionDrawn = [this, s, d](const QRectF& r) {
            lowerOverlays();
            if (regionDrawnCallback)
                regionDrawnCallback(Result::region(d, r.translated(s.topLeft())));
        };
    }
    // Window frames come in desktop coordinates, so the shift goes the other way here: on a screen
    // at (1920,0), a window at (2000,100) is marked at (80,100). The reported display follows the
    // window's own frame and can differ from the overlay that was clicked.
    m.onWindowPicked = [this, alive, s, d](const ShareableWindow& w) {
        const std::uint32_t e = displayForWindowFrame(w.frame, d);
        if (regionDrawnCallback && alive) {
            RegionSelectionModel& model = alive->view()->model();
            model.setConfiguredRect(model.windowTitle(w), false, w.frame.translated(-s.topLeft()));
        }
        finish(Result::window(w.info.id, e), true);
    };
    if (enableCmdScroll)
        m.onCmdScroll = [this, s, d](const QRectF& r) { finish(Result::cmdScroll(d, r.translated(s.topLeft())), true); };
    m.onCancelled = [this] { finish(std::nullopt, true); };
    // Offered only to an owner that handles it: elsewhere the button would end the
    // selection without telling anyone.
    if (sourcePickerRequestCallback) {
        m.onSourcePickerRequested = [this] {
            // Copied first because finish() clears the member. Passing false drops the completion
            // uncalled, so the picker is the only one told, after the overlays are hidden.
            std::function<void()> picker = sourcePickerRequestCallback;
            finish(std::nullopt, false);
            if (picker)
                picker();
        };
    }
    return overlay;
}

void RegionSelectionWindow::presentThroughPortalDialog() {
    // This desktop only hands out pictures through its own dialog: the whole choice is made
    // there, and its picture stands for the primary display.
    const int generation = m_generation;
    PortalScreenshot::take(
        QDBusConnection::sessionBus(), this,
        [this, generation](vesk::Result<QImage> image) {
            // finish() or a new present() during the dialog has raised the number, and the picture
            // is then ignored.
            if (generation != m_generation)
                return;
            QScreen* screen = QGuiApplication::primaryScreen();
            if (!image || !screen) {
                finish(std::nullopt, true);
                return;
            }
            DisplayInfo info;
            info.name = screen->name();
            info.id = displayIdForName(screen->name().toUtf8());
            // The size is turned into device pixels while the origin stays logical: 1280x720 at a
            // ratio of 1.5 becomes 1920x1080.
            info.geometry = QRect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
            info.devicePixelRatio = screen->devicePixelRatio();
            info.primary = true;
            FrozenFrame frame;
            frame.backend = QStringLiteral("portal");
            FrozenDisplay shown;
            shown.display = DisplayScreen{info, ScreenSnapshot{screen->name(), screen->geometry(), screen->devicePixelRatio()}};
            shown.image = *image;
            frame.displays.push_back(std::move(shown));
            // Stored before finish(), so the picture is in place by the time the completion runs.
            // The result spans the whole primary screen and is also saved as the last region.
            m_frozen = std::move(frame);
            finish(Result::region(info.id, QRectF(screen->geometry())), true);
        },
        std::chrono::seconds(120), true);
}

// The centre decides first. With two 1920 wide displays side by side, a window at x 1700 that is
// 600 wide has its centre at 2000 and belongs to the second, though it starts on the first. If the
// centre is on no display, the first one the frame overlaps is taken, then the fallback.
std::uint32_t RegionSelectionWindow::displayForWindowFrame(const QRectF& frame, std::uint32_t fallback) const {
    const QPointF centre = frame.center();
    for (const FrozenDisplay& d : m_frozen.displays)
        if (d.display.logicalFrame().contains(centre))
            return d.display.display.id;
    for (const FrozenDisplay& d : m_frozen.displays)
        if (d.display.logicalFrame().intersects(frame))
            return d.display.display.id;
    return fallback;
}

// Repeated calls with the same state do nothing, so lowerOverlays(), tearDown() and the destructor
// can each switch it off without knowing what ran before.
void RegionSelectionWindow::setEscapeActive(bool active) {
    if (active == m_escapeActive)
        return;
    m_escapeActive = active;
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Installed on the application, so it sees a key before the widget it is meant for, and Escape
// works whichever of our widgets has the focus.
bool RegionSelectionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!m_escapeActive || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
        finish(std::nullopt, true);
        return true;
    }
    // The keyboard stays with one overlay; an area adjusted on another monitor is confirmed
    // all the same.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Loops over a copy, because a confirm can end in finish(), which empties m_overlays. The
        // first overlay that accepts the key ends the search; if none does, the event goes on to
        // its target.
        for (RegionOverlayWindow* overlay : std::vector<RegionOverlayWindow*>(m_overlays))
            if (overlay->view()->model().keyDown(RegionSelectionModel::Key::confirm))
                return true;
    }
    return QObject::eventFilter(watched, event);
}

// While choosing, only the overlays are listed. Once lowered, the registered windows are passed as
// well, to be kept above them.
void RegionSelectionWindow::updateStacking() {
    if (!m_stacking)
        return;
    std::vector<std::uint32_t> overlays;
    for (RegionOverlayWindow* overlay : m_overlays)
        if (std::uint32_t id = overlay->windowNumber())
            overlays.push_back(id);
    std::vector<std::uint32_t> above;
    if (m_lowered) {
        for (QWidget* w : OverlayStacking::shared().windows())
            if (w->isVisible() && w->windowHandle() && w->windowHandle()->handle())
                above.push_back(std::uint32_t(w->windowHandle()->winId()));
    }
    m_stacking->setWindows(std::move(overlays), std::move(above));
}

// m_lowered is set before updateStacking(), which reads it, and before the signal, so listeners
// already get the lowered phase.
void RegionSelectionWindow::lowerOverlays() {
    setEscapeActive(false);
    for (RegionOverlayWindow* overlay : m_overlays)
        overlay->releaseKeyboard();
    m_lowered = true;
    updateStacking();
    emit lowered();
}

void RegionSelectionWindow::tearDown() {
    setEscapeActive(false);
    ++m_generation;
    for (RegionOverlayWindow* overlay : m_overlays) {
        // Detached before hide(), whose hide event still calls into the model.
        overlay->view()->model().detach();
        overlay->releaseKeyboard();
        overlay->hide();
        // Often called from an overlay's own event handler.
        overlay->deleteLater();
    }
    // The widgets are deleted later by the event loop, but with the list empty phase() no longer
    // counts them.
    m_overlays.clear();
    m_lowered = false;
    if (m_stacking)
        m_stacking->setWindows({}, {});
}

// Regions are saved under the configured kind and scroll areas always under their own; a picked
// window or a cancel saves nothing.
void RegionSelectionWindow::finish(std::optional<Result> result, bool deliver) {
    if (result && result->kind == Result::Kind::region)
        saveLastRegion(lastRegionKind, result->displayId, result->rect);
    else if (result && result->kind == Result::Kind::cmdScroll)
        saveLastRegion(LastRegionKind::scroll, result->displayId, result->rect);

    if (result && keepAliveAfterSelection) {
        // Leaves an empty function behind, so the same completion cannot run twice and calling the
        // member stays valid. On this path it runs at once, without the delivery delay. The flag
        // stays set, but a later cancel has no result and so takes the full teardown below.
        Completion taken = std::exchange(completion, [](std::optional<Result>) {});
        lowerOverlays();
        taken(result);
        return;
    }
    Completion taken = std::exchange(completion, [](std::optional<Result>) {});
    presenting = false;
    keepAliveAfterSelection = false;
    tearDown();
    regionDrawnCallback = nullptr;
    sourcePickerRequestCallback = nullptr;
    if (!deliver)
        return;
    TimerFactory& timers = m_timers ? *m_timers : static_cast<TimerFactory&>(SystemClock::shared());
    // The lambda owns the completion and the result, so a new selection set up before the timer
    // fires does not disturb this delivery.
    timers.singleShot(kDeliveryDelay, this, [taken = std::move(taken), result] { taken(result); });
}

// Uses the first overlay that has an adjusted area and finds its display by comparing screen
// geometry, then moves the area to desktop coordinates. Empty if nothing is adjusted or no display
// matches.
std::optional<std::pair<std::uint32_t, QRectF>> RegionSelectionWindow::currentSelection() const {
    for (RegionOverlayWindow* overlay : m_overlays) {
        const RegionSelectionModel& m = overlay->view()->model();
        if (!m.adjustRect())
            continue;
        for (const FrozenDisplay& d : m_frozen.displays)
            if (d.display.screen && QRectF(d.display.screen->geometry) == m.screenFrame)
                return std::make_pair(d.display.display.id, m.adjustRect()->translated(m.screenFrame.topLeft()));
    }
    return std::nullopt;
}

// The store is built anew for each save and restore, so the main screen's height is asked for
// every time instead of being kept.
void RegionSelectionWindow::saveLastRegion(LastRegionKind kind, std::uint32_t displayId, const QRectF& rect) {
    LastRegionStore(defaults(), mainScreenHeight()).save(kind, displayId, rect);
}

std::optional<QRectF> RegionSelectionWindow::restoreLastRegion(LastRegionKind kind, std::uint32_t displayId,
                                                              const QRectF& screenFrame) const {
    return LastRegionStore(defaults(), mainScreenHeight()).restore(kind, displayId, screenFrame);
}

} // namespace vesk

#include "moc_RegionSelectionWindow.cpp"
