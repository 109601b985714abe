/*
 * Drives FrameRegistrar with frames cut from a synthetic page at known offsets and checks the
 * outcome, the stitched height, the remembered advances and the log lines. The fixture holds a
 * page 640 pixels wide, a scripted host that supplies recaptures and stop flags, and one registrar
 * built on that host. Tests that need a known state first append the frames at offsets 0 and 200,
 * which leaves 680 stitched rows and a last advance of 200. Outcomes arrive as futures, so
 * test::awaitResult must return before the registrar's state is read. The two tests at the end
 * call the RegistrationRules functions directly, without a registrar.
 */
#include "capture/scroll/stitch/FrameRegistrar.h"
#include "capture/scroll/stitch/RegistrationRules.h"

#include "LogLines.h"
#include "ScriptedRegistrationHost.h"
#include "ScrollPage.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <random>

using namespace vesk;
using vesk::ScrollStitcher::CaptureOutcome;
using vesk::test::ScrollPage;

namespace {

constexpr int kHeight = 480;

// Matches a substring, so an expected text may leave out whatever else the line carries, but a
// changed word in the production message fails the test.
bool logged(const QString& text) {
    for (const QString& line : vesk::test::loggedLines())
        if (line.contains(text))
            return true;
    return false;
}

} // namespace

class FrameRegistrarTest : public testing::Test {
protected:
    void SetUp() override {
        // The logger is shared by the whole process. Without emptying it, a line written by an
        // earlier test could satisfy logged() here, or break an EXPECT_FALSE on it.
        AppLogger::shared().setRecentLogs({});
        // Keeps the kinds in the order they were signalled, so a test can compare the whole
        // sequence and notice an extra or a missing phase.
        QObject::connect(&registrar, &FrameRegistrar::phaseChanged,
                         [this](const ScrollCapturePhase& phase) { phases.push_back(phase.kind); });
    }

    // A viewport at offset n shows the page rows n to n + 479, so two frames of this page share
    // 480 rows less the distance between their offsets.
    QImage frameAt(int offset) const { return page.renderViewport(offset, kHeight); }
    // The first frame at offset 0 and a second one `advance` rows further.
    void startWithTwoFrames(int advance = 200) {
        // Both calls pass false, which leaves the fallback to the stitched tail off: the second
        // frame has to register against the first one itself.
        ASSERT_EQ(test::awaitResult(registrar.processCapturedFrame(frameAt(0), false)), CaptureOutcome::appended);
        ASSERT_EQ(test::awaitResult(registrar.processCapturedFrame(frameAt(advance), false)), CaptureOutcome::appended);
    }

    ScrollPage page{ScrollPage::Kind::text, 640};
    // Declared before the registrar, because members are built in declaration order and the
    // registrar's constructor takes this host.
    test::ScriptedRegistrationHost host;
    FrameRegistrar registrar{host};
    std::vector<ScrollCapturePhase::Kind> phases;
};

TEST_F(FrameRegistrarTest, FirstFrameIsStoredWithoutAnAdvance) {
    EXPECT_EQ(test::awaitResult(registrar.processCapturedFrame(frameAt(0), false)), CaptureOutcome::appended);
    EXPECT_EQ(registrar.frameCount(), 1);
    EXPECT_EQ(registrar.stitchedImage().height(), kHeight);
    EXPECT_EQ(registrar.lastFrame(), frameAt(0));
    // There is no earlier frame to measure against, so the advance stays 0, and the next
    // registration logs predicted=0.
    EXPECT_EQ(registrar.lastAdvanceRows(), 0);
    EXPECT_TRUE(logged("[ScrollSession] Captured frame 1"));
    EXPECT_FALSE(logged("Accepted displacement"));
    EXPECT_EQ(phases, (std::vector<ScrollCapturePhase::Kind>{ScrollCapturePhase::Kind::comparing}));
}

