// The size estimate on a manual clock: debounce, one encode at a time, the newest request
// winning, stale and late results dropped; and the counting encoder measured against the
// real encoded bytes.
#include "export/ImageExport.h"
#include "export/ImageExportSizeEstimator.h"
#include "export/encoders/ImageEncoder.h"

#include "ExportFixtures.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace vesk;
using namespace std::chrono_literals;
using F = ImageExportFormat;
using C = ImageExportTIFFCompression;
using State = ImageExportSizeEstimator::State;

namespace {

// An encoder the test holds back: each encode waits until the test lets it finish, and
// reports the quality times 100 as its byte count (or the failure it is told to give).
// Its state is shared with the encodes themselves, because an encode the estimator has
// already handed to its thread pool may still run after the test is over.
class HeldEncoder {
public:
    // The lambda holds the shared state and not this, so an encode can outlive the HeldEncoder
    // that made it.
    ImageExportSizeEstimator::Encoder encoder() {
        return [state = m_state](const QImage&, const ImageExportOptions& options) -> Result<qint64> {
            std::unique_lock lock(state->mutex);
            // Recorded before the wait, so startedCount() rises while the encode is still held.
            // The tests rely on this to know that an encode is running.
            state->started.push_back(options);
            state->changed.notify_all();
            // Each release is a credit and each finished encode uses one up. With released 1 and
            // finished 0 one encode passes; finished is then 1, and the next blocks until released
            // reaches 2. A release given early is kept for the next encode. The wait gives up the
            // mutex, so the test can still call in.
            state->changed.wait(lock, [&] { return state->released > state->finished; });
            ++state->finished;
            // Read after the wait, so failFromNowOn() also reaches an encode that is already being
            // held. A failing encode has used its credit like any other.
            if (state->fail)
                return fail(toError(ImageExportError::encodeFailed));
            return qint64(options.quality) * 100;
        };
    }
    // Lets the oldest waiting encode finish.
    void releaseOne() {
        std::lock_guard lock(m_state->mutex);
        ++m_state->released;
        m_state->changed.notify_all();
    }
    void failFromNowOn() {
        std::lock_guard lock(m_state->mutex);
        m_state->fail = true;
    }
    // Hands out a copy made under the lock, because pool threads may append at the same time.
    std::vector<ImageExportOptions> started() {
        std::lock_guard lock(m_state->mutex);
        return m_state->started;
    }
    std::size_t startedCount() { return started().size(); }
    ~HeldEncoder() {
        // Nothing may stay blocked behind the test.
        std::lock_guard lock(m_state->mutex);
        // A credit far above the number of encodes in a test, so those still waiting pass, and so
        // do those that start later.
        m_state->released = 1 << 20;
        m_state->changed.notify_all();
    }

private:
    // Inside this class the name hides the estimator's State alias from the top of the file.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<ImageExportOptions> started;
        int released = 0;
        int finished = 0;
        bool fail = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Holds what the estimator works with: clock, held encoder, image source and the record of states.
// The source callback captures the fixture, so an estimator must not outlive it; the tests keep
// theirs in a local that ends with the test body.
class EstimatorTest : public ::testing::Test {
protected:
    std::unique_ptr<ImageExportSizeEstimator> make(std::chrono::nanoseconds debounce = 250ms) {
        auto estimator = std::make_unique<ImageExportSizeEstimator>(
            encoder.encoder(),
            [this]() -> std::optional<QImage> {
                // Counts the demand before it may fail, so failed renders are included.
                ++sourceCalls;
                if (sourceFails)
                    return std::nullopt;
                return QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
            },
            debounce, clock);
        // The estimator is also the context object, so the connection ends with it. Each signal
        // appends the state read at that moment, which lets a test compare the whole sequence and
        // not just the last state.
        QObject::connect(estimator.get(), &ImageExportSizeEstimator::stateChanged, estimator.get(),
                         [this, e = estimator.get()] { states.push_back(e->state()); });
        return estimator;
    }

    // JPEG is used because its quality survives normalization, so each quality gives its own
    // count: 60 reports 6000 bytes.
    static ImageExportOptions jpeg(int quality) { return {F::jpeg, quality, true, C::lzw}; }

    bool waitForState(ImageExportSizeEstimator& e, const State& state) {
        return test::waitUntil([&] { return e.state() == state; });
    }

