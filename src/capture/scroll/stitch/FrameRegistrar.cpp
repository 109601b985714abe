/*
 * Registers each captured frame against the last accepted one and appends the rows that are new to
 * the stitched image. Pixel work runs on a thread pool over copies of the state, and continuations
 * bring the results back to this object's thread, where the members are changed. A duplicate or
 * unmatched frame goes through waits and recaptures at the same position, then the recaptured
 * frames are registered newest first, and a predicted step may follow. A result replaces the
 * stitched image it was computed from, so one registration must end before the next begins. Rows
 * appended by prediction leave a seam that later frames may confirm.
 */
#include "capture/scroll/stitch/FrameRegistrar.h"

#include "capture/scroll/stitch/ExactRegistration.h"
#include "capture/scroll/stitch/RegistrationRules.h"
#include "foundation/AppLogger.h"

#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <tuple>

namespace vesk {

using ScrollStitcher::AppendPlan;
using ScrollStitcher::CaptureOutcome;

namespace {

// Hands the input image and last frame back, because apply() assigns both whatever the outcome; an
// empty result here would erase the capture. The missing advance makes apply() skip the advance
// bookkeeping.
CaptureProcessingResult unchanged(CaptureOutcome outcome, const RegistrationInputs& in) {
    return {outcome, in.stitched, in.lastFrame, std::nullopt};
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// Tells whether `frame` shows the content of `before` moved up by `rows`, from the pixels that
// carry information. It serves to confirm a predicted seam from frames further apart than one
// step.
bool overlapsAtRows(const QImage& before, const QImage& frame, int rows) {
    using namespace ScrollStitcher;
    // The frames must share at least one row: with a height of 800, 799 is the largest shift that
    // can be compared and 800 leaves no overlap. Zero would compare the frames in place, which
    // says nothing of a movement.
    if (before.size() != frame.size() || rows <= 0 || rows >= frame.height())
        return false;
    const GrayFrame a = grayFrame(before), b = grayFrame(frame);
    const Band wide = band(frame.width(), frame.height(), 0.02);
    const InformativePixelComparison at = compareInformativePixels(a, b, wide, rows);
    // The evidence count keeps a nearly blank overlap from passing as agreement merely because
    // nothing in it differs. The limits are tighter than the 6 and 0.1 of
    // decidePredictedFallback(), since a pass here closes a pending seam for good.
    return at.evidenceCount >= 24 && at.difference <= 3 && at.changedRatio <= 0.05f;
}

// Works from its arguments alone, so it can run on a pool thread while the registrar's members
// stay untouched. Cheap and certain tests come first: equal bytes, then exact registration, then
// the tolerant searches, then the stitched tail. The size limit is checked before anything is
// composed. `announceStitching` is called on the thread that runs this function.
CaptureProcessingResult registerCapturedFrame(const RegistrationInputs& in, const QImage& frame,
                                              const std::function<void()>& announceStitching) {
    using namespace ScrollStitcher;
    const int width = frame.width(), height = frame.height();
    // Shared, because an appended result keeps these signatures for the next registration, where
    // this frame is the last one and need not be scanned again.
    auto signatures = std::make_shared<const RowSignatures>(rowSignatures(frame));

    // The gray renderings serve the tolerant tests only; each is made once, when first asked.
    std::optional<GrayFrame> grayStore, lastGrayStore;
    // The returned reference points into the local optional, so it holds until the function
    // returns and must not be kept in the result.
    const auto gray = [&]() -> const GrayFrame& {
        if (!grayStore)
            grayStore = grayFrame(frame);
        return *grayStore;
    };
    const auto lastFrameGray = [&]() -> const GrayFrame& {
        if (!lastGrayStore)
            lastGrayStore = grayFrame(in.lastFrame);
        return *lastGrayStore;
    };

    if (!in.lastFrame.isNull() && imagesHaveIdenticalBytes(in.lastFrame, frame))
        return unchanged(CaptureOutcome::duplicate, in);

    if (in.stitched.isEmpty()) {
        // The 64-bit 4 comes first so that the whole product is computed in 64 bits. A frame of
        // 1920 by 1080 counts as 8,294,400 bytes, while 40000 by 20000 gives 3,200,000,000, more
        // than a 32-bit int can hold.
        if (std::int64_t{4} * width * height <= in.maxOutputBytes) {
            // The first frame is taken whole and carries no advance, so apply() counts it but
            // records no displacement and leaves the seam state alone.
            CaptureProcessingResult first{CaptureOutcome::appended, StitchedImage(frame), frame, std::nullopt};
            first.lastSignatures = signatures;
            return first;
        }
        return {CaptureOutcome::limitExceeded, StitchedImage(), in.lastFrame, std::nullopt};
    }

    // Exact registration first: rows whose bytes moved unchanged settle the advance, however
    // far it is and whatever the content (dark, noisy, repeating, blank).
    std::optional<ExactAdvance> exact;
    bool moved = false;
    if (!in.lastFrame.isNull() && in.lastFrame.size() == frame.size()) {
        std::shared_ptr<const RowSignatures> last = in.lastSignatures;
        // The kept signatures are absent after a fixed-plan append, which resets them, and are of
        // no use at another size. They are then computed anew from the last frame itself.
        if (!last || !last->hasSize(width, height))
            last = std::make_shared<const RowSignatures>(rowSignatures(in.lastFrame));
        // `moved` can be set even when no advance is returned; it then keeps the tolerant
        // stationary test below from calling the frame a duplicate.
        exact = findExactAdvance(*last, *signatures, in.expectedAdvance, &moved);
    }

    std::optional<AppendPlan> plan;
    PlanSource source = PlanSource::stitchedTail;
    int fixedTop = 0;
    SeamEvidence evidence = SeamEvidence::measured;
    if (exact) {
        if (exact->kind == ExactKind::stationary)
            return unchanged(CaptureOutcome::duplicate, in);
        // The new rows are the last `advance` rows of the frame: at height 800 and advance 300
        // they start at row 500. An advance of 1000, possible across a long blank stretch, would
        // give -200, so the start is held at 0 and the whole frame is new.
        plan = AppendPlan{width, exact->advance, std::max(0, height - exact->advance)};
        source = PlanSource::lastFrame;
        fixedTop = exact->fixedTop;
        // Periodic and counted advances both rest on the distance the scroll asked for, so their
        // seam is marked as taken from that distance and waits for a later advance to confirm it.
        evidence = exact->kind == ExactKind::measured ? SeamEvidence::measured : SeamEvidence::scrollDistance;
    } else if (in.lastFrame.isNull()) {
        // Nothing to register against but the stitched image itself: its tail is all there is,
        // so its plan is taken as it comes.
        plan = recoverFromStitchedTail(in.stitched, frame, gray());
        if (!plan)
            return unchanged(CaptureOutcome::noMatch, in);
    } else {
        // The tolerant tests, for frames whose bytes do not settle it. Content that left a
        // blank frame behind moved, however still the tolerant test finds the two.
        if (!moved && isFrameStationary(in.lastFrame, frame, gray(), in.stationaryPrior, &lastFrameGray()))
            return unchanged(CaptureOutcome::duplicate, in);
        if (in.lastFrame.size() == frame.size() && width >= 80 && height >= 140) {
            plan = findFrameAdvance(in.lastFrame, lastFrameGray(), frame, gray(), in.overlapPrior);
            source = PlanSource::lastFrame;
        }
        if (!plan) {
            // The first pass of registerFrame() stops here, so that an uncertain frame is captured
            // again before the weaker tail match is tried. Recaptured frames come in with the
            // fallback allowed.
            if (!in.tailFallback)
                return unchanged(CaptureOutcome::noMatch, in);
            plan = recoverFromStitchedTail(in.stitched, frame, gray());
            source = PlanSource::stitchedTail;
            // The tail match must also fit the advance known so far, unlike the case without a
            // last frame, where there is nothing to hold it against.
            if (!plan || !RegistrationRules::acceptsTailAdvance(plan->advanceRows, in.priorAdvance, in.defaultAdvance,
                                                                height))
                return unchanged(CaptureOutcome::noMatch, in);
        }
    }

    // Both counts go into the estimate because they can differ: at height 800 an advance of 1000
    // leaves 800 new rows, and the larger 1000 is what is counted. The footer rows are added to
    // the stitched height for the same reason, to cover the full output.
    const int newRows = std::max(0, height - plan->nextStartRow);
    const std::int64_t estimate =
        appendSizeEstimate(std::max(plan->width, in.stitched.width()), in.stitched.height() + in.stitched.footerRows(),
                           std::max(newRows, plan->advanceRows), width, height);
    if (estimate > in.maxOutputBytes)
        return unchanged(CaptureOutcome::limitExceeded, in);
    // Announced after the limit check, so a frame refused for its size does not switch the phase
    // to stitching.
    if (announceStitching)
        announceStitching();
    const std::optional<StitchedImage> composed = appendFrame(in.stitched, in.lastFrame, frame, *plan, source, fixedTop);
    if (!composed)
        return unchanged(CaptureOutcome::compositionFailed, in);
    // The seam's first frame lies `seamRows` behind the last frame, so its distance to this one is
    // the sum. With 240 predicted rows and a new advance of 200 the two are compared at 440.
    const bool seamConfirmed =
        !in.seamBefore.isNull() && overlapsAtRows(in.seamBefore, frame, in.seamRows + plan->advanceRows);
    CaptureProcessingResult result{CaptureOutcome::appended, *composed, frame, plan->advanceRows, seamConfirmed};
    result.evidence = evidence;
    result.lastSignatures = signatures;
    // Bar heights come from exact registration alone. Without them apply() keeps the values it
    // already has.
    if (exact)
        result.fixedRows = std::pair{exact->fixedTop, exact->fixedBottom};
    return result;
}

// The state of one registerFrame() call, passed from continuation to continuation by shared
// pointer, which keeps it alive between the asynchronous steps. Each path must end in one call of
// finish(), or the caller's future never completes. `first` holds the outcome of the first pass
// and is the answer when a stop cuts the confirmation short.
struct FrameRegistrar::Confirmation {
    QPromise<CaptureOutcome> promise;
    CaptureOutcome first = CaptureOutcome::noMatch;
    bool allowsPredictedFallback = false;
    std::vector<QImage> frames;
    int stationaryCount = 0;
    std::size_t delayIndex = 0; // the delay now being worked on

    void finish(CaptureOutcome outcome) {
        promise.addResult(outcome);
        promise.finish();
    }
};

// The phase type is registered with the meta-object system so that phaseChanged can carry it
// through queued connections. The pool is Qt's global one, shared with the rest of the process,
// hence the waiting on individual futures in the destructor.
FrameRegistrar::FrameRegistrar(RegistrationHost& host, ScrollSessionTuning tuning, QObject* parent)
    : QObject(parent), m_host(host), m_tuning(std::move(tuning)), m_pool(QThreadPool::globalInstance()) {
    qRegisterMetaType<ScrollCapturePhase>();
}

FrameRegistrar::~FrameRegistrar() {
    // The background steps post to this object; they must end before it does.
    for (QFuture<void>& work : m_inFlight)
        work.waitForFinished();
}

// A moved-from object has no promised content, so a fresh image is assigned to make the
// registrar's own copy definitely empty.
StitchedImage FrameRegistrar::takeStitchedImage() {
    StitchedImage image = std::move(m_stitchedImage);
    m_stitchedImage = StitchedImage();
    return image;
}

// Each pool task must be handed in here, since the destructor waits for the listed ones. Finished
// tasks are dropped on the way, which keeps the list from growing over a long capture.
void FrameRegistrar::track(const QFuture<void>& work) {
    m_inFlight.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    m_inFlight.append(work);
}

// A finish request ends the confirmation loop just as a cancel does. apply() looks at the cancel
// alone, so a frame already being registered when a finish is requested is still stored.
bool FrameRegistrar::stopRequested() const { return m_host.isCancelled() || m_host.isFinishRequested(); }

// Copies the members into RegistrationInputs before the work starts, so the pool thread never
// reads state that this thread may change. The returned future completes after apply() has updated
// the members.
QFuture<CaptureOutcome> FrameRegistrar::processCapturedFrame(const QImage& frameIn, bool tailFallback) {
    const QImage frame = asStitchFormat(frameIn);
    emit phaseChanged(ScrollCapturePhase::comparing());

    RegistrationInputs in;
    in.stitched = m_stitchedImage;
    in.lastFrame = m_lastFrame;
    in.priorAdvance = m_lastAdvanceRows;
    in.defaultAdvance = m_lastAdvanceRows == 0 ? RegistrationRules::defaultAdvance(frame.height()) : 0;
    // The requested scroll distance is preferred, then the last advance, then the default. With
    // 240 requested and a last advance of 200 the search starts from 240; with no request it
    // starts from 200.
    in.overlapPrior = m_expectedAdvanceRows > 0 ? m_expectedAdvanceRows
                      : in.priorAdvance > 0     ? in.priorAdvance
                                                : in.defaultAdvance;
    // Uses the verified advance rather than the last one, because a predicted step changes the
    // last advance without any pixels having borne it out.
    in.stationaryPrior = m_lastVerifiedAdvanceRows > 0 ? m_lastVerifiedAdvanceRows : in.defaultAdvance;
    in.expectedAdvance = m_expectedAdvanceRows;
    in.lastSignatures = m_lastSignatures;
    in.maxOutputBytes = m_tuning.maxOutputBytes;
    in.tailFallback = tailFallback;
    in.seamBefore = m_seamBefore;
    in.seamRows = m_seamRows;

    QFuture<CaptureProcessingResult> work;
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
        // An empty frame has nothing to register or to store.
        work = QtFuture::makeReadyFuture(unchanged(CaptureOutcome::noMatch, in));
    } else {
        // The hop to the GUI thread for the stitching phase is queued: it is delivered before
        // the result, which comes back the same way after it.
        const auto announce = [this] {
            QMetaObject::invokeMethod(
                this, [this] { emit phaseChanged(ScrollCapturePhase::stitching()); }, Qt::QueuedConnection);
        };
        // The task holds its own copies of the inputs and the frame. `announce` does hold `this`,
        // which stays valid because the task is tracked and the destructor waits for it.
        work = QtConcurrent::run(m_pool, [in, frame, announce] { return registerCapturedFrame(in, frame, announce); });
        track(QFuture<void>(work));
    }
    const int prior = in.priorAdvance;
    return work.then(this, [this, frame, prior, tailFallback](const CaptureProcessingResult& result) {
        return apply(result, frame, prior, tailFallback);
    });
}

// Takes a pool result into the members, on this object's thread. A cancelled session returns
// before any of them changes, so a late result cannot alter the image.
CaptureOutcome FrameRegistrar::apply(const CaptureProcessingResult& result, const QImage& frame, int priorAdvance,
                                     bool tailFallback) {
    if (m_host.isCancelled())
        return CaptureOutcome::failed;
    if (result.outcome == CaptureOutcome::noMatch)
        AppLogger::log(QStringLiteral("[ScrollSession] Registration failed: frame=%1x%2, predicted=%3, tailFallback=%4")
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(priorAdvance)
                           .arg(boolText(tailFallback)),
                       LogLevel::warning);
    if (result.outcome == CaptureOutcome::appended && tailFallback)
        AppLogger::log(QStringLiteral("[ScrollSession] Recovered registration from the stitched-image tail"),
                       LogLevel::info);
    m_stitchedImage = result.stitchedImage;
    m_lastFrame = result.lastFrame;
    // For the other outcomes the last frame is the same as before, so the signatures kept for it
    // still belong to it.
    if (result.outcome == CaptureOutcome::appended) {
        m_lastSignatures = result.lastSignatures;
        // Bars measured across a blank stretch are the stretch's own rows, not bars.
        if (result.fixedRows && result.evidence == SeamEvidence::measured) {
            std::tie(m_fixedTopRows, m_fixedBottomRows) = *result.fixedRows;
            // The rows that scroll between the bars: a height of 800 with bars of 60 and 40 leaves
            // 700.
            m_contentRows = result.lastFrame.height() - m_fixedTopRows - m_fixedBottomRows;
        }
    }
    if (result.advanceRows) {
        m_lastAdvanceRows = *result.advanceRows;
        m_lastVerifiedAdvanceRows = *result.advanceRows;
        // Advances taken from the scroll distance are left out, as counting them would measure the
        // request against itself.
        m_lastAdvanceMeasured = result.evidence == SeamEvidence::measured && result.outcome == CaptureOutcome::appended;
        m_measuredAdvances += m_lastAdvanceMeasured ? 1 : 0;
        AppLogger::log(QStringLiteral("[ScrollSession] Accepted displacement: advance=%1, predicted=%2")
                           .arg(*result.advanceRows)
                           .arg(priorAdvance),
                       LogLevel::info);
        if (result.evidence == SeamEvidence::scrollDistance)
            AppLogger::log(QStringLiteral("[ScrollSession] The pixels agree with several displacements or show "
                                          "nothing to match; took the scroll distance asked: advance=%1")
                               .arg(*result.advanceRows),
                           LogLevel::info);
    }
    if (result.outcome == CaptureOutcome::appended) {
        ++m_frameCount;
        AppLogger::log(QStringLiteral("[ScrollSession] Captured frame %1").arg(m_frameCount), LogLevel::info);
        if (result.advanceRows) {
            // Any appended frame that has an advance moves the pending predicted seam: either this
            // frame confirms it or its distance grows by the advance.
            noteRowsAfterPrediction(*result.advanceRows, result.seamConfirmed);
            noteAdvance(result.evidence);
        }
    }
    return result.outcome;
}

// Keeps one flag for a seam still waiting for proof. Any further accepted advance confirms the one
// before, then the flag is set for the new one: with two scroll-distance advances in a row, the
// first is confirmed and the second waits.
void FrameRegistrar::noteAdvance(SeamEvidence evidence) {
    if (m_scrollDistanceSeam)
        AppLogger::log(QStringLiteral("[ScrollSession] The page moved on after a displacement taken from the scroll "
                                      "distance; that seam is confirmed"),
                       LogLevel::info);
    // The page could move on, so the step before was not stopped short by the page's end:
    // it moved the whole distance asked. A seam taken from the distance waits for the next.
    m_scrollDistanceSeam = evidence == SeamEvidence::scrollDistance;
}

// Answers false when no signatures are kept, which is the case before the first frame and after a
// fixed-plan append. False therefore does not prove that the frame has content.
bool FrameRegistrar::lastFrameIsBlank() const {
    if (!m_lastSignatures || m_lastSignatures->isEmpty())
        return false;
    return m_lastSignatures->isBlank(m_fixedTopRows + 1, m_lastSignatures->height - m_fixedBottomRows);
}

// Tests a recaptured frame in three steps: equal bytes, exact registration, then the tolerant
// comparison. Exact registration gets 0 as the distance, meaning unknown, and its answer is final
// when it gives one. Without a last frame nothing can be stationary, so the result is false.
QFuture<bool> FrameRegistrar::isStationaryAgainstLastFrame(const QImage& frameIn) {
    if (m_lastFrame.isNull())
        return QtFuture::makeReadyFuture(false);
    const QImage frame = asStitchFormat(frameIn);
    const QImage last = m_lastFrame;
    const std::shared_ptr<const ScrollStitcher::RowSignatures> lastSignatures = m_lastSignatures;
    const int p = m_lastVerifiedAdvanceRows >= 1 ? m_lastVerifiedAdvanceRows
                                                 : RegistrationRules::defaultAdvance(frame.height());
    QFuture<bool> work = QtConcurrent::run(m_pool, [last, lastSignatures, frame, p] {
        using namespace ScrollStitcher;
        if (imagesHaveIdenticalBytes(last, frame))
            return true;
        // The bytes settle it where they can: a caret or a spinner that changed is no movement.
        if (lastSignatures && lastSignatures->hasSize(frame.width(), frame.height()))
            if (const auto exact = findExactAdvance(*lastSignatures, rowSignatures(frame), 0))
                return exact->kind == ExactKind::stationary;
        return isFrameStationary(last, frame, grayFrame(frame), p);
    });
    track(QFuture<void>(work));
    return work;
}

// Chooses what to do with a frame that no registration could place, `g` being the step to assume.
// The order matters: a real short movement is looked for before a full step is assumed, and the
// two duplicate tests come before the prediction, which would otherwise append rows already
// stored.
FrameRegistrar::Decision FrameRegistrar::decidePredictedFallback(const QImage& last, const QImage& frame, int g,
                                                                 bool scrollDistance, const StitchedImage& stitched) {
    using namespace ScrollStitcher;
    const GrayFrame pg = grayFrame(last);
    const GrayFrame cg = grayFrame(frame);
    const int w = frame.width(), h = frame.height();
    const bool comparable = last.size() == frame.size() && pg.hasSize(w, h) && cg.hasSize(w, h);
    // Do the frames agree with the page having moved the distance the scroll asked for? Rows
    // that repeat also agree with a few rows' movement; that distance is then the one to
    // take, not the smallest. (Agreement with a step that is only the last advance proves
    // nothing on such rows.)
    bool agreesAtStep = false;
    if (scrollDistance && comparable && g >= 1 && g < h) {
        const InformativePixelComparison at = compareInformativePixels(pg, cg, band(w, h, 0.02), g);
        // Looser than overlapsAtRows(), since this supports a distance the scroll already asked
        // for. The evidence count still keeps blank frames from counting as agreement.
        agreesAtStep = at.evidenceCount >= 24 && at.difference <= 6 && at.changedRatio <= 0.1f;
    }
    // `g` travels along as the advance to expect next. If the page moved 40 rows where 240 were
    // expected, 40 rows are appended but 240 stays the last advance.
    if (!agreesAtStep)
        if (const auto small = findSmallAdvance(last, frame, pg, cg))
            return {DecisionKind::shortAdvance, *small, g};
    if (!RegistrationRules::allowsPredictedStep(g, w, h))
        return {};
    // The stitched content ends above a held bottom bar, so its tail lines up with the
    // frame's rows above that bar.
    const int startRow = std::max(0, h - g - stitched.footerRows());
    // With a height of 800, a step of 240 and a footer of 50, `startRow` is 510, and 240 rows from
    // there end at 750, where the bar begins. If the stitched tail already holds them, appending
    // would repeat them.
    if (isDuplicateTail(stitched, frame, w, g, startRow))
        return {DecisionKind::duplicateTail, {}, 0};
    if (comparable && g < h) {
        const Band b = band(w, h, 0.02);
        const InformativePixelComparison c0 = compareInformativePixels(pg, cg, b, 0);
        const InformativePixelComparison cs = compareInformativePixels(pg, cg, b, g);
        // The frames must agree in place and agree clearly less at the step. With equal changed
        // ratios, a difference of 1 in place against 4 at the step means stationary, while 1
        // against 2 does not. Content that looks alike at both positions is thus left to the
        // prediction.
        if (c0.evidenceCount >= 24 && cs.evidenceCount >= 24 && c0.difference <= 6 && c0.changedRatio <= 0.08f &&
            (cs.difference >= c0.difference + 2 || cs.changedRatio >= c0.changedRatio + 0.03f))
            return {DecisionKind::stationary, {}, 0};
    }
    return {agreesAtStep ? DecisionKind::confirmedPrediction : DecisionKind::predicted,
            AppendPlan{w, g, std::max(0, h - g)}, 0};
}

QFuture<CaptureOutcome> FrameRegistrar::applyPredictedFallback(const QImage& frameIn) {
    const QImage frame = asStitchFormat(frameIn);
    // A predicted step is cut from the new frame by its distance to the last one, so both an
    // earlier frame of the same size and a stitched image must exist.
    if (m_stitchedImage.isEmpty() || m_lastFrame.isNull() || m_lastFrame.size() != frame.size())
        return QtFuture::makeReadyFuture(CaptureOutcome::noMatch);
    // The distance the scroll asked for, when the session knows it; the last advance else.
    const int g = m_expectedAdvanceRows > 0 ? m_expectedAdvanceRows
                  : m_lastAdvanceRows > 0   ? m_lastAdvanceRows
                                            : RegistrationRules::defaultAdvance(frame.height());
    const bool scrollDistance = m_expectedAdvanceRows > 0;
    const QImage last = m_lastFrame;
    const StitchedImage stitched = m_stitchedImage;
    QFuture<Decision> work = QtConcurrent::run(m_pool, [last, frame, g, scrollDistance, stitched] {
        return decidePredictedFallback(last, frame, g, scrollDistance, stitched);
    });
    track(QFuture<void>(work));
    // The decision is made on the pool, but the append changes members and so happens in this
    // continuation. The session may have been cancelled meanwhile, hence the check before anything
    // is stored.
    return work.then(this, [this, frame](const Decision& decision) {
        if (m_host.isCancelled())
            return CaptureOutcome::failed;
        switch (decision.kind) {
        case DecisionKind::shortAdvance:
            return appendWithFixedPlan(
                frame, decision.plan, decision.expectedAdvanceRows,
                QStringLiteral("Short displacement detected near page bottom: advance=%1; nextExpected=%2")
                    .arg(decision.plan.advanceRows)
                    .arg(decision.expectedAdvanceRows),
                FixedPlan::shortAdvance);
        case DecisionKind::confirmedPrediction:
            return appendWithFixedPlan(
                frame, decision.plan, decision.plan.advanceRows,
                QStringLiteral("Visual overlap has no unique match; the recaptured frame agrees with the scroll "
                               "distance advance=%1")
                    .arg(decision.plan.advanceRows),
                FixedPlan::confirmedStep);
        case DecisionKind::predicted:
            return appendWithFixedPlan(
                frame, decision.plan, decision.plan.advanceRows,
                QStringLiteral("Visual overlap has no unique match; using fixed wheel displacement advance=%1")
                    .arg(decision.plan.advanceRows),
                FixedPlan::predictedStep);
        case DecisionKind::duplicateTail:
            AppLogger::log(QStringLiteral("[ScrollSession] Fixed-step append segment already exists at the image tail; "
                                          "no movement detected"),
                           LogLevel::info);
            return CaptureOutcome::duplicate;
        case DecisionKind::stationary:
            AppLogger::log(QStringLiteral("[ScrollSession] Original-position content matches better than predicted "
                                          "displacement; duplicate tail append rejected"),
                           LogLevel::info);
            return CaptureOutcome::duplicate;
        case DecisionKind::unavailable:
            break;
        }
        return CaptureOutcome::noMatch;
    });
}

// Appends by a plan already decided and updates the same state as apply(), with one split: a
// predicted step opens or extends an unconfirmed seam, while the other two kinds count as real
// advances. Both early returns come before any member changes.
CaptureOutcome FrameRegistrar::appendWithFixedPlan(const QImage& frame, const AppendPlan& plan, int nextLastAdvanceRows,
                                                   const QString& message, FixedPlan kind) {
    const bool usesPrediction = kind == FixedPlan::predictedStep;
    const int newRows = std::max(0, frame.height() - plan.nextStartRow);
    const std::int64_t estimate = ScrollStitcher::appendSizeEstimate(
        std::max(plan.width, m_stitchedImage.width()), m_stitchedImage.height() + m_stitchedImage.footerRows(), newRows,
        frame.width(), frame.height());
    if (estimate > m_tuning.maxOutputBytes)
        return CaptureOutcome::limitExceeded;
    emit phaseChanged(ScrollCapturePhase::stitching());
    const std::optional<StitchedImage> composed =
        ScrollStitcher::appendFrame(m_stitchedImage, m_lastFrame, frame, plan, ScrollStitcher::PlanSource::lastFrame);
    if (!composed)
        return CaptureOutcome::compositionFailed;
    m_stitchedImage = *composed;
    // Must run before m_lastFrame is replaced, since the frame before the first predicted step is
    // the one to keep. Further predicted steps leave it in place and add their rows: two steps of
    // 240 put the seam 480 rows back, and an advance of 200 is then checked at 680.
    if (usesPrediction && m_seamBefore.isNull())
        m_seamBefore = m_lastFrame;
    else if (!usesPrediction)
        noteRowsAfterPrediction(plan.advanceRows, !m_seamBefore.isNull() &&
                                                      overlapsAtRows(m_seamBefore, frame, m_seamRows + plan.advanceRows));
    if (usesPrediction)
        m_seamRows += plan.advanceRows;
    else
        noteAdvance(kind == FixedPlan::shortAdvance ? SeamEvidence::measured : SeamEvidence::scrollDistance);
    m_lastFrame = frame;
    // The old signatures describe the frame just replaced. A size check cannot tell them from
    // current ones, so they are dropped and the next registration computes them from the new last
    // frame.
    m_lastSignatures.reset();
    m_lastAdvanceRows = nextLastAdvanceRows;
    // A predicted step leaves the verified advance alone, so the stationary tests keep working
    // from the last distance that had support.
    if (!usesPrediction)
        m_lastVerifiedAdvanceRows = plan.advanceRows;
    // Only pixels that alone settled the advance measure the wheel.
    m_lastAdvanceMeasured = kind == FixedPlan::shortAdvance;
    m_measuredAdvances += m_lastAdvanceMeasured ? 1 : 0;
    ++m_frameCount;
    AppLogger::log(QStringLiteral("[ScrollSession] %1; appended frame %2").arg(message).arg(m_frameCount),
                   LogLevel::warning);
    return usesPrediction ? CaptureOutcome::appendedUsingPrediction : CaptureOutcome::appended;
}

// Does nothing while no predicted seam is open, which a null m_seamBefore marks. A confirmation
// clears the frame and the row count together, so the next predicted step starts a new seam from
// zero.
void FrameRegistrar::noteRowsAfterPrediction(int rows, bool confirmed) {
    if (m_seamBefore.isNull())
        return;
    if (confirmed) {
        AppLogger::log(QStringLiteral("[ScrollSession] A later frame overlaps the frame before the predicted step; "
                                      "predicted rows confirmed"),
                       LogLevel::info);
        m_seamBefore = QImage();
        m_seamRows = 0;
        return;
    }
    // Once the page has moved a whole frame past it, no frame can show that seam again: it
    // stays unconfirmed for the rest of the capture.
    m_seamRows += rows;
}

// Runs a first pass at once and returns a future for the final outcome. Duplicate and unmatched
// frames alone go on to confirmation; anything else, a failure or a reached limit included, ends
// the call. The expected advance is kept in a member because the recaptured frames of this call
// use it too, and negative values become 0, meaning unknown.
QFuture<CaptureOutcome> FrameRegistrar::registerFrame(const QImage& frame, bool allowsPredictedFallback,
                                                      int expectedAdvanceRows) {
    m_expectedAdvanceRows = std::max(0, expectedAdvanceRows);
    auto c = std::make_shared<Confirmation>();
    c->allowsPredictedFallback = allowsPredictedFallback;
    c->promise.start();
    QFuture<CaptureOutcome> result = c->promise.future();
    processCapturedFrame(frame, false).then(this, [this, c](CaptureOutcome outcome) {
        if (outcome != CaptureOutcome::duplicate && outcome != CaptureOutcome::noMatch) {
            c->finish(outcome);
            return;
        }
        c->first = outcome;
        confirmNext(c);
    });
    return result;
}

// One turn of a loop built from continuations: wait, recapture, stationary test, then the next
// delay. A stop ends it with the first outcome; when the delays run out, the collected frames are
// judged.
void FrameRegistrar::confirmNext(const std::shared_ptr<Confirmation>& c) {
    if (c->delayIndex >= m_tuning.frameConfirmationDelays.size()) {
        concludeConfirmation(c);
        return;
    }
    if (stopRequested()) {
        c->finish(c->first);
        return;
    }
    const std::size_t number = c->delayIndex + 1;
    AppLogger::log(QStringLiteral("[ScrollSession] %1; waiting and recapturing at the same position #%2")
                       .arg(c->first == CaptureOutcome::duplicate ? QStringLiteral("Duplicate frame requires confirmation")
                                                                  : QStringLiteral("Registration uncertain"))
                       .arg(number),
                   LogLevel::info);
    // A wait that is cut short counts as finished, however it ends.
    m_host.wait(m_tuning.frameConfirmationDelays[c->delayIndex])
        .then(this, [this, c] { afterConfirmationWait(c); })
        .onCanceled(this, [this, c] { afterConfirmationWait(c); });
}

// The stop is checked again because the wait may have ended early on account of it, and a
// recapture would then be wasted.
void FrameRegistrar::afterConfirmationWait(const std::shared_ptr<Confirmation>& c) {
    if (stopRequested()) {
        c->finish(c->first);
        return;
    }
    // A cancelled recapture is treated as one without a frame, so the loop still moves on and the
    // promise is still fulfilled.
    m_host.recaptureAtSamePosition()
        .then(this, [this, c](const std::optional<QImage>& frame) { afterRecapture(c, frame); })
        .onCanceled(this, [this, c] { afterRecapture(c, std::nullopt); });
}

void FrameRegistrar::afterRecapture(const std::shared_ptr<Confirmation>& c, const std::optional<QImage>& frame) {
    const std::size_t number = c->delayIndex + 1;
    if (!frame || frame->isNull()) {
        AppLogger::log(QStringLiteral("[ScrollSession] Stability recapture #%1 produced no frame").arg(number),
                       LogLevel::warning);
        // The failed attempt uses up its delay without adding a frame. That shortfall later rules
        // out a duplicate verdict.
        ++c->delayIndex;
        confirmNext(c);
        return;
    }
    c->frames.push_back(*frame);
    isStationaryAgainstLastFrame(*frame).then(this, [this, c](bool stationary) {
        if (stationary)
            ++c->stationaryCount;
        if (stopRequested()) {
            c->finish(c->first);
            return;
        }
        ++c->delayIndex;
        confirmNext(c);
    });
}

void FrameRegistrar::concludeConfirmation(const std::shared_ptr<Confirmation>& c) {
    // Without a recaptured frame a first verdict of duplicate was never confirmed, so the call
    // ends as unmatched.
    if (c->frames.empty()) {
        c->finish(CaptureOutcome::noMatch);
        return;
    }
    reprocessRecaptured(c, static_cast<int>(c->frames.size()) - 1);
}

// Tries the recaptured frames one after another, each starting when the previous result has been
// applied. Three frames give the indexes 2, 1, 0; the first one that yields neither duplicate nor
// no match ends the call, and -1 means that none did.
void FrameRegistrar::reprocessRecaptured(const std::shared_ptr<Confirmation>& c, int index) {
    if (index < 0) {
        const bool everyDelayProduced = c->frames.size() == m_tuning.frameConfirmationDelays.size();
        // A duplicate needs a stationary frame from each delay. With three delays and two frames,
        // both stationary, the counts 2 and 3 differ and the position stays uncertain.
        if (everyDelayProduced && c->stationaryCount == static_cast<int>(c->frames.size())) {
            c->finish(CaptureOutcome::duplicate);
            return;
        }
        // Prediction is reserved for a first pass that found no match. After a first verdict of
        // duplicate the page may not have moved at all, and a predicted step could store the same
        // rows twice.
        if (c->first == CaptureOutcome::noMatch && c->allowsPredictedFallback) {
            applyPredictedFallback(c->frames.back()).then(this, [c](CaptureOutcome outcome) { c->finish(outcome); });
            return;
        }
        c->finish(CaptureOutcome::noMatch);
        return;
    }
    // Newest first: the latest view of this position is the most settled.
    processCapturedFrame(c->frames[static_cast<std::size_t>(index)], true).then(this, [this, c, index](CaptureOutcome outcome) {
        if (outcome != CaptureOutcome::duplicate && outcome != CaptureOutcome::noMatch) {
            c->finish(outcome);
            return;
        }
        reprocessRecaptured(c, index - 1);
    });
}

} // namespace vesk
