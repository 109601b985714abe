/*
 * Runs one scroll capture from the first delay to the exported picture. run() waits, lets the
 * previous run's stream finish stopping, starts a new stream and passes it, or null, to
 * captureAndStitch(), whose result it delivers through a promise. Requests to cancel, finish or go
 * on are kept as flags, with cancel overriding the others. The registrar holds the stitched image,
 * which exportResult() turns into the result. The steps of run() continue in the session's own
 * thread, and the destructor completes a run that is still open.
 */
#include "capture/scroll/ScrollSession.h"

#include "capture/ScreenCaptureSvc.h"
#include "capture/scroll/ScrollRegionFrameStream.h"
#include "foundation/AppLogger.h"
#include "platform/atspi/AccessibilityScanQueue.h"
#include "platform/x11/X11WheelScroller.h"

#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The stop of the last run's stream; the next run waits for it before it starts its own,
// so two streams never grab at once.
QFuture<void>& previousStreamStopTask() {
    // Shared by all sessions and without a lock; the continuations in run() that touch it are
    // executed in their session's thread.
    static QFuture<void> task;
    return task;
}

QPoint screensToDevice(const QPointF& p) {
    QScreen* screen = QGuiApplication::screenAt(p.toPoint());
    // A point in a gap between screens belongs to none, so the primary screen's scale is used.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return p.toPoint();
    // Qt keeps a screen's top-left corner at its native position and scales from there.
    const double ratio = screen->devicePixelRatio();
    // Just the offset within the screen is scaled. With a screen at (1920,0) and ratio 2, the
    // point (2020.5,50.25) has the offset (100.5,50.25), becomes (2121,100.5) and is floored to
    // (2121,100). Flooring also keeps negative coordinates in the right pixel, where a cast would
    // round towards zero.
    const QPointF origin = screen->geometry().topLeft();
    const QPointF device = origin + (p - origin) * ratio;
    return QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
}

} // namespace

// The timer and the registrar are built from m_env and m_tuning, so those members must stay
// declared before them. Entries the caller left empty in the environment are filled with the real
// clock, capture, scroller and coordinate conversion; the scroller may still be null afterwards.
ScrollSession::ScrollSession(std::uint32_t displayId, const QRectF& rect, ExcludedWindows excludedWindowIDs,
                             std::optional<atspi::AccessibilityScrollTarget> accessibilityTarget,
                             std::optional<std::int64_t> targetPid, ScrollSessionTuning tuning,
                             ScrollSessionEnvironment environment, QObject* parent)
    : QObject(parent), m_displayId(displayId), m_rect(rect), m_excludedWindowIDs(std::move(excludedWindowIDs)),
      m_accessibilityTarget(std::move(accessibilityTarget)), m_targetPid(targetPid), m_tuning(std::move(tuning)),
      m_env(std::move(environment)), m_timer(m_env.timers ? *m_env.timers : SystemClock::shared()),
      m_registrar(*this, m_tuning, this) {
    // Lets the phase travel through queued signal connections.
    qRegisterMetaType<ScrollCapturePhase>();
    if (!m_env.clock)
        m_env.clock = &SystemClock::shared();
    if (!m_env.captureArea)
        m_env.captureArea = [](std::uint32_t display, const QRectF& area, const std::set<std::uint32_t>& excluded) {
            return ScreenCaptureSvc().captureArea(display, area, excluded);
        };
    if (!m_env.scroller)
        m_env.scroller = platformScroller();
    if (!m_env.toDevice)
        m_env.toDevice = screensToDevice;
    connect(&m_registrar, &FrameRegistrar::phaseChanged, this, &ScrollSession::phaseChanged);
}

std::shared_ptr<SyntheticScroll> ScrollSession::platformScroller() {
    // Wayland lets no client send input to another client's window; the only sanctioned
    // road is the desktop portal's remote desktop, which needs the user's consent and a
    // compositor backend. Without a scroller the permission check fails and says so.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || isWaylandSession())
        return nullptr;
    // The platform name alone does not settle it: under XWayland Qt reports xcb too, hence the
    // session check before this.
    auto scroller = x11::X11WheelScroller::open();
    if (!scroller)
        return nullptr;
    return std::shared_ptr<SyntheticScroll>(std::move(*scroller));
}

// A caller waiting on run() gets an empty result when the session is deleted midway, since
// continuations bound to the session no longer run and could not deliver one. The pointer goes
// back to its place last.
ScrollSession::~ScrollSession() {
    m_timer.finishAll();
    abandonLoop();
    if (m_runPromise && !m_runPromise->future().isFinished()) {
        m_runPromise->addResult(std::nullopt);
        m_runPromise->finish();
    }
    restorePointer();
}

// Cancel is final: it clears both other requests, and their setters refuse new ones while it is
// set.
void ScrollSession::setCancelled() {
    m_isCancelled = true;
    m_isFinishRequested = false;
    m_isContinueScrollingRequested = false;
}

void ScrollSession::setFinishRequested() {
    if (!m_isCancelled)
        m_isFinishRequested = true;
}

// Counts just while the session is asking whether the capture is complete; a press at another time
// is dropped, as is one after a finish or cancel.
void ScrollSession::setContinueScrollingRequested() {
    if (m_isCompletionConfirmationActive && !m_isCancelled && !m_isFinishRequested)
        m_isContinueScrollingRequested = true;
}

QFuture<void> ScrollSession::wait(std::chrono::nanoseconds delay) { return m_timer.wait(delay); }

