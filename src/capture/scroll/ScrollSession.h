#pragma once

#include "capture/CaptureResult.h"
#include "capture/scroll/ScrollFrameStream.h"
#include "capture/scroll/SessionTimer.h"
#include "capture/scroll/stitch/FrameRegistrar.h"
#include "capture/scroll/stitch/RegistrationHost.h"
#include "capture/scroll/stitch/ScrollCapturePhase.h"
#include "capture/scroll/stitch/ScrollSessionTuning.h"
#include "platform/SyntheticScroll.h"
#include "platform/atspi/AccessibilityScrollLocator.h"

#include <QFuture>
#include <QObject>
#include <QPoint>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

template <typename T>
class QPromise;

namespace vesk::detail {
template <typename T>
class Answer;
} // namespace vesk::detail

namespace vesk {

class ScreenCaptureSvc;

// How the wheel events of one smooth step went.
enum class SmoothScrollDelivery {
    allDelivered,  // every event was posted (also with no weights)
    noneDelivered, // nothing was posted; the caller falls back to a single event
    someDelivered, // the series stopped after at least one event
};

// What a session uses of the world around it, so that tests can put a clock and a script in
// its place. Everything left empty takes the program's own.
struct ScrollSessionEnvironment {
    SteadyClock* clock = nullptr;    // the 700 ms stream limit; SystemClock when null
    TimerFactory* timers = nullptr;  // every wait; SystemClock when null
    // A still of an area of a display with our windows left out (the per-frame road);
    // ScreenCaptureSvc::captureArea when empty.
    std::function<QFuture<std::optional<CaptureResult>>(std::uint32_t, const QRectF&, const std::set<std::uint32_t>&)>
        captureArea;
    // The wheel; ScrollSession::platformScroller() when null, and none of that means
    // posting input is not possible here.
    std::shared_ptr<SyntheticScroll> scroller;
    // Whether the page is at its end: true, false or unknown. When empty, the accessibility
    // target is asked through the accessibility queue (every reading unknown without one).
    std::function<QFuture<std::optional<bool>>()> readScrolledToEnd;
    // Gives the accessibility target the keyboard focus (result ignored); when empty, the
    // accessibility queue does it.
    std::function<void()> focusTarget;
    // Device pixels of the virtual desktop for a logical point; the screens' ratios when
    // empty.
    std::function<QPoint(const QPointF&)> toDevice;
};

// One scrolling capture: the selection, the tuning, the progress and the user's commands.
// The service makes one per capture and awaits its run; the loop, the acquisition of frames
// and the wheel steps work on it one operation at a time on the GUI thread, each an
// asynchronous step continued here. Registration (the stitched image, the last frame, the
// advances and the frame count) is the registrar's alone; acquisition alone writes
// lastStreamSequence, the wheel steps alone didActivateTargetApp, the service the command
// flags and the review isCompletionConfirmationActive.
class ScrollSession : public QObject, public RegistrationHost {
    Q_OBJECT
public:
    using ExcludedWindows = std::function<std::set<std::uint32_t>()>;
    using CaptureOutcome = ScrollStitcher::CaptureOutcome;
    using Completion = std::function<void(std::optional<CaptureResult>)>;

    ScrollSession(std::uint32_t displayId, const QRectF& rect, ExcludedWindows excludedWindowIDs,
                  std::optional<atspi::AccessibilityScrollTarget> accessibilityTarget,
                  std::optional<std::int64_t> targetPid, ScrollSessionTuning tuning = {},
                  ScrollSessionEnvironment environment = {}, QObject* parent = nullptr);
    // XTEST on an X11 session; nothing elsewhere.
    static std::shared_ptr<SyntheticScroll> platformScroller();
    // Finishes every pending wait and a run still awaited with nothing; puts the pointer
    // back.
    ~ScrollSession() override;