    test::ManualClock clock;
    HeldEncoder encoder;
    int sourceCalls = 0;
    bool sourceFails = false;
    std::vector<State> states;
};

TEST_F(EstimatorTest, ABurstInsideTheDebounceEncodesOnceForTheLastOptions) {
    auto e = make();
    e->request(jpeg(40));
    clock.advance(100ms);
    e->request(jpeg(50));
    clock.advance(100ms);
    e->request(jpeg(60));
    EXPECT_EQ(e->state(), State::calculating(std::nullopt));
    // The last request came at 200 ms, so its debounce of 250 ms ends at 450 ms. This step reaches
    // 449 ms: nothing has been encoded, and the image has not been asked for either.
    clock.advance(249ms);
    EXPECT_EQ(encoder.startedCount(), 0u);
    EXPECT_EQ(sourceCalls, 0);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::ready(6000)));
    EXPECT_EQ(encoder.started(), std::vector{jpeg(60).normalizedForEstimate()});
    EXPECT_EQ(sourceCalls, 1);
    // The three requests give one calculating entry between them, because a repeated equal state
    // is not announced again.
    EXPECT_EQ(states, (std::vector{State::calculating(std::nullopt), State::ready(6000)}));
}

TEST_F(EstimatorTest, OptionsThatEncodeAlikeAreDroppedAtOnce) {
    auto e = make();
    e->request({F::png, 10, true, C::none}, true);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    // The request said quality 10 but the count is 8500, which shows that the encoder receives the
    // normalized options, with 85 in place of a quality PNG does not use.
    ASSERT_TRUE(waitForState(*e, State::ready(8500)));
    const quint64 generation = e->generation();
    states.clear();

    // PNG has no quality, and the TIFF compression means nothing to it.
    e->request({F::png, 90, true, C::packBits});
    // A request that normalizes to the same options leaves no trace: same generation, no timer, no
    // signal.
    EXPECT_EQ(e->generation(), generation);
    EXPECT_EQ(clock.activeTimers(), 0u);
    EXPECT_TRUE(states.empty());
    // Transparency does change a PNG.
    e->request({F::png, 90, false, C::packBits});
    // The transparency change counts as new work, and the finished 8500 is carried along as the
    // last known count.
    EXPECT_EQ(e->state(), State::calculating(8500));
}

TEST_F(EstimatorTest, ARequestDuringAnEncodeWaitsForItAndTheOldResultIsDropped) {
    auto e = make();
    e->request(jpeg(50), true);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::ready(5000)));

    e->request(jpeg(60), true); // runs, held
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 2; }));
    e->request(jpeg(70));
    EXPECT_EQ(e->state(), State::calculating(5000));
    clock.advance(250ms); // debounce over, but the encode of 60 still runs
    // A condition that never holds turns waitUntil into a plain pause. It gives a second encode
    // time to start by mistake before the count is checked.
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(encoder.startedCount(), 2u);

    // Cleared so that the list checked at the end would show it if the result for 60 were ever
    // announced.
    states.clear();
    encoder.releaseOne(); // 60 ends: stale, and 70 starts at once
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 3; }));
    // Still 5000 and not 6000: a stale result does not replace the last known count either.
    EXPECT_EQ(e->state(), State::calculating(5000));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::ready(7000)));
    EXPECT_EQ(states, std::vector{State::ready(7000)});
    EXPECT_EQ(encoder.started().back(), jpeg(70).normalizedForEstimate());
}

TEST_F(EstimatorTest, AnImmediateRequestCancelsTheWaitingDebounce) {
    auto e = make();
    e->request(jpeg(40));
    EXPECT_EQ(clock.activeTimers(), 1u);
    e->request(jpeg(80), true);
    EXPECT_EQ(clock.activeTimers(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::ready(8000)));
    // Far past the 250 ms of the first request. Had its timer survived, quality 40 would now be
    // encoded after 80.
    clock.advance(1s);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(encoder.started(), std::vector{jpeg(80).normalizedForEstimate()});
}

