// The wheel steps: a smooth step of ten weighted events, a single event as the fallback,
// the activation of the application under the selection, and the calibration that turns
// a step's distance into wheel clicks.
//
// X11 core wheel clicks carry no distance: each click scrolls what the target's toolkit
// decides (Qt three lines, GTK 3 the page size to the power 2/3, browsers their own step).
// So the session measures how far one click moved the page from its verified advances and
// sends as many clicks as make up the step, never so many that consecutive frames stop
// overlapping.

#include "capture/scroll/ScrollSession.h"
#include "capture/scroll/ScrollSessionAsync.h"

#include "foundation/AppLogger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace vesk {

namespace {

constexpr int kMaxClicksPerStep = 40;
// The expected advance of one step stays within this share of the frame, so that each
// frame overlaps the one before.
constexpr double kMaxStepShareOfFrame = 0.75;

bool processExists(std::int64_t pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

void logPermissionMissing(bool smooth) {
    AppLogger::log(smooth ? QStringLiteral("[ScrollSession] Event synthesis permission missing; smooth wheel scrolling unavailable")
                          : QStringLiteral("[ScrollSession] Event synthesis permission missing; wheel-scroll fallback unavailable"),
                   LogLevel::warning);
}

void logNoEvent() {
    AppLogger::log(QStringLiteral("[ScrollSession] Could not create the wheel CGEvent"), LogLevel::warning);
}

} // namespace

bool ScrollSession::targetGone() const { return m_targetPid && *m_targetPid > 0 && !processExists(*m_targetPid); }

std::optional<double> ScrollSession::wheelScrollDistance() const {
    const double height = m_rect.height();
    if (std::isnan(height) || height < 0)
        return std::nullopt;
    const double product = height * m_tuning.normalScrollFactor;
    if (!(product >= 1))
        return std::nullopt;
    return std::min(product, m_tuning.normalScrollCap);
}

std::optional<double> ScrollSession::pixelsPerClick() const {
    if (m_clickSamples.empty())
        return std::nullopt;
    std::vector<double> sorted = m_clickSamples;
    std::ranges::sort(sorted);
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

int ScrollSession::nextStepClicks() const {
    const std::optional<double> distance = wheelScrollDistance();
    const std::optional<double> perClick = pixelsPerClick();
    // The first steps, until two have measured a click, send one click each: the least
    // that can move the page, so the measure never costs overlap, and a first measure taken
    // from a target that also applied clicks queued before it is checked by a second. So
    // does the retry after a step that showed no movement: should that step still reach the
    // page, the two together move it one click more than a step, which the next frame
    // still overlaps.
    if (!distance || !perClick || *perClick <= 0 || m_stepsScrolled == 0 || m_clickSamples.size() < 2 ||
        m_isRetryStep)
        return 1;
    int clicks = std::clamp(int(std::lround(*distance / *perClick)), 1, kMaxClicksPerStep);
    // Bars fixed at the top and bottom of the area do not scroll: the overlap is kept in the
    // rows between them.
    double scrolling = m_rect.height();
    const int frameHeight = m_registrar.lastFrame().height();
    if (m_registrar.contentRows() > 0 && frameHeight > 0)
        scrolling = std::min(scrolling, m_registrar.contentRows() * m_rect.height() / frameHeight);
    const int keepOverlap = std::max(1, int(std::floor(kMaxStepShareOfFrame * scrolling / *perClick)));
    return std::min(clicks, keepOverlap);
}

std::vector<int> ScrollSession::spreadClicks(int clicks, const std::array<double, 10>& weights) {
    std::vector<int> spread;
    double before = 0;
    for (double w : weights) {
        const double upTo = before + w;
        spread.push_back(int(std::lround(clicks * upTo)) - int(std::lround(clicks * before)));
        before = upTo;
    }
    return spread;
}

void ScrollSession::noteStepAdvance(int clicks, CaptureOutcome outcome, int measuredBefore) {
    // Only an advance the pixels measured in this step, not one taken from the scroll
    // distance, which would measure the measure itself.
    if (outcome != CaptureOutcome::appended || clicks <= 0 || !m_registrar.lastAdvanceWasMeasured() ||
        m_registrar.measuredAdvances() == measuredBefore)
        return;
    const int verified = m_registrar.lastVerifiedAdvanceRows();
    const int frameHeight = m_registrar.lastFrame().height();
    if (verified <= 0 || frameHeight <= 0 || m_rect.height() <= 0)
        return;
    const double devicePerLogical = frameHeight / m_rect.height();
    const double sample = verified / devicePerLogical / clicks;
    // Once two steps agree on the measure, a step that moved far less is not one: a first
    // measure of a target that applied clicks queued from before would lock in no other.
    if (const auto current = pixelsPerClick(); current && isClickMeasureSettled() && sample < *current * 0.5)
        return;
    m_clickSamples.push_back(sample);
}

bool ScrollSession::isClickMeasureSettled() const {
    const std::optional<double> median = pixelsPerClick();
    if (!median)
        return false;
    const double tolerance = std::max(1.5, 0.03 * *median);
    return std::ranges::count_if(m_clickSamples, [&](double s) { return std::abs(s - *median) <= tolerance; }) >= 2;
}

int ScrollSession::expectedStepRows(int frameHeight) const {
    const std::optional<double> perClick = pixelsPerClick();
    if (!perClick || !isClickMeasureSettled() || m_clicksSinceMovement <= 0 || frameHeight <= 0 ||
        !(m_rect.height() > 0))
        return 0;
    return int(std::lround(m_clicksSinceMovement * *perClick * frameHeight / m_rect.height()));
}

bool ScrollSession::crossesBlankStretch() const {
    const int frameHeight = m_registrar.lastFrame().height();
    if (!isClickMeasureSettled() || frameHeight <= 0 || !m_registrar.lastFrameIsBlank())
        return false;
    return expectedStepRows(frameHeight) < kBlankStretchFrames * frameHeight;
}

QFuture<void> ScrollSession::activateTargetAppIfNeeded() {
    const std::shared_ptr<SyntheticScroll> scroller = m_env.scroller;
    if (!scroller || !m_targetPid || *m_targetPid == ::getpid() || !processExists(*m_targetPid))
        return QtFuture::makeReadyFuture();
    if (m_didActivateTargetApp && scroller->isProcessActive(*m_targetPid))
        return QtFuture::makeReadyFuture();
    m_didActivateTargetApp = true;
    if (!scroller->activateProcessWindow(*m_targetPid, eventPoint()))
        return QtFuture::makeReadyFuture();
    return wait(m_tuning.targetActivationDelay);
}

QFuture<bool> ScrollSession::scrollOneWheelEvent() {
    if (m_isCancelled || m_isFinishRequested)
        return QtFuture::makeReadyFuture(false);
    const std::shared_ptr<SyntheticScroll> scroller = m_env.scroller;
    if (!scroller || !scroller->isPermitted()) {
        logPermissionMissing(false);
        return QtFuture::makeReadyFuture(false);
    }
    return activateTargetAppIfNeeded().then(this, [this, scroller] {
        if (!wheelScrollDistance()) {
            AppLogger::log(QStringLiteral("[ScrollSession] Selection has no valid scroll distance; stopping the single "
                                          "wheel event"),
                           LogLevel::warning);
            return false;
        }
        if (!m_pointerAtStart)
            m_pointerAtStart = scroller->pointerPosition();
        const int clicks = nextStepClicks();
        if (!scroller->scrollAt(eventPoint(), clicks)) {
            logNoEvent();
            return false;
        }
        m_lastStepClicks = clicks;
        m_clicksSinceMovement += clicks;
        ++m_stepsScrolled;
        return true;
    });
}

QFuture<SmoothScrollDelivery> ScrollSession::scrollSmoothly() {
    const std::shared_ptr<SyntheticScroll> scroller = m_env.scroller;
    if (!scroller || !scroller->isPermitted()) {
        logPermissionMissing(true);
        return QtFuture::makeReadyFuture(SmoothScrollDelivery::noneDelivered);
    }
    detail::Answer<SmoothScrollDelivery> answer;
    activateTargetAppIfNeeded().then(this, [this, scroller, answer] {
        if (m_accessibilityTarget)
            focusTarget();
        if (!wheelScrollDistance()) {
            AppLogger::log(QStringLiteral("[ScrollSession] Selection has no valid scroll distance; stopping smooth "
                                          "wheel scrolling"),
                           LogLevel::warning);
            return answer(SmoothScrollDelivery::noneDelivered);
        }
        if (!m_pointerAtStart)
            m_pointerAtStart = scroller->pointerPosition();
        // The point and the clicks are fixed once per step, before the first event.
        const QPoint point = eventPoint();
        auto spread = std::make_shared<std::vector<int>>(spreadClicks(nextStepClicks(), m_tuning.smoothWheelWeights));
        auto sent = std::make_shared<int>(0);
        auto step = std::make_shared<std::function<void(std::size_t)>>();
        *step = [this, scroller, answer, point, spread, sent, weak = std::weak_ptr(step)](std::size_t i) {
            const auto stopped = [&] {
                if (*sent > 0) {
                    m_lastStepClicks = *sent;
                    m_clicksSinceMovement += *sent;
                    ++m_stepsScrolled;
                }
                answer(i == 0 ? SmoothScrollDelivery::noneDelivered : SmoothScrollDelivery::someDelivered);
            };
            if (i == spread->size()) {
                m_lastStepClicks = *sent;
                m_clicksSinceMovement += *sent;
                ++m_stepsScrolled;
                return answer(SmoothScrollDelivery::allDelivered);
            }
            if (m_isCancelled || m_isFinishRequested)
                return stopped();
            // An event without clicks only waits its interval.
            if ((*spread)[i] > 0) {
                if (!scroller->scrollAt(point, (*spread)[i])) {
                    logNoEvent();
                    return stopped();
                }
                *sent += (*spread)[i];
            }
            auto next = weak.lock();
            wait(m_tuning.smoothWheelInterval).then(this, [next, i] {
                if (next)
                    (*next)(i + 1);
            });
        };
        // Each pending wait holds the chain; it lets go after the last event.
        (*step)(0);
    });
    return answer.future();
}

} // namespace vesk