    std::uint32_t displayId() const { return m_displayId; }
    const QRectF& rect() const { return m_rect; }
    std::set<std::uint32_t> excludedWindowIDs() const { return m_excludedWindowIDs ? m_excludedWindowIDs() : std::set<std::uint32_t>{}; }
    const std::optional<atspi::AccessibilityScrollTarget>& accessibilityTarget() const { return m_accessibilityTarget; }
    std::optional<std::int64_t> targetPid() const { return m_targetPid; }
    const ScrollSessionTuning& tuning() const { return m_tuning; }
    FrameRegistrar& registrar() { return m_registrar; }
    const FrameRegistrar& registrar() const { return m_registrar; }
    int frameCount() const { return m_registrar.frameCount(); }
    bool didActivateTargetApp() const { return m_didActivateTargetApp; }
    int lastStreamSequence() const { return m_lastStreamSequence; }
    bool hasUnresolvedAlignmentGap() const { return m_hasUnresolvedAlignmentGap; }
    // Logical pixels one wheel click moved the page, measured; nothing before a measure.
    std::optional<double> pixelsPerClick() const;
    Completion completion;

    // The command flags, written by the service (and by tests) only through these.
    bool isCancelled() const override { return m_isCancelled; }
    bool isFinishRequested() const override { return m_isFinishRequested; }
    bool isContinueScrollingRequested() const { return m_isContinueScrollingRequested; }
    bool isCompletionConfirmationActive() const { return m_isCompletionConfirmationActive; }
    // Cancel clears a pending finish and continue in the same step.
    void setCancelled();
    // Ignored once cancelled.
    void setFinishRequested();
    // Honoured only while the completion review runs.
    void setContinueScrollingRequested();

    // The whole run: the start wait, the frame stream (or per-frame stills when one of our
    // windows covers the area or the stream cannot start), the loop, and the stop of the
    // stream afterwards, which the next run awaits before it starts its own.
    QFuture<std::optional<CaptureResult>> run();
    // The loop of one capture over `frameStream` (null: per-frame stills).
    QFuture<std::optional<CaptureResult>> captureAndStitch(std::shared_ptr<ScrollFrameStream> frameStream);

    // Frame acquisition over the session's frame stream (see setFrameStream).
    void setFrameStream(std::shared_ptr<ScrollFrameStream> frameStream) { m_frameStream = std::move(frameStream); }
    QFuture<std::optional<QImage>> captureFrame();
    QFuture<std::optional<QImage>> acquireFrameWithRetries();
    QFuture<std::optional<QImage>> acquireFrame();
    QFuture<std::optional<QImage>> recaptureAtSamePosition() override;

    // The wheel steps.
    QFuture<SmoothScrollDelivery> scrollSmoothly();
    QFuture<bool> scrollOneWheelEvent();
    QFuture<void> activateTargetAppIfNeeded();
    // The clicks the next step sends, and how a smooth step spreads them.
    int nextStepClicks() const;
    static std::vector<int> spreadClicks(int clicks, const std::array<double, 10>& weights);
    // Takes the measure of one click from a step of `clicks` that ended in `outcome`, when
    // registration measured its advance (`measuredBefore`: the registrar's count of measured
    // advances before the step).
    void noteStepAdvance(int clicks, CaptureOutcome outcome, int measuredBefore);
    // At least two verified steps agree with the measure of one click: only then does the
    // distance asked stand for the distance moved.
    bool isClickMeasureSettled() const;
    // How many rows of a frame `frameHeight` rows high the page should have moved since a
    // frame last showed it move: the clicks since then times the measure of one; 0 before
    // the measure has settled.
    int expectedStepRows(int frameHeight) const;
    // The distance of one step in logical pixels; nothing when the selection gives none.
    std::optional<double> wheelScrollDistance() const;
    // A frame that did not change may still have moved: between the fixed bars the last
    // frame shows nothing that could tell. The loop scrolls on, counting the distance, for
    // up to kBlankStretchFrames frame heights since the page was last seen to move.
    static constexpr int kBlankStretchFrames = 6;
    bool crossesBlankStretch() const;

    // The completion review and the exports.
    QFuture<ScrollControlAction> runCompletionReview();
    QFuture<CaptureOutcome> captureAfterContinue();
    std::optional<CaptureResult> exportResult(bool isIncomplete);
    std::optional<CaptureResult> exportAfterFailure(const QString& reason);

    QFuture<void> wait(std::chrono::nanoseconds delay) override;

signals:
    void phaseChanged(vesk::ScrollCapturePhase phase);

private:
    struct Loop;
    struct Review;