TEST_F(FrameRegistrarTest, SecondFrameAppendsItsAdvance) {
    startWithTwoFrames(200);
    EXPECT_EQ(registrar.frameCount(), 2);
    EXPECT_EQ(registrar.lastAdvanceRows(), 200);
    EXPECT_EQ(registrar.lastVerifiedAdvanceRows(), 200);
    // Rows held back as a footer are counted apart from height(), so only the sum is sure to be
    // 480 + 200 = 680.
    EXPECT_EQ(registrar.stitchedImage().height() + registrar.stitchedImage().footerRows(), kHeight + 200);
    EXPECT_TRUE(logged("[ScrollSession] Accepted displacement: advance=200, predicted=0"));
    EXPECT_TRUE(logged("[ScrollSession] Captured frame 2"));
    // The first frame is only compared; the second is compared, then stitched.
    using K = ScrollCapturePhase::Kind;
    EXPECT_EQ(phases, (std::vector<K>{K::comparing, K::comparing, K::stitching}));
}

// The last registered frame is the one at offset 200, so offering it again looks like a duplicate.
// That verdict has to be confirmed by a recapture: the same picture again confirms it, and no
// picture at all turns it into noMatch.
TEST_F(FrameRegistrarTest, UnchangedFramesAreDuplicatesUnlessTheirRecaptureFails) {
    startWithTwoFrames();
    const int height = registrar.stitchedImage().height();
    struct Row {
        const char* name;
        std::deque<std::optional<QImage>> recaptures;
        CaptureOutcome expected;
    } rows[] = {
        {"recapture stationary", {frameAt(200)}, CaptureOutcome::duplicate},
        {"recapture fails", {std::nullopt}, CaptureOutcome::noMatch},
    };
    // Both rows run on the same registrar. That works only because neither outcome may change the
    // image or the frame count, which the checks at the end of each pass prove.
    for (Row& row : rows) {
        host.recaptures = row.recaptures;
        // The host records the waits of every call, so the list is emptied to count only those of
        // this row.
        host.waits.clear();
        EXPECT_EQ(test::awaitResult(registrar.registerFrame(frameAt(200), true)), row.expected) << row.name;
        // Exactly one pause of 180 ms is expected, taken before the recapture so that the page has
        // time to settle.
        EXPECT_EQ(host.waits, (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(180)})) << row.name;
        EXPECT_EQ(registrar.stitchedImage().height(), height) << row.name;
        EXPECT_EQ(registrar.frameCount(), 2) << row.name;
    }
    // The log is not cleared between the rows, so these two lines cover the whole loop.
    EXPECT_TRUE(logged("[ScrollSession] Duplicate frame requires confirmation; waiting and recapturing at the same "
                       "position #1"));
    EXPECT_TRUE(logged("[ScrollSession] Stability recapture #1 produced no frame"));
}

TEST_F(FrameRegistrarTest, StopRequestsDuringConfirmationKeepTheFirstVerdict) {
    startWithTwoFrames();
    // Raises the stop flag in the middle of the confirmation pause, after the first verdict is
    // reached and before the recapture would be taken.
    host.duringWait = [this] { host.finishRequested = true; };
    EXPECT_EQ(test::awaitResult(registrar.registerFrame(frameAt(200), true)), CaptureOutcome::duplicate);
    // No recapture was asked for, so the duplicate above is the first verdict, kept as it was.
    EXPECT_EQ(host.recaptureCalls, 0);
}

TEST_F(FrameRegistrarTest, CancelWhileProcessingFailsAndChangesNothing) {
    startWithTwoFrames();
    // Left alone, this frame would add another 200 rows and make the image 880 rows high, so a
    // lost cancellation would show in the checks below.
    QFuture<CaptureOutcome> pending = registrar.processCapturedFrame(frameAt(400), false);
    host.cancelled = true; // before the result reaches the GUI thread
    EXPECT_EQ(test::awaitResult(pending), CaptureOutcome::failed);
    EXPECT_EQ(registrar.frameCount(), 2);
    // Everything still describes the frame at 200, so a later frame would be measured from the
    // same place as before the cancelled call.
    EXPECT_EQ(registrar.lastFrame(), frameAt(200));
    EXPECT_EQ(registrar.stitchedImage().height(), kHeight + 200);
    EXPECT_EQ(registrar.lastAdvanceRows(), 200);
}

