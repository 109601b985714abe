// The body of one scrolling capture: the first frame, then scroll, settle, capture and
// register until the content stops moving, accessibility reports the page's end, a limit
// or a failure stops it, or the user finishes or cancels. Commands are flags read at the
// checkpoints between the steps; each step is awaited before the next begins.

#include "capture/scroll/ScrollSession.h"
#include "capture/scroll/ScrollSessionAsync.h"

#include "foundation/AppLogger.h"

namespace vesk {

// Runs one capture as a chain of continuations on the session, each holding this record until the
// answer is given. A round goes from automaticStep through afterScroll, afterAcquire and
// afterRegister to continueAfterStep, which starts the next round or stops at the step limit.
// Apparent ends of the page lead to startReview, whose answer either ends the loop or feeds one
// more frame through afterManualStep back into the rounds. A step that ends the loop must return
// at once, because giving the answer does not stop the code that follows it.
struct ScrollSession::Loop {
    detail::Answer<std::optional<CaptureResult>> answer;
    int steps = 0;      // steps made, the current one not included
    int duplicates = 0; // consecutive duplicate outcomes
    // Read before the wheel moves; nothing means accessibility could not tell. Only a definite
    // false counts in reachedBottom, so unknown before and true after is no transition, and such a
    // page ends through the duplicate count instead.
    std::optional<bool> wasAtBottom;
    bool atBottomNow = false;
    // The registrar's count of measured advances before this step; noteStepAdvance compares
    // against it to know whether this step added a measure.
    int measuredBefore = 0;