    void emitPhase(const ScrollCapturePhase& phase) { emit phaseChanged(phase); }
    QFuture<std::optional<QImage>> perFrameStill();
    QFuture<std::optional<bool>> readScrolledToEnd();
    void focusTarget();
    QPoint eventPoint() const;
    // The scrolled program named by targetPid has exited.
    bool targetGone() const;
    void restorePointer();

    // The loop's steps (ScrollSessionLoop.cpp).
    void firstFrame(const std::shared_ptr<Loop>& loop);
    void automaticStep(const std::shared_ptr<Loop>& loop);
    void afterScroll(const std::shared_ptr<Loop>& loop, bool scrolled);
    void afterAcquire(const std::shared_ptr<Loop>& loop, std::optional<QImage> frame);
    void afterRegister(const std::shared_ptr<Loop>& loop, CaptureOutcome outcome);
    void continueAfterStep(const std::shared_ptr<Loop>& loop, bool keepDuplicates);
    void startReview(const std::shared_ptr<Loop>& loop);
    void afterManualStep(const std::shared_ptr<Loop>& loop, CaptureOutcome outcome);
    bool checkpoint(const std::shared_ptr<Loop>& loop);
    void finishOnRequest(const std::shared_ptr<Loop>& loop);
    void stopWithFailure(const std::shared_ptr<Loop>& loop, const QString& reason);
    void endLoop(const std::shared_ptr<Loop>& loop, std::optional<CaptureResult> result);
    // Answers a loop still awaited with nothing (the session is going away).
    void abandonLoop();
    void readWasAtBottom(const std::shared_ptr<Loop>& loop, std::function<void()> then);

    // The review's poll (ScrollSessionReview.cpp).
    void reviewPoll(const std::shared_ptr<Review>& review);
    void endReview(const std::shared_ptr<Review>& review, ScrollControlAction action);

    // Acquisition's steps (ScrollSessionAcquisition.cpp).
    struct StreamWait;
    void pollStream(const std::shared_ptr<StreamWait>& w);
    void retryCapture(const std::shared_ptr<detail::Answer<std::optional<QImage>>>& answer, std::size_t n);
    // The look after the stability window, again while the page still changes between looks
    // or still shows the last registered frame (so many more looks at most for each).
    void lookAgain(const detail::Answer<std::optional<QImage>>& answer, const QImage& previous, int changingLeft,
                   int unmovedLeft);

    // Fixed.
    std::uint32_t m_displayId;
    QRectF m_rect;
    ExcludedWindows m_excludedWindowIDs;
    std::optional<atspi::AccessibilityScrollTarget> m_accessibilityTarget;
    std::optional<std::int64_t> m_targetPid;
    ScrollSessionTuning m_tuning;
    ScrollSessionEnvironment m_env;

    SessionTimer m_timer;
    FrameRegistrar m_registrar;
    std::shared_ptr<ScrollFrameStream> m_frameStream;

    // State.
    bool m_didActivateTargetApp = false;
    int m_lastStreamSequence = 0;
    bool m_isCancelled = false;
    bool m_isFinishRequested = false;
    bool m_isCompletionConfirmationActive = false;
    bool m_isContinueScrollingRequested = false;
    bool m_hasUnresolvedAlignmentGap = false;

    // Calibration of the wheel: the clicks of the last step and the measured pixels per
    // click (logical) of the steps whose advance was verified.
    int m_lastStepClicks = 0;
    int m_stepsScrolled = 0;
    std::vector<double> m_clickSamples;
    // The step after a first duplicate: a busy target may apply the step that seemed to do
    // nothing only now, so this one adds a single click and measures nothing.
    bool m_isRetryStep = false;
    // Clicks sent since a frame last showed the page move: the late clicks of a step that
    // seemed to do nothing are part of what the next frame shows.
    int m_clicksSinceMovement = 0;
    std::optional<QPoint> m_pointerAtStart;

    // The run and the loop being awaited, finished with nothing at teardown.
    std::shared_ptr<QPromise<std::optional<CaptureResult>>> m_runPromise;
    std::shared_ptr<Loop> m_loop;
};

} // namespace vesk

