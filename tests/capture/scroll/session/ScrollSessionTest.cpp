// The scroll session on a manual clock: frame acquisition over a scripted stream and
// scripted stills, and the loop with its completion review over scripted pages, wheel and
// accessibility readings. The registrar is the real one, so each outcome the loop decides
// on comes from frames that produce it.

#include "capture/scroll/ScrollSession.h"

#include "LogLines.h"
#include "ManualClock.h"
#include "ScriptedFrameStream.h"
#include "ScriptedScroll.h"
#include "ScrollPage.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThreadPool>

#include <deque>
#include <numeric>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::ScrollStitcher::CaptureOutcome;
using vesk::test::ScrollPage;

namespace {

// The frame size matches the default selection rectangle of Harness. Expected image heights follow
// from it: the last offset plus 480.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

const ScrollPage& textPage() {
    // Static, so the page is built once and shared by the cases; they cut viewports from it and do
    // not change it.
    static const ScrollPage page(ScrollPage::Kind::text, kWidth);
    return page;
}
// A viewport of 480 rows starting at `offset`. Frames at 0 and 200 share 280 rows, which gives the
// registrar something to match; offsets 480 or more apart share none.
QImage textFrame(int offset) { return textPage().renderViewport(offset, kHeight); }
// Content of another kind than textFrame(), used where a frame must fail to match the text already
// stitched.
QImage gridFrame(int offset) {
    static const ScrollPage page(ScrollPage::Kind::grid, kWidth);
    return page.renderViewport(offset, kHeight);
}

// Counts lines that contain the text, so a case may give just part of a message. Harness empties
// the recent log when it is built, which keeps the count to one session's run.
int countLogged(const QString& text) {
    int n = 0;
    for (const QString& line : test::loggedLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}
bool logged(const QString& text) { return countLogged(text) > 0; }

} // namespace

// One session with everything around it scripted.
struct Harness {
    // Both the session's clock and its timers, held there by plain pointer. Time stands still
    // unless a test advances it, so waits can be checked to the millisecond.
    test::ManualClock clock;
    // Shared with the session's environment, so a test can withdraw permission or read the posted
    // clicks while the session is using the same object.
    std::shared_ptr<test::ScriptedScroll> scroll = std::make_shared<test::ScriptedScroll>();
    // Stills of the per-frame road, in order; the last one repeats once the queue is down
    // to it (a page that stopped moving). An empty entry is a failed still.
    std::deque<std::optional<QImage>> stills;
    int stillCalls = 0;
    std::vector<std::chrono::nanoseconds> stillTimes;
    std::function<void(int)> onStill; // runs at each still, with its number from 1
    std::deque<std::optional<bool>> readings; // page-end readings; unknown when empty
    std::vector<ScrollCapturePhase> phases;
    std::function<void(const ScrollCapturePhase&)> onPhase;
    // Declared last and therefore destroyed first: its environment and the connection below point
    // into the members above, which must outlive it.
    std::unique_ptr<ScrollSession> session;

    explicit Harness(ScrollSessionTuning tuning = {}, QRectF rect = QRectF(0, 0, kWidth, kHeight)) {
        // Clears what earlier tests logged; otherwise logged() and countLogged() could be
        // satisfied by another session's lines.
        AppLogger::shared().setRecentLogs({});
        ScrollSessionEnvironment env;
        env.clock = &clock;
        env.timers = &clock;
        env.scroller = scroll;
        env.captureArea = [this](std::uint32_t, const QRectF&, const std::set<std::uint32_t>&) {
            // The call is counted and timed before the hook runs, so onStill sees the current
            // number. The hook in turn runs before the image is picked, so a request it makes is
            // already in place when the still is handed over.
            ++stillCalls;
            stillTimes.push_back(clock.now());
            if (onStill)
                onStill(stillCalls);
            std::optional<QImage> image;
            if (!stills.empty()) {
                image = stills.front();
                // The last entry stays in the queue and is served again and again. A single empty
                // entry therefore means that stills keep failing, and a single frame means a page
                // that does not move.
                if (stills.size() > 1)
                    stills.pop_front();
            }
            std::optional<CaptureResult> result;
            if (image)
                result = CaptureResult{*image, CaptureMode::area, QDateTime::currentDateTime(), 1, std::nullopt, false};
            return QtFuture::makeReadyFuture(result);
        };
        // Each call uses up one reading and, unlike the stills, the last is not repeated: {false,
        // true} answers false, then true, then unknown.
        env.readScrolledToEnd = [this] {
            std::optional<bool> reading;
            if (!readings.empty()) {
                reading = readings.front();
                readings.pop_front();
            }
            return QtFuture::makeReadyFuture(reading);
        };
        env.focusTarget = [] {};
        env.toDevice = [](const QPointF& p) { return p.toPoint(); };
        session = std::make_unique<ScrollSession>(1, rect, [] { return std::set<std::uint32_t>{}; }, std::nullopt,
                                                  std::nullopt, std::move(tuning), std::move(env));
        QObject::connect(session.get(), &ScrollSession::phaseChanged, [this](const ScrollCapturePhase& phase) {
            // Recorded before the hook is called, so that phaseCount() inside onPhase already
            // includes the phase being shown. cancelAt() relies on this order for its `nth` test.
            phases.push_back(phase);
            if (onPhase)
                onPhase(phase);
        });
    }