    // Accessibility saw this step move the page from not at its end to its end.
    bool reachedBottom() const { return wasAtBottom == false && atBottomNow; }
};

namespace {

void log(const QString& message, LogLevel level) { AppLogger::log(QStringLiteral("[ScrollSession] ") + message, level); }

} // namespace

QFuture<std::optional<CaptureResult>> ScrollSession::captureAndStitch(std::shared_ptr<ScrollFrameStream> frameStream) {
    m_frameStream = std::move(frameStream);
    auto loop = std::make_shared<Loop>();
    // Kept besides the continuations so that abandonLoop can still answer a caller when no further
    // step will run.
    m_loop = loop;
    firstFrame(loop);
    return loop->answer.future();
}

// The pointer goes back before the answer is given, so whoever awaits the result finds it already
// restored. Callers return straight after this call.
void ScrollSession::endLoop(const std::shared_ptr<Loop>& loop, std::optional<CaptureResult> result) {
    restorePointer();
    loop->answer(std::move(result));
}

// Harmless for a loop that has already ended, since Answer drops every value after the first. For
// the same reason, a step still holding the loop cannot replace this empty result later.
void ScrollSession::abandonLoop() {
    if (m_loop)
        m_loop->answer(std::nullopt);
    m_loop.reset();
}

// False means the loop has already been answered here and the caller must return without touching
// it further. Cancel is tested first, so it gives nothing even where a finish would have exported
// the frames stitched so far.
bool ScrollSession::checkpoint(const std::shared_ptr<Loop>& loop) {
    if (m_isCancelled) {
        endLoop(loop, std::nullopt);
        return false;
    }
    if (m_isFinishRequested) {
        finishOnRequest(loop);
        return false;
    }
    return true;
}

void ScrollSession::finishOnRequest(const std::shared_ptr<Loop>& loop) {
    log(QStringLiteral("Completion requested; exporting currently stitched frames: %1").arg(frameCount()), LogLevel::info);
    // An open gap does not prevent the export the user asked for; it only marks the result as
    // incomplete.
    endLoop(loop, exportResult(m_hasUnresolvedAlignmentGap));
}

void ScrollSession::stopWithFailure(const std::shared_ptr<Loop>& loop, const QString& reason) {
    endLoop(loop, exportAfterFailure(reason));
}

// Stores the reading before `then` runs, so the step started by `then` is always judged against
// the page's state from before its own wheel events.
void ScrollSession::readWasAtBottom(const std::shared_ptr<Loop>& loop, std::function<void()> then) {
    readScrolledToEnd().then(this, [loop, then = std::move(then)](std::optional<bool> atEnd) {
        loop->wasAtBottom = atEnd;
        then();
    });
}

// Only a cancel stops the capture here. With a finish already requested, one capture is still
// tried, and if it succeeds the single frame is registered and exported; if it fails, the retries
// give up at once and the result is nothing. The frame is taken without the second look of
// acquireFrame, as this loop has sent no wheel step whose late repaint could still be arriving.
void ScrollSession::firstFrame(const std::shared_ptr<Loop>& loop) {
    if (m_isCancelled)
        return endLoop(loop, std::nullopt);
    emitPhase(ScrollCapturePhase::capturing());
    acquireFrameWithRetries().then(this, [this, loop](std::optional<QImage> frame) {
        if (!frame) {
            log(QStringLiteral("Failed to capture the first frame"), LogLevel::warning);
            log(QStringLiteral("First frame could not be appended; no capture content available outcome=failed"),
                LogLevel::warning);
            return endLoop(loop, std::nullopt);
        }
        m_registrar.processCapturedFrame(*frame, false).then(this, [this, loop](CaptureOutcome outcome) {
            // Without an appended first frame there is nothing stitched to export, so every other
            // outcome ends with nothing rather than through stopWithFailure.
            if (outcome != CaptureOutcome::appended) {
                log(QStringLiteral("First frame could not be appended; no capture content available outcome=") +
                        ScrollStitcher::toRaw(outcome),
                    LogLevel::warning);
                return endLoop(loop, std::nullopt);
            }
            if (m_isFinishRequested)
                return finishOnRequest(loop);
            if (!checkpoint(loop))
                return;
            readWasAtBottom(loop, [this, loop] {
                loop->steps = 0;
                loop->duplicates = 0;
                emitPhase(ScrollCapturePhase::scrolling());
                automaticStep(loop);
            });
        });
    });
}

void ScrollSession::automaticStep(const std::shared_ptr<Loop>& loop) {
    loop->measuredBefore = m_registrar.measuredAdvances();
    // A program that has exited takes its window with it: the wheel would reach whatever is
    // behind, and frames of that are no part of the page.
    if (m_isCancelled || m_isFinishRequested || targetGone())
        return afterScroll(loop, false);
    scrollSmoothly().then(this, [this, loop](SmoothScrollDelivery delivery) {
        switch (delivery) {
        case SmoothScrollDelivery::allDelivered:
            return afterScroll(loop, true);
        // Some clicks have gone out, so the page may have moved. Falling back to the single event
        // would add distance on top of that, so the step counts as scrolled and its frame is
        // registered.
        case SmoothScrollDelivery::someDelivered:
            log(QStringLiteral("Only some smooth-scroll events were delivered; retaining displacement and capturing a "
                               "frame"),
                LogLevel::warning);
            return afterScroll(loop, true);
        case SmoothScrollDelivery::noneDelivered:
            // The flags may have changed while the smooth step ran, so they are read again before
            // another event is posted.
            if (m_isCancelled || m_isFinishRequested)
                return afterScroll(loop, false);
            scrollOneWheelEvent().then(this, [this, loop](bool posted) { afterScroll(loop, posted); });
            return;
        }
    });
}

void ScrollSession::afterScroll(const std::shared_ptr<Loop>& loop, bool scrolled) {
    // Must come before the test of `scrolled`: automaticStep also passes false when a command
    // arrived, and that has to end as a cancel or finish, not as a delivery failure.
    if (!checkpoint(loop))
        return;
    if (!scrolled)
        return stopWithFailure(loop, QStringLiteral("Could not continue delivering scroll events"));
    wait(m_tuning.scrollSettleDelay).then(this, [this, loop] {
        if (!checkpoint(loop))
            return;
        emitPhase(ScrollCapturePhase::capturing());
        acquireFrame().then(this, [this, loop](std::optional<QImage> frame) { afterAcquire(loop, std::move(frame)); });
    });
}

void ScrollSession::afterAcquire(const std::shared_ptr<Loop>& loop, std::optional<QImage> frame) {
    if (!frame) {
        // An empty frame has two causes: the retries ran out, or acquisition gave up because of a
        // cancel or finish. The checkpoint takes the second case, so only a real capture failure
        // is reported below.
        if (!checkpoint(loop))
            return;
        return stopWithFailure(loop, QStringLiteral("Repeated frame capture failed at the same scroll position"));
    }
    // Done while the frame was taken: it is dropped unregistered.
    if (m_isFinishRequested)
        return finishOnRequest(loop);
    if (targetGone())
        return stopWithFailure(loop, QStringLiteral("Could not continue delivering scroll events"));
    readScrolledToEnd().then(this, [this, loop, frame = *frame](std::optional<bool> atEnd) {
        // Unknown counts as not at the end.
        loop->atBottomNow = atEnd == true;
        emitPhase(ScrollCapturePhase::comparing());
        // A predicted step appends the rows the wheel should have moved. X11 wheel clicks
        // carry no distance, so until a verified advance has measured one click the
        // prediction would be a guess, and a wrong guess is a silent seam: refuse it then.
        const bool predictable = !loop->reachedBottom() && pixelsPerClick().has_value();
        // A step that reached the bottom may have been cut short by the end of the page, so its
        // wheel distance cannot stand in for a visual match and prediction is off for it.
        m_registrar.registerFrame(frame, predictable, expectedStepRows(frame.height()))
            .then(this, [this, loop](CaptureOutcome outcome) {
            afterRegister(loop, outcome);
        });
    });
}

namespace {

// A verified append after a predicted one says only that the newest seam is sound; the
// predicted seam itself stays a gap until a frame overlapping the one before it shows the
// prediction right. So does a seam taken from the scroll distance until the page moves on.
void updateGap(bool& gap, ScrollStitcher::CaptureOutcome outcome, bool seamUncertain) {
    using ScrollStitcher::CaptureOutcome;
    // Duplicate, failed, limitExceeded and compositionFailed leave the gap as it was. For example,
    // a predicted append sets it, a duplicate after that keeps it, and an appended frame with no
    // uncertain seam clears it.
    if (outcome == CaptureOutcome::appended)
        gap = seamUncertain;
    else if (outcome == CaptureOutcome::appendedUsingPrediction || outcome == CaptureOutcome::noMatch)
        gap = true;
}

} // namespace

void ScrollSession::afterRegister(const std::shared_ptr<Loop>& loop, CaptureOutcome outcome) {
    // The advance of a retry may hold the late clicks of the step before it.
    if (!m_isRetryStep)
        noteStepAdvance(m_lastStepClicks, outcome, loop->measuredBefore);
    if (outcome != CaptureOutcome::duplicate)
        m_clicksSinceMovement = 0;
    if (m_isCancelled)
        return endLoop(loop, std::nullopt);
    // Comes before the finish test because finishOnRequest passes this flag on to the export; the
    // other way round, a gap opened by this very step would be missed.
    updateGap(m_hasUnresolvedAlignmentGap, outcome, m_registrar.hasUncertainSeam());
    if (m_isFinishRequested)
        return finishOnRequest(loop);
    const bool reached = loop->reachedBottom();
    switch (outcome) {
    case CaptureOutcome::appendedUsingPrediction:
        log(QStringLiteral("Fixed-step stitching requires subsequent visual registration confirmation"),
            LogLevel::warning);
        [[fallthrough]];
    case CaptureOutcome::appended:
        if (reached) {
            log(QStringLiteral("Accessibility confirmed a transition to the page bottom"), LogLevel::info);
            return startReview(loop);
        }
        return continueAfterStep(loop, false);
    case CaptureOutcome::duplicate:
        // Tested before the duplicate is counted, so blank content does not add up to an end of
        // page. The clicks since the last movement are not reset on a duplicate, so the distance
        // keeps growing from step to step. A confirmed transition to the bottom takes precedence
        // and goes to the review.
        if (!reached && crossesBlankStretch()) {
            log(QStringLiteral("Blank content after automatic scroll step %1; crossing it by the scroll distance: "
                               "%2 rows so far")
                    .arg(loop->steps + 1)
                    .arg(expectedStepRows(m_registrar.lastFrame().height())),
                LogLevel::info);
            return continueAfterStep(loop, false);
        }
        ++loop->duplicates;
        // With a threshold of 2, the first duplicate makes the count 1 and leads to a retry that
        // keeps it; a second in a row makes it 2 and starts the review. When accessibility saw the
        // bottom reached, one duplicate is enough.
        if (loop->duplicates >= m_tuning.bottomDuplicateThreshold || reached) {
            log(QStringLiteral("No new content after automatic scroll step %1; finishing").arg(loop->steps + 1),
                LogLevel::info);
            return startReview(loop);
        }
        log(QStringLiteral("Single wheel event produced no displacement; bottom not confirmed; retrying once"),
            LogLevel::info);
        return continueAfterStep(loop, true);
    case CaptureOutcome::noMatch:
        return stopWithFailure(loop, reached ? QStringLiteral("Accessibility confirmed the page bottom, but the final "
                                                              "segment could not be registered reliably")
                                             : QStringLiteral("Repeated registration at the same scroll position remains "
                                                              "uncertain; stopping to avoid skipping unstitched content"));
    case CaptureOutcome::failed:
        return stopWithFailure(loop, QStringLiteral("Screenshot processing failed"));
    case CaptureOutcome::limitExceeded:
        return stopWithFailure(loop, QStringLiteral("Automatic scroll output exceeded the memory limit"));
    case CaptureOutcome::compositionFailed:
        return stopWithFailure(loop, QStringLiteral("Stitched-image composition failed"));
    }
}

void ScrollSession::continueAfterStep(const std::shared_ptr<Loop>& loop, bool keepDuplicates) {
    // `steps` leaves out the step just made, hence the + 1: with a limit of 3, the third step
    // finds 2 + 1 >= 3 and stops. A step that led to the review was not counted yet, so it and the
    // frame taken after a continue use up one step together.
    if (loop->steps + 1 >= m_tuning.maxAutoScrollSteps)
        return stopWithFailure(
            loop, QStringLiteral("Automatic scrolling reached the %1-step limit").arg(m_tuning.maxAutoScrollSteps));
    if (!keepDuplicates)
        loop->duplicates = 0;
    // Set for the step about to start and read again in afterRegister once its frame is
    // registered, so it must not change in between.
    m_isRetryStep = keepDuplicates;
    ++loop->steps;
    if (!checkpoint(loop))
        return;
    readWasAtBottom(loop, [this, loop] {
        emitPhase(ScrollCapturePhase::scrolling());
        automaticStep(loop);
    });
}

void ScrollSession::startReview(const std::shared_ptr<Loop>& loop) {
    runCompletionReview().then(this, [this, loop](ScrollControlAction action) {
        switch (action) {
        case ScrollControlAction::cancel:
            return endLoop(loop, std::nullopt);
        case ScrollControlAction::finish:
            // The review can end in finish with or without a request from the user. A requested
            // finish exports even across a gap, marked incomplete; without the request, a gap goes
            // down the failure path, and only a capture without one is exported as complete.
            if (m_isFinishRequested)
                return finishOnRequest(loop);
            if (m_hasUnresolvedAlignmentGap)
                return stopWithFailure(loop, QStringLiteral("An unrecoverable registration gap remains before the page "
                                                            "bottom"));
            return endLoop(loop, exportResult(false));
        case ScrollControlAction::continueScrolling:
            log(QStringLiteral("Continue requested during completion review; resuming automatic scrolling"),
                LogLevel::info);
            captureAfterContinue().then(this, [this, loop](CaptureOutcome outcome) { afterManualStep(loop, outcome); });
            return;
        }
    });
}

// Handles the frame taken after the user chose to continue. Unlike afterRegister it takes no
// measure of a click, since this movement did not come from a step of automaticStep with a known
// number of clicks.
void ScrollSession::afterManualStep(const std::shared_ptr<Loop>& loop, CaptureOutcome outcome) {
    if (outcome != CaptureOutcome::duplicate)
        m_clicksSinceMovement = 0;
    if (m_isCancelled)
        return endLoop(loop, std::nullopt);
    updateGap(m_hasUnresolvedAlignmentGap, outcome, m_registrar.hasUncertainSeam());
    if (m_isFinishRequested)
        return finishOnRequest(loop);
    switch (outcome) {
    case CaptureOutcome::appended:
        log(QStringLiteral("Appended target displacement potentially triggered by Space"), LogLevel::info);
        break;
    case CaptureOutcome::appendedUsingPrediction:
        log(QStringLiteral("Fixed-step stitching used after Space; result still requires confirmation"),
            LogLevel::warning);
        break;
    // Not a sign of the page's end here: the user asked to go on, so automatic scrolling resumes.
    case CaptureOutcome::duplicate:
        break;
    case CaptureOutcome::noMatch:
        return stopWithFailure(loop, QStringLiteral("Frame after Space could not be registered reliably; stopping to "
                                                    "avoid skipping unstitched content"));
    case CaptureOutcome::failed:
        return stopWithFailure(loop, QStringLiteral("Could not capture a stable frame after Space"));
    case CaptureOutcome::limitExceeded:
        return stopWithFailure(loop, QStringLiteral("Output after Space exceeded the memory limit"));
    case CaptureOutcome::compositionFailed:
        return stopWithFailure(loop, QStringLiteral("Stitched-image composition failed after Space"));
    }
    // Clears the duplicates that led to the review; if they were kept, the next unmoved frame
    // would reach the threshold at once and reopen it.
    continueAfterStep(loop, false);
}

} // namespace vesk