// A frame of another page cannot be registered: without the predicted fallback nothing is
// appended; with it the last advance is appended as a predicted step.
TEST_F(FrameRegistrarTest, PredictedFallbackOnlyWhenAllowed) {
    startWithTwoFrames();
    const QImage stranger = ScrollPage(ScrollPage::Kind::grid, 640).renderViewport(900, kHeight);
    host.recaptures = {stranger};
    // The last argument of registerFrame permits a predicted step. With false, a frame that fits
    // nowhere ends as noMatch.
    EXPECT_EQ(test::awaitResult(registrar.registerFrame(stranger, false)), CaptureOutcome::noMatch);
    EXPECT_EQ(registrar.frameCount(), 2);
    // The two lines differ in tailFallback: the frame is tried first against the previous frame
    // and then against the stitched tail, and both tries must fail.
    EXPECT_TRUE(logged("[ScrollSession] Registration failed: frame=640x480, predicted=200, tailFallback=false"));
    EXPECT_TRUE(logged("[ScrollSession] Registration failed: frame=640x480, predicted=200, tailFallback=true"));

    // The recapture is scripted anew, so the second call meets the same conditions as the first
    // and differs only in the permission to predict.
    host.recaptures = {stranger};
    EXPECT_EQ(test::awaitResult(registrar.registerFrame(stranger, true)), CaptureOutcome::appendedUsingPrediction);
    EXPECT_EQ(registrar.frameCount(), 3);
    EXPECT_EQ(registrar.lastAdvanceRows(), 200);
    // This 200 comes from the second frame. A predicted step sets the last advance but proves
    // nothing, so it must not count as verified.
    EXPECT_EQ(registrar.lastVerifiedAdvanceRows(), 200);
    // 480 rows of the first frame, 200 measured and 200 predicted: 880.
    EXPECT_EQ(registrar.stitchedImage().height(), kHeight + 400);
    EXPECT_TRUE(logged("[ScrollSession] Visual overlap has no unique match; using fixed wheel displacement "
                       "advance=200; appended frame 3"));
}

// A predicted step is only a guess at the rows between two frames: the verified append
// after it proves the newer seam, not the guessed one. It is confirmed only when a later
// frame overlaps the frame before the guess at the rows appended since.
TEST_F(FrameRegistrarTest, PredictedStepStaysUnconfirmedUntilALaterFrameOverlapsTheFrameBeforeIt) {
    // The frame before the guess covers the page rows 200 to 679. If the guess is right, the next
    // frame at 600 still shows rows 600 to 679, an overlap of 80 at the 400 rows appended since,
    // which confirms the seam. If the page really moved to 500, the next frame starts at 700,
    // beyond row 679, and the seam stays in doubt.
    struct Row {
        const char* name;
        int movedTo;  // where the page really was when the step was predicted to 400
        bool confirmed;
    } rows[] = {
        {"guess right", 400, true},
        {"page moved 100 rows more than guessed", 500, false},
    };
    for (const Row& row : rows) {
        // Each row needs its own registrar, since an uncertain seam left by one row would colour
        // the next.
        test::ScriptedRegistrationHost scripted;
        FrameRegistrar fresh{scripted};
        ASSERT_EQ(test::awaitResult(fresh.processCapturedFrame(frameAt(0), false)), CaptureOutcome::appended);
        ASSERT_EQ(test::awaitResult(fresh.processCapturedFrame(frameAt(200), false)), CaptureOutcome::appended);
        // Called directly, because the ordinary search could measure the true advance of such a
        // text frame and no guess would be made.
        ASSERT_EQ(test::awaitResult(fresh.applyPredictedFallback(frameAt(row.movedTo))),
                  CaptureOutcome::appendedUsingPrediction)
            << row.name;
        // The doubt is raised in both rows, even where the guess is right, as nothing has proved
        // it yet.
        EXPECT_TRUE(fresh.hasUncertainSeam()) << row.name;
        for (int next : {row.movedTo + 200, row.movedTo + 400})
            ASSERT_EQ(test::awaitResult(fresh.processCapturedFrame(frameAt(next), false)), CaptureOutcome::appended)
                << row.name;
        // Two frames on, the page is a whole frame past the seam: no later frame can show it.
        EXPECT_EQ(fresh.hasUncertainSeam(), !row.confirmed) << row.name;
    }
}