    // Runs the event loop and moves the manual clock on in 1 ms steps (never while
    // registration works in the background) until the future finishes.
    template <typename T>
    std::optional<T> drive(QFuture<T> future, std::chrono::nanoseconds limit = 60s) {
        // Two limits apply. `limit` is measured on the manual clock, while the 120 seconds are
        // real time and end the loop when a background job hangs, since the manual clock does not
        // move then.
        const auto start = clock.now();
        QElapsedTimer wall;
        wall.start();
        while (!future.isFinished() && clock.now() - start < limit && wall.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // Time is held while pool threads work. Otherwise a slow registration would let the
            // session's timeouts run out, and results would depend on the speed of the machine.
            if (future.isFinished() || QThreadPool::globalInstance()->activeThreadCount() > 0)
                continue;
            // One millisecond at a time, with events handled in between, so a timer fires at its
            // due time and what it triggers can run before the clock moves further.
            clock.advance(1ms);
        }
        // Empty means that a limit was reached. Where the future itself carries an optional, the
        // outer level says whether it finished and the inner one whether it gave a frame or an
        // image; callers that write *drive() take finishing for granted.
        if (!future.isFinished())
            return std::nullopt;
        return future.result();
    }

    int phaseCount(const ScrollCapturePhase& phase) const { return int(std::ranges::count(phases, phase)); }
};

namespace {

using Frame = std::optional<QImage>;

} // namespace

// --- Frame acquisition --------------------------------------------------------------

// Each case works on a session whose stream has delivered frame A (sequence 1) and whose
// acquisition has consumed it, unless it says otherwise.
struct AcquisitionCase {
    const char* name;
    // `act` drives the session and returns the frame it got; `check` then looks at that frame, the
    // session's sequence number, the call counts and the log of the same harness.
    std::function<Frame(Harness&, test::ScriptedFrameStream&)> act;
    std::function<void(const Frame&, Harness&, test::ScriptedFrameStream&)> check;
};

class Acquisition : public testing::TestWithParam<AcquisitionCase> {};

// A, B and the still lie at offsets 0, 100 and 300, so comparing an image with them tells which
// scripted source supplied it.
QImage frameA() { return textFrame(0); }
QImage frameB() { return textFrame(100); }
QImage still() { return textFrame(300); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Acquisition,
    testing::Values(
        AcquisitionCase{"timeout_then_snapshot",
                        [](Harness& h, test::ScriptedFrameStream& s) {
                            // A has already been consumed and nothing newer is delivered, so the
                            // capture has to wait out the stream before it turns to this snapshot.
                            s.snapshots = {still()};
                            const auto start = h.clock.now();
                            Frame f = *h.drive(h.session->captureFrame());
                            // The lower bound shows that the stream was given its full 700 ms
                            // before the snapshot was taken in its place.
                            EXPECT_GE(h.clock.now() - start, 700ms);
                            return f;
                        },
                        [](const Frame& f, Harness&, test::ScriptedFrameStream&) {
                            EXPECT_EQ(f, still());
                            EXPECT_TRUE(logged("[ScrollSession] Stream timed out; requesting a snapshot with the same geometry"));
                        }},
        AcquisitionCase{"timeout_and_failed_snapshot",
                        [](Harness& h, test::ScriptedFrameStream&) { return *h.drive(h.session->captureFrame()); },
                        [](const Frame& f, Harness&, test::ScriptedFrameStream&) {
                            EXPECT_FALSE(f);
                            // The timeout line belongs to a snapshot that succeeded, as in the
                            // case before. With no snapshot scripted, the line about neither
                            // source is expected in its place.
                            EXPECT_FALSE(logged("Stream timed out"));
                            EXPECT_TRUE(logged("[ScrollSession] Neither SCStream nor the same-source snapshot produced a frame"));
                        }},
        AcquisitionCase{"frame_in_stability_window_replaces_first",
                        [](Harness& h, test::ScriptedFrameStream& s) {
                            // A is taken first (the fixture consumed nothing yet here), B comes
                            // while the stability window runs.
                            auto future = h.session->acquireFrame();
                            // This wait handles events without moving the manual clock, so the
                            // stability window cannot run out before B is delivered. Sequence 1 as
                            // the last one used shows that the first look has taken A.
                            test::waitUntil([&] { return h.session->lastStreamSequence() == 1; });
                            s.deliver(frameB());
                            s.snapshots = {frameB()}; // the look after a change finds B again
                            return *h.drive(future);
                        },
                        [](const Frame& f, Harness& h, test::ScriptedFrameStream& s) {
                            EXPECT_EQ(f, frameB());
                            // B arrived as sequence 2 and must be marked as used, or a later
                            // capture could return it again as a new frame.
                            EXPECT_EQ(h.session->lastStreamSequence(), 2);
                            EXPECT_EQ(s.snapshotCalls, 1);
                        }},
        // A busy target repaints late: while consecutive looks differ the page is still
        // moving, and the frame is the first look that equals the one before it; a page
        // that never settles is taken after three more looks.
        AcquisitionCase{"looks_again_until_the_page_settles",
                        [](Harness& h, test::ScriptedFrameStream&) {
                            h.session->setFrameStream(nullptr);
                            // The looks give 0, 40, 100, 100. The fourth equals the third, so the
                            // page counts as settled after four stills, and the frame at 7 is
                            // there to expose a look too many.
                            h.stills = {textFrame(0), textFrame(40), textFrame(100), textFrame(100), textFrame(7)};
                            const Frame settled = *h.drive(h.session->acquireFrame());
                            EXPECT_EQ(h.stillCalls, 4);
                            // No two neighbours are equal here. The first look, the second and
                            // three more take 0, 10, 20, 30 and 40; the fifth is accepted although
                            // the page still moves, and 50 is left unread.
                            h.stills = {textFrame(0), textFrame(10), textFrame(20), textFrame(30), textFrame(40),
                                        textFrame(50)};
                            h.stillCalls = 0;
                            EXPECT_EQ(*h.drive(h.session->acquireFrame()), textFrame(40)) << "never settles";
                            EXPECT_EQ(h.stillCalls, 5);
                            return settled;
                        },
                        [](const Frame& f, Harness&, test::ScriptedFrameStream&) {
                            EXPECT_EQ(f, textFrame(100));
                            EXPECT_TRUE(logged("[ScrollSession] Content still changing after the stability window; "
                                               "looking again"));
                        }},
        AcquisitionCase{"both_second_looks_fail_keep_first",
                        [](Harness& h, test::ScriptedFrameStream& s) {
                            // B is sequence 2. Once the first look has used it, the stream has
                            // nothing newer for the second look and no snapshot is scripted, so
                            // both sources fail after a usable frame is already in hand.
                            s.deliver(frameB()); // the first look takes it
                            return *h.drive(h.session->acquireFrame());
                        },
                        [](const Frame& f, Harness&, test::ScriptedFrameStream& s) {
                            // Losing the second look does not lose the frame: the acquisition
                            // returns B without having confirmed that it settled. A recapture is
                            // stricter, as the stale-frame case further down shows.
                            EXPECT_EQ(f, frameB());
                            EXPECT_EQ(s.snapshotCalls, 1);
                            EXPECT_TRUE(logged("[ScrollSession] No fresh stream frame and snapshot failed; retaining the "
                                               "earlier frame observed=2 consumed=2"));
                        }},
        AcquisitionCase{"retries_then_exhausted",
                        [](Harness& h, test::ScriptedFrameStream&) {
                            // Without a stream the session takes stills through captureArea, where
                            // attempts can be counted and timed one by one.
                            h.session->setFrameStream(nullptr);
                            h.stills = {std::nullopt};
                            return *h.drive(h.session->acquireFrameWithRetries());
                        },
                        [](const Frame& f, Harness& h, test::ScriptedFrameStream&) {
                            EXPECT_FALSE(f);
                            // The first attempt and two retries. The waits are measured between
                            // the stills themselves: 120 ms before the second and 220 ms before
                            // the third.
                            EXPECT_EQ(h.stillCalls, 3);
                            EXPECT_EQ(h.stillTimes[1] - h.stillTimes[0], 120ms);
                            EXPECT_EQ(h.stillTimes[2] - h.stillTimes[1], 220ms);
                            EXPECT_TRUE(logged("after waiting #1"));
                            EXPECT_TRUE(logged("after waiting #2"));
                            EXPECT_TRUE(logged("[ScrollSession] Frame capture retries at the same scroll position exhausted"));
                            EXPECT_EQ(countLogged("[ScrollSession] Per-frame capture produced no frame"), 3);
                        }},
        AcquisitionCase{"finish_during_retry_wait",
                        [](Harness& h, test::ScriptedFrameStream&) {
                            h.session->setFrameStream(nullptr);
                            h.stills = {std::nullopt};
                            auto future = h.session->acquireFrameWithRetries();
                            // The request has to arrive during the wait before the first retry.
                            // The manual clock does not move here, so those 120 ms cannot pass
                            // before setFinishRequested() is called.
                            test::waitUntil([] { return logged("after waiting #1"); });
                            h.session->setFinishRequested();
                            return *h.drive(future);
                        },
                        [](const Frame& f, Harness& h, test::ScriptedFrameStream&) {
                            EXPECT_FALSE(f);
                            // Done ends the wait without another still, and since the retries were
                            // broken off and not used up, the line about exhaustion must be
                            // absent.
                            EXPECT_EQ(h.stillCalls, 1);
                            EXPECT_FALSE(logged("exhausted"));
                        }},
        AcquisitionCase{"recapture_refuses_stale_frame",
                        [](Harness& h, test::ScriptedFrameStream&) { return *h.drive(h.session->recaptureAtSamePosition()); },
                        [](const Frame& f, Harness& h, test::ScriptedFrameStream&) {
                            // A recapture is asked for because the frame in hand was not good
                            // enough, so handing back the consumed A would bring no new evidence.
                            // It fails instead, and the sequence stays at 1.
                            EXPECT_FALSE(f);
                            EXPECT_EQ(h.session->lastStreamSequence(), 1);
                            EXPECT_TRUE(logged("[ScrollSession] Snapshot failed; stale stream-frame fallback refused "
                                               "observed=1 consumed=1"));
                        }},
        AcquisitionCase{"recapture_marks_newer_frame_consumed",
                        [](Harness& h, test::ScriptedFrameStream& s) {
                            // B waits unread in the stream while a snapshot is available. The
                            // recapture returns the snapshot, yet counts B as used, because B was
                            // delivered before that snapshot was taken.
                            s.deliver(frameB());
                            s.snapshots = {still()};
                            return *h.drive(h.session->recaptureAtSamePosition());
                        },
                        [](const Frame& f, Harness& h, test::ScriptedFrameStream& s) {
                            EXPECT_EQ(f, still());
                            EXPECT_EQ(h.session->lastStreamSequence(), 2);
                            // The next capture waits for a frame after the recapture.
                            s.snapshots = {frameA()};
                            // With B marked as consumed, this capture finds no newer stream frame,
                            // times out and takes the second snapshot. Had B been left open, B
                            // would come back here, older than the frame just recaptured.
                            EXPECT_EQ(*h.drive(h.session->captureFrame()), frameA());
                            EXPECT_EQ(s.snapshotCalls, 2);
                        }}),
    [](const testing::TestParamInfo<AcquisitionCase>& info) { return std::string(info.param.name); });

TEST_P(Acquisition, FollowsTheSourcesInOrder) {
    Harness h;
    auto stream = std::make_shared<test::ScriptedFrameStream>();
    stream->deliver(frameA());
    h.session->setFrameStream(stream);
    // That case needs A still unread when it starts its own acquisition. It is picked out by name,
    // so renaming it in the table means changing this string as well.
    if (std::string(GetParam().name) != "frame_in_stability_window_replaces_first") {
        ASSERT_EQ(*h.drive(h.session->captureFrame()), frameA()); // consumes sequence 1
    }
    const Frame result = GetParam().act(h, *stream);
    GetParam().check(result, h, *stream);
}

// --- The loop and the review -----------------------------------------------------------

namespace {

// Stills for a run: the first frame once, then two (the look and the second look) for each
// later offset; the last one repeats.
std::deque<std::optional<QImage>> run(const std::vector<QImage>& frames) {
    // Offsets 0, 200, 400 become the stills 0, 200, 200, 400, 400. The second copy lets the look
    // after the stability window agree with the first, so that a step uses up exactly its own two
    // entries. The list must not be empty.
    std::deque<std::optional<QImage>> out{frames.front()};
    for (std::size_t i = 1; i < frames.size(); ++i) {
        out.push_back(frames[i]);
        out.push_back(frames[i]);
    }
    return out;
}

} // namespace

struct LoopCase {
    const char* name;
    ScrollSessionTuning tuning;
    std::function<void(Harness&)> arrange;
    // When this is false the run must give no image at all, and expectIncomplete is then not
    // looked at.
    bool expectResult;
    bool expectIncomplete;
    int expectFrames;
    // All of these must appear somewhere in the log. Neither their order nor other lines are
    // checked.
    std::vector<QString> expectLogs;
};

class Loop : public testing::TestWithParam<LoopCase> {};

namespace {

ScrollSessionTuning shortSteps(int steps) {
    ScrollSessionTuning t;
    t.maxAutoScrollSteps = steps;
    return t;
}

// Sets a flag the first time the session shows `phase` for the `nth` time.
std::function<void(Harness&)> cancelAt(ScrollCapturePhase phase, int nth, std::vector<int> offsets = {0}) {
    // Captures by value, because the returned function is kept in the case table long after this
    // call has ended. The harness comes in later, by reference, when the case is arranged.
    return [=](Harness& h) {
        std::vector<QImage> frames;
        for (int offset : offsets)
            frames.push_back(textFrame(offset));
        h.stills = run(frames);
        h.onPhase = [&h, phase, nth](const ScrollCapturePhase& p) {
            // Equality with `nth` makes the cancel happen once, on exactly that showing. Later
            // showings of the same phase have a higher count and pass by.
            if (p == phase && h.phaseCount(phase) == nth)
                h.session->setCancelled();
        };
    };
}

const QString kExport = QStringLiteral("[ScrollSession] Stitching completed: ");

} // namespace

// After the tuning and the arrangement, a row gives whether there is a result, whether it is
// incomplete, and the frames stitched. In the first row the page stays at offset 0: step 1 is
// retried, step 2 finds nothing new either, and the review ends the run with one frame and a
// complete result.
INSTANTIATE_TEST_SUITE_P(
    Cases, Loop,
    testing::Values(
        LoopCase{"page_already_at_bottom", {}, [](Harness& h) { h.stills = {textFrame(0)}; }, true, false, 1,
                 {"[ScrollSession] Single wheel event produced no displacement; bottom not confirmed; retrying once",
                  "[ScrollSession] No new content after automatic scroll step 2; finishing",
                  "[ScrollSession] Frame confirmed stationary; showing a five-second completion review"}},
        LoopCase{"accessibility_bottom_with_first_duplicate", {},
                 [](Harness& h) {
                     h.stills = {textFrame(0)};
                     // The page end is denied first and confirmed on the next reading. That
                     // confirmation lets the loop finish after step 1, where the same still page
                     // without readings needs a second step.
                     h.readings = {false, true};
                 },
                 true, false, 1, {"[ScrollSession] No new content after automatic scroll step 1; finishing"}},
        LoopCase{"accessibility_bottom_with_no_match", {},
                 [](Harness& h) {
                     // The grid frame cannot be registered against the text. Although the page end
                     // is confirmed, the last segment is lost, so the result keeps just the first
                     // frame and is marked incomplete.
                     h.stills = run({textFrame(0), gridFrame(0)});
                     h.readings = {false, true};
                 },
                 true, true, 1,
                 {"[ScrollSession] Accessibility confirmed the page bottom, but the final segment could not be "
                  "registered reliably; exporting frames stitched before the failure: 1"}},
        // Before a click has been measured, a predicted step would append a guessed distance.
        LoopCase{"no_predicted_step_before_a_measured_click", {},
                 [](Harness& h) { h.stills = run({textFrame(0), gridFrame(0)}); }, true, true, 1,
                 {"[ScrollSession] Repeated registration at the same scroll position remains uncertain; stopping to "
                  "avoid skipping unstitched content; exporting frames stitched before the failure: 1"}},
        // The page jumped past a whole frame (a busy target applied two steps at once), so
        // the predicted step guessed the rows in between; the verified steps after it do not
        // make that seam sound, and the result says it is incomplete.
        LoopCase{"predicted_seam_never_confirmed",
                 {},
                 [](Harness& h) {
                     // Steps of 200 leave 280 shared rows, but 400 to 1100 is a jump of 700 with a
                     // frame height of 480: rows 880 to 1099 appear in no frame. The step from
                     // 1100 to 1300 matches again, yet cannot bring those rows back.
                     h.stills = run({textFrame(0), textFrame(200), textFrame(400), textFrame(1100), textFrame(1300)});
                     // run() gives 0, 200, 200, 400, 400, 1100, 1100, 1300, 1300, so position 7 is
                     // just after the second 1100. Without the extra copy, the recapture would
                     // take a 1300 and the later offsets would no longer meet their steps.
                     h.stills.insert(h.stills.begin() + 7, textFrame(1100)); // the recapture of the uncertain frame
                 },
                 true, true, 5,
                 {"[ScrollSession] Fixed-step stitching requires subsequent visual registration confirmation",
                  "[ScrollSession] An unrecoverable registration gap remains before the page bottom; exporting frames "
                  "stitched before the failure: 5"}},
        LoopCase{"nothing_delivered", {},
                 [](Harness& h) {
                     h.stills = {textFrame(0)};
                     // Refuses the smooth step and the single wheel event alike. With no way to
                     // move the page, the loop exports its one frame and marks it incomplete.
                     h.scroll->permitted = false;
                 },
                 true, true, 1,
                 {"[ScrollSession] Event synthesis permission missing; smooth wheel scrolling unavailable",
                  "[ScrollSession] Event synthesis permission missing; wheel-scroll fallback unavailable",
                  "[ScrollSession] Could not continue delivering scroll events; exporting frames stitched before the "
                  "failure: 1"}},
        LoopCase{"done_during_acquisition", {},
                 [](Harness& h) {
                     h.stills = run({textFrame(0), textFrame(200)});
                     h.onStill = [&h](int n) {
                         // Still 1 is the opening frame and still 2 the first look after the first
                         // step. Done arrives while that look is being taken, so the frame at 200
                         // is not stitched; ending on request does not make the result incomplete.
                         if (n == 2)
                             h.session->setFinishRequested();
                     };
                 },
                 true, false, 1, {"[ScrollSession] Completion requested; exporting currently stitched frames: 1"}},
        LoopCase{"step_limit", shortSteps(3),
                 [](Harness& h) { h.stills = run({textFrame(0), textFrame(200), textFrame(400), textFrame(600)}); },
                 true, true, 4,
                 {"[ScrollSession] Automatic scrolling reached the 3-step limit; exporting frames stitched before the "
                  "failure: 4",
                  "[ScrollSession] Stitching completed: 640x1080"}},
        LoopCase{"cancel_before_first_frame", {}, [](Harness& h) { h.session->setCancelled(); }, false, false, 0, {}},
        LoopCase{"cancel_while_scrolling", {}, cancelAt(ScrollCapturePhase::scrolling(), 1), false, false, 1, {}},
        LoopCase{"cancel_while_capturing", {}, cancelAt(ScrollCapturePhase::capturing(), 2), false, false, 1, {}},
        LoopCase{"cancel_while_comparing", {},
                 cancelAt(ScrollCapturePhase::comparing(), 2, {0, 200}), false, false, 1, {}},
        LoopCase{"cancel_during_countdown", {}, cancelAt(ScrollCapturePhase::completionPending(3), 1), false, false, 1,
                 {}}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_P(Loop, EndsAsTheCaseSays) {
    const LoopCase& c = GetParam();
    Harness h(c.tuning);
    c.arrange(h);
    // No stream has been set on this session, so the frames come from the harness's stills.
    const auto result = h.drive(h.session->captureAndStitch(nullptr));
    // The outer optional is about the loop ending within the limits. A cancelled run passes this
    // and is told apart by the empty inner value.
    ASSERT_TRUE(result.has_value()) << "the loop did not end";
    EXPECT_EQ(result->has_value(), c.expectResult);
    if (*result) {
        EXPECT_EQ((*result)->isIncomplete, c.expectIncomplete);
        EXPECT_EQ((*result)->mode, CaptureMode::scroll);
        EXPECT_EQ((*result)->displayId, 1u);
    } else {
        // A cancelled run must stop before the export, so its completion line may not appear in
        // the log.
        EXPECT_FALSE(logged(kExport));
    }
    // Checked for cancelled runs too: one frame is in by then, or none when the cancel comes
    // before the first capture.
    EXPECT_EQ(h.session->frameCount(), c.expectFrames);
    for (const QString& line : c.expectLogs)
        EXPECT_TRUE(logged(line)) << line.toStdString();
}

TEST(ScrollSessionTest, StepLimitResultHoldsEveryStepRowForRow) {
    Harness h(shortSteps(3));
    h.stills = run({textFrame(0), textFrame(200), textFrame(400), textFrame(600)});
    const auto result = h.drive(h.session->captureAndStitch(nullptr));
    ASSERT_TRUE(result && *result);
    // Three steps of 200 end at offset 600, so the stitched image must equal the page's first 1080
    // rows. Both sides are converted to one format because QImage's comparison also takes the
    // format into account.
    const QImage whole = textPage().renderWhole().copy(0, 0, kWidth, 600 + kHeight).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ((*result)->image.convertToFormat(QImage::Format_RGB32), whole);
}

// A busy target repaints a step late. Looks that still show the last frame are looked at
// again, so the late step is registered with its own frame; when it lands later still, the
// retry after the duplicate adds a single click and that mixed advance measures nothing.
TEST(ScrollSessionTest, StepAppliedLateIsWaitedForAndItsRetryAddsOneClick) {
    {
        Harness h;
        // The first step's two looks use two of the 60s. After the second step the page still
        // shows 60 for three more stills and then jumps to 360, so repeated looks, not another
        // click, must find the advance of 300.
        h.stills = {textFrame(0), textFrame(60), textFrame(60), textFrame(60), textFrame(60), textFrame(60),
                    textFrame(360)};
        const auto result = h.drive(h.session->captureAndStitch(nullptr));
        ASSERT_TRUE(result && *result);
        EXPECT_FALSE((*result)->isIncomplete);
        const QImage whole =
            textPage().renderWhole().copy(0, 0, kWidth, 360 + kHeight).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ((*result)->image.convertToFormat(QImage::Format_RGB32), whole);
        EXPECT_TRUE(logged("[ScrollSession] No movement seen yet after the step; looking again"));
        // Besides the right pixels, the late step must not have cost a failed registration on the
        // way.
        EXPECT_EQ(countLogged("Registration failed"), 0);
    }
    {
        // Beyond every look and the confirmation: the step lands with the retry's click.
        Harness h;
        h.stills = {textFrame(0), textFrame(60), textFrame(60)};
        for (int i = 0; i < 6; ++i)
            h.stills.push_back(textFrame(60)); // five looks and the recapture
        // The delayed click and the retry's click land together: 60 to 200 is 140 rows for two
        // clicks, which says nothing reliable about either.
        h.stills.push_back(textFrame(200));
        const auto result = h.drive(h.session->captureAndStitch(nullptr));
        ASSERT_TRUE(result && *result);
        EXPECT_FALSE((*result)->isIncomplete);
        // One click, the single click that checks its measure (applied late), the retry of
        // one, then, the mixed advance having measured nothing, one click again and its retry
        // at the end.
        EXPECT_EQ(h.scroll->events, (std::vector<int>{1, 1, 1, 1, 1}));
        // Still the first step's 60 rows for one click. Had the 140 rows been credited to the
        // retry alone, the measure would have jumped to 140 and later steps would be planned from
        // it.
        EXPECT_EQ(h.session->pixelsPerClick(), 60.0);
        // Settling takes a second clean single-click measure, and the mixed advance does not count
        // as one.
        EXPECT_FALSE(h.session->isClickMeasureSettled());
    }
}

// --- The review on its own -------------------------------------------------------------

struct ReviewCase {
    const char* name;
    std::function<void(Harness&)> atThree; // at the count of 3
    ScrollControlAction expected;
};

class Review : public testing::TestWithParam<ReviewCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, Review,
    testing::Values(ReviewCase{"done", [](Harness& h) { h.session->setFinishRequested(); }, ScrollControlAction::finish},
                    ReviewCase{"continue", [](Harness& h) { h.session->setContinueScrollingRequested(); },
                               ScrollControlAction::continueScrolling},
                    ReviewCase{"done_wins_over_continue",
                               [](Harness& h) {
                                   // Both requests are in before the next poll. Continue was made
                                   // first, so the expected finish shows that the outcome does not
                                   // go by the order of arrival.
                                   h.session->setContinueScrollingRequested();
                                   h.session->setFinishRequested();
                               },
                               ScrollControlAction::finish},
                    ReviewCase{"cancel_clears_continue",
                               [](Harness& h) {
                                   h.session->setContinueScrollingRequested();
                                   // Cancel leaves no pending Continue behind; the test body
                                   // checks that flag after the review has ended.
                                   h.session->setCancelled();
                               },
                               ScrollControlAction::cancel}),
    [](const testing::TestParamInfo<ReviewCase>& info) { return std::string(info.param.name); });

TEST_P(Review, DecidesWithinOnePoll) {
    Harness h;
    std::chrono::nanoseconds actedAt{0};
    h.onPhase = [&](const ScrollCapturePhase& p) {
        if (p == ScrollCapturePhase::completionPending(3)) {
            // Between two polls, as a key press arrives.
            QMetaObject::invokeMethod(h.session.get(), [&] {
                actedAt = h.clock.now();
                GetParam().atThree(h);
            }, Qt::QueuedConnection);
        }
    };
    const auto action = h.drive(h.session->runCompletionReview());
    ASSERT_TRUE(action);
    EXPECT_EQ(*action, GetParam().expected);
    // Counted from the request, not from the start of the review, so the bound covers how quickly
    // a decision is noticed.
    EXPECT_LE(h.clock.now() - actedAt, 100ms);
    // However the review ended, it must leave neither its active state nor a Continue request,
    // which could otherwise carry over into the next review.
    EXPECT_FALSE(h.session->isCompletionConfirmationActive());
    EXPECT_FALSE(h.session->isContinueScrollingRequested());
}

TEST(ScrollSessionTest, ReviewCountsDownFiveSecondsThenFinishes) {
    Harness h;
    std::vector<std::pair<int, std::chrono::nanoseconds>> shown;
    // Stores the number shown along with the manual time, so one list proves both the countdown's
    // order and its pace.
    h.onPhase = [&](const ScrollCapturePhase& p) { shown.emplace_back(p.secondsRemaining, h.clock.now()); };
    const auto start = h.clock.now();
    EXPECT_EQ(h.drive(h.session->runCompletionReview()), ScrollControlAction::finish);
    // The counts 5, 4, 3, 2, 1 appear at 0, 1, 2, 3 and 4 seconds, and the review finishes at 5.
    // Five entries in all means that no zero is shown.
    EXPECT_EQ(h.clock.now() - start, 5s);
    ASSERT_EQ(shown.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i].first, 5 - i);
        EXPECT_EQ(shown[i].second - start, std::chrono::seconds(i));
    }
    // Continue outside the review is not honoured.
    h.session->setContinueScrollingRequested();
    EXPECT_FALSE(h.session->isContinueScrollingRequested());
}