// An empty optional means that the end position is unknown, which differs from false. It is the
// immediate answer when there is neither an override nor an accessibility target.
QFuture<std::optional<bool>> ScrollSession::readScrolledToEnd() {
    if (m_env.readScrolledToEnd)
        return m_env.readScrolledToEnd();
    if (!m_accessibilityTarget)
        return QtFuture::makeReadyFuture(std::optional<bool>());
    // QPromise can be moved but not copied; the shared pointer lets the callback hold it after
    // this function has returned.
    auto promise = std::make_shared<QPromise<std::optional<bool>>>();
    promise->start();
    atspi::AccessibilityScanQueue::shared().isScrolledToEnd(*m_accessibilityTarget, this,
                                                            [promise](std::optional<bool> atEnd) {
                                                                promise->addResult(atEnd);
                                                                promise->finish();
                                                            });
    return promise->future();
}

void ScrollSession::focusTarget() {
    if (m_env.focusTarget)
        m_env.focusTarget();
    else if (m_accessibilityTarget)
        atspi::AccessibilityScanQueue::shared().grabFocus(*m_accessibilityTarget);
}

QPoint ScrollSession::eventPoint() const { return m_env.toDevice(m_rect.center()); }

void ScrollSession::restorePointer() {
    // The stored position is cleared after use, so a second call, such as the destructor's, does
    // not move the pointer again.
    if (m_pointerAtStart && m_env.scroller) {
        m_env.scroller->movePointer(*m_pointerAtStart);
        m_pointerAtStart.reset();
    }
}

// Returns nothing both when no frame was stitched and when the image cannot be composed. The flag
// is passed on unchanged, so a partial picture stays marked as such.
std::optional<CaptureResult> ScrollSession::exportResult(bool isIncomplete) {
    if (m_registrar.stitchedImage().isEmpty()) {
        AppLogger::log(QStringLiteral("[ScrollSession] No frames captured"), LogLevel::warning);
        return std::nullopt;
    }
    AppLogger::log(QStringLiteral("[ScrollSession] Incremental stitching completed: frames=%1").arg(frameCount()),
                   LogLevel::info);
    // The held footer band ends the image once.
    QImage image = m_registrar.takeStitchedImage().toImage();
    if (image.isNull()) {
        AppLogger::log(QStringLiteral("[ScrollSession] Stitched-image composition failed"), LogLevel::warning);
        return std::nullopt;
    }
    AppLogger::log(QStringLiteral("[ScrollSession] Stitching completed: %1\u00d7%2").arg(image.width()).arg(image.height()),
                   LogLevel::success);
    return CaptureResult{std::move(image), CaptureMode::scroll, QDateTime::currentDateTime(), m_displayId, std::nullopt,
                         isIncomplete};
}

std::optional<CaptureResult> ScrollSession::exportAfterFailure(const QString& reason) {
    AppLogger::log(QStringLiteral("[ScrollSession] %1; exporting frames stitched before the failure: %2")
                       .arg(reason)
                       .arg(frameCount()),
                   LogLevel::warning);
    // What was stitched so far is still delivered, marked incomplete; with no frames there is
    // still no result.
    return exportResult(true);
}

QFuture<std::optional<CaptureResult>> ScrollSession::run() {
    // Shared between the member, which the destructor uses, and the lambdas below, which outlive
    // this call.
    auto promise = std::make_shared<QPromise<std::optional<CaptureResult>>>();
    promise->start();
    m_runPromise = promise;
    const auto finish = [promise](std::optional<CaptureResult> result) {
        // The destructor may have completed the promise first; a result is delivered once.
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(result));
        promise->finish();
    };
    const auto startStream = [this, finish] {
        std::shared_ptr<ScrollRegionFrameStream> stream =
            ScrollRegionFrameStream::start(m_displayId, m_rect, excludedWindowIDs());
        if (stream)
            AppLogger::log(QStringLiteral("[ScrollSession] Using SCStream frame capture"), LogLevel::info);
        else
            AppLogger::log(QStringLiteral("[ScrollSession] SCStream frame capture unavailable; falling back to "
                                          "per-frame screenshots"),
                           LogLevel::warning);
        // The stop is stored before the result goes out, so a caller that starts the next run as
        // soon as it has the result finds the task to wait for. Without a stream there is nothing
        // to wait for.
        captureAndStitch(stream).then(this, [stream, finish](std::optional<CaptureResult> result) {
            // The stop runs in the background; the next run waits for it.
            previousStreamStopTask() = stream ? stream->stop() : QFuture<void>();
            finish(std::move(result));
        });
    };
    // Cancel is looked at after the delay and again after the wait for the old stream, because it
    // can arrive during either.
    const auto afterStartWait = [this, finish, startStream] {
        if (m_isCancelled)
            return finish(std::nullopt);
        QFuture<void> previous = previousStreamStopTask();
        // A default-constructed future has no state to continue from, so validity is tested first.
        if (previous.isValid() && !previous.isFinished()) {
            AppLogger::log(QStringLiteral("[ScrollSession] Waiting for the previous SCStream to stop"), LogLevel::info);
            previous.then(this, [this, finish, startStream] {
                previousStreamStopTask() = QFuture<void>();
                if (m_isCancelled)
                    return finish(std::nullopt);
                startStream();
            });
            return;
        }
        previousStreamStopTask() = QFuture<void>();
        startStream();
    };
    // Passing the session as context runs the step in its thread and drops it if the session is
    // gone by then.
    wait(m_tuning.initialCaptureDelay).then(this, afterStartWait);
    return promise->future();
}

} // namespace vesk
