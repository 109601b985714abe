#pragma once

#include "capture/scroll/stitch/CaptureOutcome.h"
#include "capture/scroll/stitch/RegistrationHost.h"
#include "capture/scroll/stitch/RowSignatures.h"
#include "capture/scroll/stitch/ScrollCapturePhase.h"
#include "capture/scroll/stitch/ScrollSessionTuning.h"
#include "capture/scroll/stitch/ScrollStitcher.h"
#include "capture/scroll/stitch/StitchedImage.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <utility>
#include <memory>
#include <optional>

class QThreadPool;

namespace vesk {

// How the advance of an appended frame was settled.
enum class SeamEvidence {
    measured,       // the pixels alone: one advance explains the frames
    scrollDistance, // the pixels agree with the distance the scroll asked for, which alone picked
                    // it (rows that repeat, a blank stretch): sound once the page moves on
};

// What the background step of one registration hands back to the GUI thread.
struct CaptureProcessingResult {
    ScrollStitcher::CaptureOutcome outcome = ScrollStitcher::CaptureOutcome::noMatch;
    StitchedImage stitchedImage; // to be stored as the stitched image
    QImage lastFrame;            // to be stored as the last frame (null: none)
    std::optional<int> advanceRows; // the verified displacement, when rows were appended by it
    bool seamConfirmed = false;     // the appended frame overlaps the frame before a predicted step
    SeamEvidence evidence = SeamEvidence::measured;
    // The exact-registration signatures of lastFrame, and the rows of the bars that stayed
    // fixed at its top and bottom while the content moved (when the bytes settled it).
    std::shared_ptr<const ScrollStitcher::RowSignatures> lastSignatures{};
    std::optional<std::pair<int, int>> fixedRows{};
};

// What the background step of a registration reads of the session, copied when the call
// starts.
struct RegistrationInputs {
    StitchedImage stitched;
    QImage lastFrame;
    int priorAdvance = 0;    // the last advance
    int stationaryPrior = 0; // the last verified advance, else the default advance
    int overlapPrior = 0;    // the last advance, else the default advance
    int defaultAdvance = 0;  // 0.6 of the frame height while there is no last advance, else 0
    // Rows the scroll asked the content to move since a frame last showed it move (0:
    // unknown); it picks among repeating rows and crosses blank stretches.
    int expectedAdvance = 0;
    std::shared_ptr<const ScrollStitcher::RowSignatures> lastSignatures; // of lastFrame (null: made here)
    std::int64_t maxOutputBytes = 0;
    bool tailFallback = false;
    // The frame before an unconfirmed predicted step (null: none) and the rows appended since.
    QImage seamBefore;
    int seamRows = 0;
};

// True when `frame`, `rows` further down the page than `before`, shows `before`'s rows
// in place: the rows in between, however they were appended, are the page's own.
bool overlapsAtRows(const QImage& before, const QImage& frame, int rows);

// The pixel work of registering one frame, callable on any thread: the duplicate test, the
// first frame, the search against the last frame, the tail recovery with its acceptance
// rules, the memory limit and the append. `announceStitching` (may be empty) runs just
// before the composition. The frame must be 32-bit (asStitchFormat).
CaptureProcessingResult registerCapturedFrame(const RegistrationInputs& inputs, const QImage& frame,
                                              const std::function<void()>& announceStitching = {});

// Registers every frame of a scroll capture against the previous one and appends its new
// rows to the stitched image. It alone writes the stitched image, the last frame, the
// advances and the frame count; the session reads them. Lives on the GUI thread; the
// pixel work of each call runs on a pool thread on copies of its inputs, and only its
// plain result comes back. Calls are awaited one at a time.
class FrameRegistrar : public QObject {
    Q_OBJECT
public:
    using CaptureOutcome = ScrollStitcher::CaptureOutcome;

    explicit FrameRegistrar(RegistrationHost& host, ScrollSessionTuning tuning = {}, QObject* parent = nullptr);
    // Waits for background work still running.
    ~FrameRegistrar() override;

