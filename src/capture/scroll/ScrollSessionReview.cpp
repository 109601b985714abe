// The five-second completion review after scrolling ended, the capture of one frame after
// Continue, and the decision that ends the review.

#include "capture/scroll/ScrollSession.h"
#include "capture/scroll/ScrollSessionAsync.h"

#include "foundation/AppLogger.h"

namespace vesk {

struct ScrollSession::Review {
    detail::Answer<ScrollControlAction> answer;
    int second = 0; // the second being counted down
    int waits = 0;  // waits made in this second
};

namespace {

// The decision of one poll; a finish request wins over a continue seen at the same poll.
std::optional<ScrollControlAction> poll(bool cancelled, bool finish, bool continueRequested) {
    if (cancelled)
        return ScrollControlAction::cancel;
    if (finish)
        return ScrollControlAction::finish;
    if (continueRequested)
        return ScrollControlAction::continueScrolling;
    return std::nullopt;
}

} // namespace

QFuture<ScrollControlAction> ScrollSession::runCompletionReview() {
    m_isCompletionConfirmationActive = true;
    m_isContinueScrollingRequested = false;
    AppLogger::log(QStringLiteral("[ScrollSession] Frame confirmed stationary; showing a five-second completion review"),
                   LogLevel::info);
    auto review = std::make_shared<Review>();
    review->second = m_tuning.completionConfirmationSeconds;
    if (review->second <= 0)
        endReview(review, m_isCancelled ? ScrollControlAction::cancel
                          : m_isContinueScrollingRequested ? ScrollControlAction::continueScrolling
                                                           : ScrollControlAction::finish);
    else
        reviewPoll(review);
    return review->answer.future();
}

void ScrollSession::reviewPoll(const std::shared_ptr<Review>& review) {
    // A new second shows its count first.
    if (review->waits == 0)
        emitPhase(ScrollCapturePhase::completionPending(review->second));
    if (auto decision = poll(m_isCancelled, m_isFinishRequested, m_isContinueScrollingRequested))
        return endReview(review, *decision);
    wait(m_tuning.completionConfirmationPollDelay).then(this, [this, review] {
        if (++review->waits < m_tuning.completionConfirmationPollsPerSecond)
            return reviewPoll(review);
        review->waits = 0;
        if (--review->second > 0)
            return reviewPoll(review);
        endReview(review, m_isCancelled ? ScrollControlAction::cancel
                          : m_isContinueScrollingRequested ? ScrollControlAction::continueScrolling
                                                           : ScrollControlAction::finish);
    });
}

void ScrollSession::endReview(const std::shared_ptr<Review>& review, ScrollControlAction action) {
    // Together, on every way out, so a Continue never carries into the next review.
    m_isCompletionConfirmationActive = false;
    m_isContinueScrollingRequested = false;
    review->answer(action);
}

QFuture<ScrollStitcher::CaptureOutcome> ScrollSession::captureAfterContinue() {
    detail::Answer<CaptureOutcome> answer;
    wait(m_tuning.scrollSettleDelay).then(this, [this, answer] {
        if (m_isCancelled || m_isFinishRequested)
            return answer(CaptureOutcome::failed);
        emitPhase(ScrollCapturePhase::capturing());
        acquireFrame().then(this, [this, answer](std::optional<QImage> frame) {
            if (!frame)
                return answer(CaptureOutcome::failed);
            // After Continue a predicted step never stands in for a visual match.
            m_registrar.registerFrame(*frame, false).then(this, [answer](CaptureOutcome outcome) { answer(outcome); });
        });
    });
    return answer.future();
}

} // namespace vesk