namespace {

// A frame of `page` with the faint grain of a renderer that never draws two frames alike:
// no row keeps its bytes, so only the tolerant search can register it.
QImage dithered(const ScrollPage& page, int offset, unsigned seed) {
    // The same page, offset and seed give the same frame on each run, while another seed gives
    // other grain over the same content.
    QImage frame = page.renderViewport(offset, kHeight);
    std::mt19937 random(seed);
    for (int y = 0; y < frame.height(); ++y) {
        // Reading the scan line as QRgb needs a format of 32 bits per pixel.
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        // About half of the pixels get the lowest bit of their blue value flipped. That changes a
        // value by 1 at most and cannot leave 0 to 255, so the picture looks the same while its
        // bytes differ.
        for (int x = 0; x < frame.width(); ++x)
            if (random() % 2)
                row[x] = qRgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x]) ^ 1);
    }
    return frame;
}

} // namespace

// Rows 40 pixels tall that match every 40 rows: a step of 326 rows looks like one of 6. The
// distance the scroll asked for is the one taken, not the smallest.
TEST_F(FrameRegistrarTest, RepeatingRowsTakeTheScrollDistanceNotTheSmallestMatch) {
    // The advance is 726 - 400 = 326 = 8 * 40 + 6, so 6, 46, 86 and so on up to 326 fit the rows
    // equally well.
    const ScrollPage list(ScrollPage::Kind::repeated, 640);
    ASSERT_EQ(test::awaitResult(registrar.processCapturedFrame(dithered(list, 400, 1), false)), CaptureOutcome::appended);
    // The recapture has a seed of its own, so it shows the same offset without matching the bytes
    // of the frame it is compared with.
    host.recaptures = {dithered(list, 726, 3)};
    const CaptureOutcome outcome = test::awaitResult(registrar.registerFrame(dithered(list, 726, 2), true, 326));
    EXPECT_EQ(outcome, CaptureOutcome::appended);
    EXPECT_EQ(registrar.stitchedImage().height() + registrar.stitchedImage().footerRows(), kHeight + 326);
    // The requested distance chose between equal matches, so the advance is not reported as
    // measured and stays open to later confirmation.
    EXPECT_FALSE(registrar.lastAdvanceWasMeasured());
    EXPECT_TRUE(registrar.hasUnconfirmedScrollDistance());
}

TEST_F(FrameRegistrarTest, ShortDisplacementKeepsTheExpectedStepAsThePrior) {
    startWithTwoFrames();
    // The page moved only 3 rows where 200 were expected. The real shift is found before any guess
    // is made, so the outcome is appended and not appendedUsingPrediction.
    EXPECT_EQ(test::awaitResult(registrar.applyPredictedFallback(frameAt(203))), CaptureOutcome::appended);
    // The two values part here: 200 remains the expectation for the next step, while 3 is what was
    // really proved.
    EXPECT_EQ(registrar.lastAdvanceRows(), 200);
    EXPECT_EQ(registrar.lastVerifiedAdvanceRows(), 3);
    EXPECT_EQ(registrar.stitchedImage().height(), kHeight + 203);
    EXPECT_TRUE(logged("[ScrollSession] Short displacement detected near page bottom: advance=3; nextExpected=200; "
                       "appended frame 3"));
}