TEST(ScrollSessionTest, CaptureAfterContinueWaitsTheSettleDelay) {
    Harness h;
    h.stills = {textFrame(0)};
    // Hands the first frame straight to the registrar. It serves as the reference for the next
    // capture and takes no still, so stillTimes remains empty until the capture under test.
    ASSERT_EQ(h.drive(h.session->registrar().processCapturedFrame(textFrame(0), false)), CaptureOutcome::appended);
    h.stills = {textFrame(150)};
    const auto start = h.clock.now();
    EXPECT_EQ(h.drive(h.session->captureAfterContinue()), CaptureOutcome::appended);
    ASSERT_FALSE(h.stillTimes.empty());
    // The page needs time to settle after Continue, so the still itself must be taken 180 ms after
    // the call, not merely be returned by then.
    EXPECT_EQ(h.stillTimes.front() - start, 180ms);
    // The advance is measured from the frame stitched before Continue, at offset 0, to the new one
    // at 150.
    EXPECT_EQ(h.session->registrar().lastVerifiedAdvanceRows(), 150);
}

// --- Wheel steps (the clicks; the X11 test sends them for real) ---------------------

TEST(ScrollSessionTest, SmoothStepSpreadsClicksByCumulativeRounding) {
    const std::array<double, 10> w = ScrollSessionTuning{}.smoothWheelWeights;
    // A row holds the clicks sent in each of the ten wheel events. Five clicks reach running
    // totals of 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, and an event sends the difference from the total
    // before it. A lone click falls in the fifth event.
    const struct {
        int clicks;
        std::vector<int> spread;
    } cases[] = {
        {1, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {5, {0, 1, 0, 1, 1, 0, 1, 0, 1, 0}},
        {10, {1, 0, 1, 2, 1, 1, 2, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<int> spread = ScrollSession::spreadClicks(c.clicks, w);
        EXPECT_EQ(spread, c.spread) << c.clicks;
        // Guards the rule that rounding may shift a click to another event but may not lose or add
        // one, since the measured rows per click depend on the number sent.
        EXPECT_EQ(std::accumulate(spread.begin(), spread.end(), 0), c.clicks);
    }
}

TEST(ScrollSessionTest, InvalidDistanceAndPermissionPostNothing) {
    // A selection one unit high leaves no usable distance even though permission is given; the
    // second row has a normal height and no permission. The two reasons are thus tested apart.
    const struct {
        double height;
        bool permitted;
        const char* smoothLine;
        const char* singleLine;
    } cases[] = {
        {1, true, "[ScrollSession] Selection has no valid scroll distance; stopping smooth wheel scrolling",
         "[ScrollSession] Selection has no valid scroll distance; stopping the single wheel event"},
        {480, false, "[ScrollSession] Event synthesis permission missing; smooth wheel scrolling unavailable",
         "[ScrollSession] Event synthesis permission missing; wheel-scroll fallback unavailable"},
    };
    for (const auto& c : cases) {
        // A fresh harness for each row also clears the log, so the expected lines cannot come from
        // the row before.
        Harness h({}, QRectF(0, 0, kWidth, c.height));
        h.scroll->permitted = c.permitted;
        EXPECT_EQ(h.drive(h.session->scrollSmoothly()), SmoothScrollDelivery::noneDelivered);
        EXPECT_EQ(h.drive(h.session->scrollOneWheelEvent()), false);
        EXPECT_TRUE(h.scroll->events.empty());
        EXPECT_TRUE(logged(c.smoothLine)) << c.smoothLine;
        EXPECT_TRUE(logged(c.singleLine)) << c.singleLine;
    }
    Harness tall({}, QRectF(0, 0, kWidth, 2000));
    // The step for a height of 480 is 288, as the next test uses it. The same share of 2000 would
    // be 1200; the expected 1000 shows that the distance does not keep growing in proportion.
    EXPECT_EQ(tall.session->wheelScrollDistance(), 1000.0);
}

TEST(ScrollSessionTest, MeasuredClickSetsTheStepAndFinishAfterTheFourthEventGivesSomeDelivered) {
    Harness h;
    // Gives the registrar a reference frame, without which the frame at 150 would have nothing to
    // be measured against.
    ASSERT_EQ(h.drive(h.session->registrar().processCapturedFrame(textFrame(0), false)), CaptureOutcome::appended);
    // The first step sends one click, in the fifth event.
    EXPECT_EQ(h.session->nextStepClicks(), 1);
    EXPECT_EQ(h.drive(h.session->scrollSmoothly()), SmoothScrollDelivery::allDelivered);
    // The recorder holds the clicks actually posted: the nine events whose share is zero leave no
    // entry.
    EXPECT_EQ(h.scroll->events, (std::vector<int>{1}));
    // It moved the page 150 rows. One measure might hold clicks the target queued before:
    // a second single click checks it.
    ASSERT_EQ(h.drive(h.session->registrar().processCapturedFrame(textFrame(150), false)), CaptureOutcome::appended);
    h.session->noteStepAdvance(1, CaptureOutcome::appended, 0);
    // 150 rows over one click. The figure can be read at once, but nextStepClicks() stays at one
    // until a second measure confirms it.
    EXPECT_EQ(h.session->pixelsPerClick(), 150.0);
    EXPECT_FALSE(h.session->isClickMeasureSettled());
    EXPECT_EQ(h.session->nextStepClicks(), 1);
    EXPECT_EQ(h.drive(h.session->scrollSmoothly()), SmoothScrollDelivery::allDelivered);
    // From 150 to 300 is 150 rows again. The agreement with the first measure is what settles it
    // and allows steps of several clicks.
    ASSERT_EQ(h.drive(h.session->registrar().processCapturedFrame(textFrame(300), false)), CaptureOutcome::appended);
    h.session->noteStepAdvance(1, CaptureOutcome::appended, 1);
    EXPECT_TRUE(h.session->isClickMeasureSettled());
    // A step of 288 is two clicks.
    EXPECT_EQ(h.session->nextStepClicks(), 2);

    // Two clicks go out in the fourth and the seventh event; Done arrives in the pause after
    // the fourth.
    h.scroll->events.clear();
    const auto start = h.clock.now();
    auto future = h.session->scrollSmoothly();
    // Advanced by hand because drive() would run the step to its end. Stopping at 40 ms leaves it
    // in the pause where the first click is out and the second is still to come.
    while (h.clock.now() - start < 40ms) {
        QCoreApplication::processEvents();
        h.clock.advance(1ms);
    }
    h.session->setFinishRequested();
    EXPECT_EQ(h.drive(future), SmoothScrollDelivery::someDelivered);
    // One of the two clicks was posted and the other withheld, which is why the outcome is
    // someDelivered and neither of the two extremes.
    EXPECT_EQ(h.scroll->events, (std::vector<int>{1}));
}