    const StitchedImage& stitchedImage() const { return m_stitchedImage; }
    // Hands the stitched image to the export, which may then free its strips as it composes.
    StitchedImage takeStitchedImage();
    const QImage& lastFrame() const { return m_lastFrame; }
    int lastAdvanceRows() const { return m_lastAdvanceRows; }
    int lastVerifiedAdvanceRows() const { return m_lastVerifiedAdvanceRows; }
    int frameCount() const { return m_frameCount; }
    const ScrollSessionTuning& tuning() const { return m_tuning; }
    // A predicted step was appended and no later frame has yet been seen to overlap the
    // frame before it: the rows at that seam may be too many or too few.
    bool hasUnconfirmedPrediction() const { return !m_seamBefore.isNull(); }
    // The last seam rests on the distance the scroll asked for (rows that repeat, a blank
    // stretch) and no later frame has shown the page move on: had the page's end stopped
    // it short, its rows would be too many.
    bool hasUnconfirmedScrollDistance() const { return m_scrollDistanceSeam; }
    // Either of the two: some seam is not known to be sound.
    bool hasUncertainSeam() const { return hasUnconfirmedPrediction() || hasUnconfirmedScrollDistance(); }
    // The last advance was measured from the pixels alone, so it can measure the wheel.
    bool lastAdvanceWasMeasured() const { return m_lastAdvanceMeasured; }
    // How many appended advances were measured so.
    int measuredAdvances() const { return m_measuredAdvances; }
    // Rows of the last frame between the bars fixed at its top and bottom (0: not known).
    int contentRows() const { return m_contentRows; }
    // The last frame shows nothing between those bars that could tell where it sits.
    bool lastFrameIsBlank() const;

    // Registers one frame and appends it; the first frame of a session comes with
    // `tailFallback` false.
    QFuture<CaptureOutcome> processCapturedFrame(const QImage& frame, bool tailFallback);
    // The registration after a scroll step: doubtful verdicts are confirmed by recaptures at
    // the same position, and a frame that cannot be registered may be appended with the
    // predicted step when `allowsPredictedFallback`.
    // `expectedAdvanceRows` (0: unknown) is what the scroll step should have moved, in rows
    // of the frame; the overlap search looks around it rather than around the last advance,
    // which after a short or a one-click step is far from this one.
    QFuture<CaptureOutcome> registerFrame(const QImage& frame, bool allowsPredictedFallback,
                                          int expectedAdvanceRows = 0);
    // True when the frame shows the last frame's content without movement.
    QFuture<bool> isStationaryAgainstLastFrame(const QImage& frame);
    // Appends a frame that could not be registered by a short or the predicted step.
    QFuture<CaptureOutcome> applyPredictedFallback(const QImage& frame);

signals:
    void phaseChanged(vesk::ScrollCapturePhase phase);

private:
    struct Confirmation;
    enum class DecisionKind { shortAdvance, confirmedPrediction, predicted, duplicateTail, stationary, unavailable };
    struct Decision {
        DecisionKind kind = DecisionKind::unavailable;
        ScrollStitcher::AppendPlan plan;
        int expectedAdvanceRows = 0;
    };

    CaptureOutcome apply(const CaptureProcessingResult& result, const QImage& frame, int priorAdvance,
                         bool tailFallback);
    // What a fixed plan rests on: a short movement the pixels found, the step the scroll
    // asked for with the frames agreeing, or that step alone (a prediction).
    enum class FixedPlan { shortAdvance, confirmedStep, predictedStep };
    CaptureOutcome appendWithFixedPlan(const QImage& frame, const ScrollStitcher::AppendPlan& plan,
                                       int nextLastAdvanceRows, const QString& message, FixedPlan kind);
    // Takes note of an appended frame's advance: a movement confirms a seam that rests on
    // the scroll distance, a new such seam waits for the next.
    void noteAdvance(SeamEvidence evidence);
    // `scrollDistance`: the step is the distance the scroll asked for, not the last advance.
    static Decision decidePredictedFallback(const QImage& lastFrame, const QImage& frame, int step, bool scrollDistance,
                                            const StitchedImage& stitched);
    void confirmNext(const std::shared_ptr<Confirmation>& c);
    void afterConfirmationWait(const std::shared_ptr<Confirmation>& c);
    void afterRecapture(const std::shared_ptr<Confirmation>& c, const std::optional<QImage>& frame);
    void reprocessRecaptured(const std::shared_ptr<Confirmation>& c, int index);
    void concludeConfirmation(const std::shared_ptr<Confirmation>& c);
    void track(const QFuture<void>& work);
    // Counts rows appended after an unconfirmed predicted step, or ends it when confirmed.
    void noteRowsAfterPrediction(int rows, bool confirmed);
    bool stopRequested() const;

    RegistrationHost& m_host;
    ScrollSessionTuning m_tuning;
    QThreadPool* m_pool;
    QList<QFuture<void>> m_inFlight;

    StitchedImage m_stitchedImage;
    QImage m_lastFrame;
    int m_lastAdvanceRows = 0;
    int m_lastVerifiedAdvanceRows = 0;
    int m_frameCount = 0;
    QImage m_seamBefore;
    int m_seamRows = 0;
    int m_expectedAdvanceRows = 0;
    std::shared_ptr<const ScrollStitcher::RowSignatures> m_lastSignatures;
    int m_contentRows = 0;
    int m_fixedTopRows = 0;
    int m_fixedBottomRows = 0;
    bool m_lastAdvanceMeasured = false;
    int m_measuredAdvances = 0;
    bool m_scrollDistanceSeam = false;
};

} // namespace vesk