TEST_F(FrameRegistrarTest, PredictedStepOfRowsAlreadyAtTheTailIsADuplicate) {
    startWithTwoFrames();
    // The page bottom reached: the last frame shown again after a step that did not move,
    // with no structure the stationary test could use.
    QImage blank(640, kHeight, QImage::Format_RGB32);
    blank.fill(Qt::white);
    FrameRegistrar blankRegistrar(host);
    ASSERT_EQ(test::awaitResult(blankRegistrar.processCapturedFrame(blank, false)), CaptureOutcome::appended);
    // The copy has pixels of its own, so the match rests on their content and not on shared image
    // data.
    EXPECT_EQ(test::awaitResult(blankRegistrar.applyPredictedFallback(blank.copy())), CaptureOutcome::duplicate);
    EXPECT_TRUE(logged("[ScrollSession] Fixed-step append segment already exists at the image tail; no movement "
                       "detected"));
}

// The memory limit: an append estimated at exactly the limit is admitted, one byte more is
// refused and changes nothing.
TEST_F(FrameRegistrarTest, EstimateAtTheLimitIsAdmitted) {
    // For these sizes the estimate is 4 * 640 * (480 + 200) + 18 * 640 * 480 = 7,270,400 bytes.
    const std::int64_t estimate = ScrollStitcher::appendSizeEstimate(640, kHeight, 200, 640, kHeight);
    for (const auto& [limit, expected] : {std::pair{estimate, CaptureOutcome::appended},
                                         std::pair{estimate - 1, CaptureOutcome::limitExceeded}}) {
        ScrollSessionTuning tuning;
        tuning.maxOutputBytes = limit;
        FrameRegistrar limited(host, tuning);
        ASSERT_EQ(test::awaitResult(limited.processCapturedFrame(frameAt(0), false)), CaptureOutcome::appended);
        EXPECT_EQ(test::awaitResult(limited.processCapturedFrame(frameAt(200), false)), expected) << limit;
        EXPECT_EQ(limited.frameCount(), expected == CaptureOutcome::appended ? 2 : 1);
    }
    ScrollSessionTuning tiny;
    // One byte less than the first frame alone needs at 4 bytes a pixel, 1,228,800, so even that
    // frame is refused and the image stays empty.
    tiny.maxOutputBytes = std::int64_t{4} * 640 * kHeight - 1;
    FrameRegistrar refusing(host, tiny);
    EXPECT_EQ(test::awaitResult(refusing.processCapturedFrame(frameAt(0), false)), CaptureOutcome::limitExceeded);
    EXPECT_TRUE(refusing.stitchedImage().isEmpty());
}

TEST_F(FrameRegistrarTest, BadFramesGiveAnOutcomeAndKeepTheSession) {
    startWithTwoFrames();
    QImage uniform(640, kHeight, QImage::Format_RGB32);
    uniform.fill(qRgb(90, 90, 90));
    // Lies 100 rows beyond the last frame and is offered after all the bad ones, to show that the
    // session still registers from offset 200.
    QImage other = frameAt(300).convertToFormat(QImage::Format_RGB888); // not 32-bit: converted
    struct Row {
        const char* name;
        QImage frame;
        CaptureOutcome expected;
    } rows[] = {
        {"0 x 0", QImage(0, 0, QImage::Format_RGB32), CaptureOutcome::noMatch},
        {"null", QImage(), CaptureOutcome::noMatch},
        {"1 x 1", frameAt(200).copy(0, 0, 1, 1), CaptureOutcome::noMatch},
        {"79 x 139", frameAt(250).copy(0, 0, 79, 139), CaptureOutcome::noMatch},
        {"another size", frameAt(250).copy(0, 0, 600, 400), CaptureOutcome::noMatch},
        {"uniform", uniform, CaptureOutcome::noMatch},
    };
    // The bad frames go one after another into the same registrar, so a frame that left a trace
    // would also upset the rows after it.
    for (const Row& row : rows) {
        EXPECT_EQ(test::awaitResult(registrar.processCapturedFrame(row.frame, false)), row.expected) << row.name;
        EXPECT_EQ(registrar.frameCount(), 2) << row.name;
        EXPECT_EQ(registrar.lastFrame(), frameAt(200)) << row.name;
        EXPECT_EQ(registrar.stitchedImage().height(), kHeight + 200) << row.name;
    }
    EXPECT_EQ(test::awaitResult(registrar.processCapturedFrame(other, false)), CaptureOutcome::appended);
    EXPECT_EQ(registrar.lastAdvanceRows(), 100);
}