TEST_F(EstimatorTest, ADebounceOfZeroMakesEveryRequestImmediate) {
    auto e = make(0ns);
    e->request(jpeg(30));
    // With no debounce the request must not go through the clock, which this test never advances.
    EXPECT_EQ(clock.activeTimers(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    EXPECT_TRUE(waitForState(*e, State::ready(3000)));
}

TEST_F(EstimatorTest, CloseDuringAnEncodeStaysIdleForGood) {
    auto e = make();
    e->request(jpeg(50));
    clock.advance(250ms);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    // Leaves two things open at the close, an encode being held and a timer.
    e->request(jpeg(60)); // a debounce waiting as well
    e->close();
    EXPECT_EQ(e->state(), State::idle());
    EXPECT_EQ(clock.activeTimers(), 0u);
    // Lets the held encode deliver its late result, which must not bring the closed estimator out
    // of idle.
    encoder.releaseOne();
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(e->state(), State::idle());
    // Even an immediate request is ignored after close(), so the number of started encodes stays
    // at one.
    e->request(jpeg(70), true);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(e->state(), State::idle());
    EXPECT_EQ(encoder.startedCount(), 1u);
}

TEST_F(EstimatorTest, AnEstimatorDroppedDuringAnEncodeHearsNothingMore) {
    auto e = make();
    e->request(jpeg(50), true);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    // The encode is still held here and is released on the next line, by this same thread. A
    // destructor that waited for running encodes would therefore hang the test.
    e.reset();
    encoder.releaseOne();
    // The result arrives for an estimator that is gone; the sanitizers watch this.
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(states.empty() || states.back() == State::calculating(std::nullopt));
}

TEST_F(EstimatorTest, AFailedRenderLogsOnceAndIsRetriedOnlyForOtherOptions) {
    sourceFails = true;
    auto e = make();
    // Marks the end of the shared log, so that the lines cut out below belong to this failure
    // alone.
    const qsizetype before = test::loggedLines().size();
    e->request(jpeg(50), true);
    ASSERT_TRUE(waitForState(*e, State::failed()));
    QStringList lines = test::loggedLines().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[ImageExport] File size estimate failed: vesk.ImageExportError code=2")) << lines[0].toStdString();
    EXPECT_EQ(sourceCalls, 1);

    // A failure is remembered for its options like a result: repeating them does not ask for the
    // image again.
    e->request(jpeg(50), true); // the same options: the failure stands
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(sourceCalls, 1);
    EXPECT_EQ(e->state(), State::failed());

    sourceFails = false;
    e->request(jpeg(55), true);
    // Checked without waiting: an immediate request asks for the image within the call itself, and
    // just the encode goes to the pool.
    EXPECT_EQ(sourceCalls, 2);
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    EXPECT_TRUE(waitForState(*e, State::ready(5500)));
}

TEST_F(EstimatorTest, AnEncoderFailureKeepsTheLastCountForTheNextEstimate) {
    auto e = make(0ns);
    e->request(jpeg(20));
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 1; }));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::ready(2000)));
    // Set before the next request, so the encode of quality 20 has succeeded and left 2000 as the
    // last count.
    encoder.failFromNowOn();
    e->request(jpeg(30));
    ASSERT_TRUE(test::waitUntil([&] { return encoder.startedCount() == 2; }));
    encoder.releaseOne();
    ASSERT_TRUE(waitForState(*e, State::failed()));
    EXPECT_TRUE(test::loggedLines().last().startsWith("[ImageExport] File size estimate failed: vesk.ImageExportError code=3"));
    e->request(jpeg(40));
    // The failed state carried no count, yet 2000 is back for the next estimate. That encode is
    // left held, and the HeldEncoder destructor lets it go.
    EXPECT_EQ(e->state(), State::calculating(2000));
}

// The counting device stands in for the file: every encoder, seeking ones included,
// must come out at exactly the length of the bytes it would write.
TEST(ExportByteCount, CountsExactlyTheBytesTheExportWouldWrite) {
    const QImage image = test::exportFixture(96, 64, true);
    const std::vector<ImageExportOptions> options = {
        {F::png, 85, true, C::lzw},      {F::png, 85, false, C::lzw},    {F::jpeg, 30, true, C::lzw},
        {F::heic, 60, true, C::lzw},     {F::tiff, 85, true, C::none},   {F::tiff, 85, false, C::packBits},
        {F::tiff, 85, true, C::lzw},     {F::jpeg2000, 50, true, C::lzw}, {F::openEXR, 85, true, C::lzw},
        {F::pdf, 85, true, C::lzw},
    };
    for (const ImageExportOptions& o : options) {
        // Skipping keeps the test usable where an encoder is absent, but it also means that a pass
        // does not prove each format was measured.
        if (!imageEncoder(o.format))
            continue; // not on this system (HEIC without an HEVC encoder)
        SCOPED_TRACE(kImageExportFormats.toRaw(o.format).toStdString());
        const auto bytes = encodeExportImage(image, o);
        ASSERT_TRUE(bytes);
        const auto counted = ImageExportSizeEstimator::countExportBytes(image, o);
        ASSERT_TRUE(counted);
        EXPECT_EQ(*counted, bytes->size());
    }
    // A null image must come back as a failure and not as a count of zero, which would look like a
    // valid size.
    EXPECT_FALSE(ImageExportSizeEstimator::countExportBytes(QImage(), {F::png, 85, true, C::lzw}));
}

} // namespace