TEST_F(FrameRegistrarTest, WiderFrameRegistersAgainstTheTailAtTheWiderWidth) {
    startWithTwoFrames();
    // Shows page rows 300 to 779, of which 300 to 679 are already stitched, so 100 new rows bring
    // the height to 780.
    const QImage wider = ScrollPage(ScrollPage::Kind::text, 700).renderViewport(300, kHeight);
    EXPECT_EQ(test::awaitResult(registrar.processCapturedFrame(wider, false)), CaptureOutcome::noMatch);
    // The same frame succeeds once the second argument allows the search in the stitched tail.
    // Against the previous frame it cannot register, because the widths differ.
    EXPECT_EQ(test::awaitResult(registrar.processCapturedFrame(wider, true)), CaptureOutcome::appended);
    EXPECT_EQ(registrar.stitchedImage().width(), 700);
    EXPECT_EQ(registrar.stitchedImage().height(), kHeight + 300);
    EXPECT_TRUE(logged("[ScrollSession] Recovered registration from the stitched-image tail"));
}

TEST(RegistrationRules, TailAdvanceAcceptance) {
    struct Row {
        // A prior of 0 stands for no earlier advance; the default advance then takes its place as
        // the expected one.
        int advance, prior, frameHeight;
        bool accepted;
    } rows[] = {
        {200, 150, 1000, true},  // near: |50| <= 150 / 3
        {201, 150, 1000, true},  // not near, but within min(992, 270)
        {271, 150, 1000, false}, // beyond 150 + 120
        {201, 150, 208, false},  // beyond H - 8
        {130, 100, 1000, true},  // prior below 144: near within 48
        {450, 300, 1000, true},  // within 300 + 150
        {451, 300, 1000, false},
        {100, 0, 1000, true},    // not near 600, but within 1000 - 125
        {876, 0, 1000, false},
        {400, 0, 600, true},     // H below 640: k = 80 (400 is also near 360)
        {521, 0, 600, false},
    };
    // The limits are tested one row past the edge: 876 on 1000 rows exceeds 1000 - 125 = 875, and
    // 521 on 600 rows exceeds 600 - 80 = 520.
    for (const Row& row : rows)
        EXPECT_EQ(RegistrationRules::acceptsTailAdvance(row.advance, row.prior,
                                                        row.prior == 0 ? RegistrationRules::defaultAdvance(row.frameHeight) : 0,
                                                        row.frameHeight),
                  row.accepted)
            << row.advance << " after " << row.prior << " on " << row.frameHeight;
}

TEST(RegistrationRules, PredictedStep) {
    // The default is 0.6 of the frame height, and an empty frame gives 0.
    EXPECT_EQ(RegistrationRules::defaultAdvance(1000), 600);
    EXPECT_EQ(RegistrationRules::defaultAdvance(700), 420);
    EXPECT_EQ(RegistrationRules::defaultAdvance(0), 0);
    // The upper limit is three quarters of the height: 525 of 700 passes and 526 does not. The
    // lower limit is 8 rows. On 15 rows a step of 8 is refused although three quarters would be
    // 11.25, so very small frames fail on another condition.
    struct Row {
        int step, height;
        bool allowed;
    } rows[] = {{600, 1000, true}, {420, 700, true}, {600, 700, false}, {525, 700, true},
                {526, 700, false}, {7, 700, false},  {8, 700, true},    {8, 15, false}};
    for (const Row& row : rows)
        EXPECT_EQ(RegistrationRules::allowsPredictedStep(row.step, 640, row.height), row.allowed)
            << row.step << " on " << row.height;
}
