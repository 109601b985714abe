/*
 * Records the screen with sound from a PulseAudio server and checks which source ends up in which
 * track. Two clients play different tones, 440 Hz into the default output and 880 Hz into a second
 * sink, so the strongest frequency of a decoded track tells where its sound came from. The fixture
 * wires a ScreenRecordingSvc to a real microphone port, and record() runs one recording from start
 * to stop. Other tests pull the source away, name one that is not there, or put in a port that
 * delivers nothing. The sinks and sources named vesk_ must already exist on the server.
 */
#include "RecordingTestSupport.h"

#include "../support/recording/TestDevices.h"
#include "platform/pulse/PulseSources.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/XcbConnection.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/values/RecordingGeometry.h"

#include "support/LogLines.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace std::chrono;

namespace {

// The system tone plays in one window's client into the default output; the
// microphone's tone into the second sink, which the source vesk_mic hears.
const QRect kSystemWindow(100, 100, 480, 240);
// Lies below the other window, which ends at y 340, so the two do not overlap. Only the system
// window's area is recorded.
const QRect kMicWindow(100, 400, 480, 240);

// Blocks for up to ten seconds and returns standard output only, so a failed command usually shows
// as an empty string.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A source of its own for a test that takes it away, so tests beside it keep theirs.
struct TemporarySource {
    QString name;
    // The index that load-module prints, needed to unload it again. Empty means that nothing is
    // loaded.
    QString module;
    // The new source repeats the monitor of vesk_null_b, the sink that the 880 Hz client plays
    // into.
    explicit TemporarySource(const QString& sourceName) : name(sourceName) {
        module = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                        QStringLiteral("source_name=") + name, QStringLiteral("master=vesk_null_b.monitor")});
    }
    // The index is cleared as it is handed over, so the destructor does nothing after an explicit
    // unload() and cannot remove a module twice.
    void unload() {
        if (!module.isEmpty())
            pactl({QStringLiteral("unload-module"), std::exchange(module, QString())});
    }
    ~TemporarySource() { unload(); }
};

// The strongest frequency between 100 Hz and 2 kHz over the middle of the samples.
double dominantFrequency(const std::vector<float>& samples) {
    // Only the middle half counts, which leaves out the silence or fade that a start or stop may
    // bring: of 96000 samples, those from 24000 up to 72000 are used.
    const std::size_t from = samples.size() / 4;
    const std::size_t to = samples.size() * 3 / 4;
    double best = 0;
    // Below any real power, so the first candidate is taken even if its power is 0.
    double bestPower = -1;
    // Steps of 2 Hz meet both 440 and 880 exactly. On equal power the lower frequency stays.
    for (int hz = 100; hz <= 2000; hz += 2) {
        // The Goertzel algorithm: a filter with two values of memory, tuned to one frequency,
        // gives the power there without a full Fourier transform.
        const double coefficient = 2 * std::cos(2 * M_PI * hz / test::DecodedAudio::kRate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude, so the phase at which the tone starts does not matter.
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

// Gives 0 for no samples at all, so a check for silence has to look at the sample count as well.
float peakOf(const std::vector<float>& samples) {
    float p = 0;
    for (float s : samples)
        p = std::max(p, std::abs(s));
    return p;
}

// Each test gets its own folder, library and recorder. The tones are not started by SetUp(); a
// test that needs both calls playTones() before it records.
class RecordingMicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        recorder = std::make_unique<ScreenRecordingSvc>(library->environment());
        RecordingPorts ports;
        ports.microphone = &microphone;
        recorder->setPorts(ports);
        // The connection serves only to look up the first display's id, which start() takes along
        // with the area.
        auto conn = x11::XcbConnection::open();
        ASSERT_TRUE(conn.has_value());
        auto displays = x11::queryDisplays(**conn);
        ASSERT_TRUE(displays && !displays->empty());
        display = displays->front().id;
    }

    // Both tones playing and heard by the server before a recording starts.
    void playTones() {
        systemTone = std::make_unique<test::CounterClient>(test::CounterClient::Options{kSystemWindow, 30, 0, QStringLiteral("sine:440")});
        micTone = std::make_unique<test::CounterClient>(
            test::CounterClient::Options{kMicWindow, 30, 0, QStringLiteral("sine:880")}, QStringLiteral("vesk_null_b"));
        ASSERT_TRUE(systemTone->isReady() && micTone->isReady());
        // The listeners confirm that sound really flows through the default output and through
        // vesk_mic. Without that, a silent track could be blamed on the recorder when the tone had
        // not begun.
        systemListener = std::make_unique<test::SystemAudioListener>();
        micListener = std::make_unique<test::SystemAudioListener>("vesk_mic");
        ASSERT_TRUE(systemListener->waitUntilFlowing());
        ASSERT_TRUE(micListener->waitUntilFlowing());
    }

    // Returns nothing when the start fails, after adding a test failure with the reason, so
    // callers assert on the result before they use it.
    std::optional<ScreenRecordingSvc::StopResult> record(const RecordingOptions& options, int frames = 75) {
        recorder->setOptions(options);
        const QRectF area = RecordingGeometry::flipVertically(QRectF(kSystemWindow), QGuiApplication::primaryScreen()->geometry().height());
        auto started = test::await(recorder->start(display, area));
        // Two layers: the outer one is empty when no answer came in time, and the inner one holds
        // the recorder's own error.
        if (!started || !*started) {
            ADD_FAILURE() << (started ? started->error().description.toStdString() : "no answer");
            return std::nullopt;
        }
        // Waits for frames and not for a fixed time, so a slow machine still gets its material: 75
        // frames at 30 fps are 2.5 seconds. If the minute runs out, the recording is stopped all
        // the same and the caller's checks decide.
        test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= frames; }, seconds(60));
        return test::await(recorder->stop());
    }

    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    PulseMicrophonePort microphone;
    std::uint32_t display = 0;
    std::unique_ptr<test::CounterClient> systemTone;
    std::unique_ptr<test::CounterClient> micTone;
    std::unique_ptr<test::SystemAudioListener> systemListener;
    std::unique_ptr<test::SystemAudioListener> micListener;
};

TEST_F(RecordingMicrophoneTest, EachSourceHasItsOwnTrackHoldingOnlyItsOwnSound) {
    playTones();
    struct Case {
        bool system;
        bool mic;
        std::vector<QString> titles;
        std::vector<double> tones; // per track; 0: silence
    };
    // Titles and tones go by track position, with the system track before the microphone. In the
    // second case the system tone still plays but must not appear in the file.
    const std::vector<Case> cases{
        {true, true, {QStringLiteral("vesk.audio.system"), QStringLiteral("vesk.audio.microphone")}, {440, 880}},
        {false, true, {QStringLiteral("vesk.audio.microphone")}, {880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system=" << c.system << " mic=" << c.mic);
        RecordingOptions options;
        options.fps = 30;
        options.systemAudioEnabled = c.system;
        options.microphoneEnabled = true;
        options.selectedMicDeviceId = QStringLiteral("vesk_mic");
        const auto result = record(options);
        ASSERT_TRUE(result && result->mainURL);
        auto reader = media::MediaReader::open(*result->mainURL);
        ASSERT_TRUE(reader.has_value());
        const auto& tracks = (*reader)->audioTracks();
        // Has to hold before the loop, which uses the track index on both lists of the case.
        ASSERT_EQ(tracks.size(), c.titles.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(tracks[i].title, c.titles[i]);
            const auto audio = test::decodeAudio(*result->mainURL, int(i));
            ASSERT_TRUE(audio.has_value());
            ASSERT_GT(audio->samples.size(), std::size_t(test::DecodedAudio::kRate));
            // Four hertz are two steps of the search, far less than the distance between the
            // tones.
            EXPECT_NEAR(dominantFrequency(audio->samples), c.tones[i], 4.0) << "track " << i;
        }
    }
}

TEST_F(RecordingMicrophoneTest, AMicrophoneNotInTheListRecordsTheDefaultSource) {
    playTones();
    // Loaded and removed at once, so the first id below belonged to a real source a moment ago.
    TemporarySource gone(QStringLiteral("vesk_mic_unplugged"));
    ASSERT_FALSE(gone.module.isEmpty());
    gone.unload();
    // Ids that name no source, however they look: none is ever used as anything but a
    // name to compare.
    for (const QString& id : {QStringLiteral("vesk_mic_unplugged"), QStringLiteral("../../etc/passwd"), QString(),
                              QStringLiteral("vesk_null_b.monitor"), QString(10000, QLatin1Char('m'))}) {
        SCOPED_TRACE(id.left(40).toStdString());
        RecordingOptions options;
        options.fps = 30;
        options.systemAudioEnabled = false;
        options.microphoneEnabled = true;
        options.selectedMicDeviceId = id;
        // Taken anew for each id, so the count of one below covers a single recording.
        const qsizetype before = test::loggedLines().size();
        const auto result = record(options, 45);
        ASSERT_TRUE(result && result->mainURL);
        const QStringList lines = test::loggedLines().mid(before);
        EXPECT_EQ(lines.count(QStringLiteral("[Recording] Selected microphone missing; using the default device")), 1);
        // The default source, vesk_silent_mic: a microphone track of silence, not the
        // tone of vesk_mic.
        const auto audio = test::decodeAudio(*result->mainURL);
        ASSERT_TRUE(audio.has_value());
        // Goes with the peak check: a track without samples would also have a peak of 0.
        EXPECT_GT(audio->samples.size(), std::size_t(test::DecodedAudio::kRate / 2));
        // Not exactly 0, since lossy coding may leave a trace of noise.
        EXPECT_LT(peakOf(audio->samples), 0.01f);
    }
}

TEST_F(RecordingMicrophoneTest, ASourceThatGoesAwayEndsOnlyTheMicrophone) {
    playTones();
    TemporarySource source(QStringLiteral("vesk_mic_pulled"));
    ASSERT_FALSE(source.module.isEmpty());
    RecordingOptions options;
    options.fps = 30;
    options.systemAudioEnabled = true;
    options.microphoneEnabled = true;
    options.selectedMicDeviceId = source.name;
    recorder->setOptions(options);
    const QRectF area = RecordingGeometry::flipVertically(QRectF(kSystemWindow), QGuiApplication::primaryScreen()->geometry().height());
    auto started = test::await(recorder->start(display, area));
    ASSERT_TRUE(started && *started);
    // Taken after the start, so only lines from the running recording are searched.
    const qsizetype before = test::loggedLines().size();
    // At least 30 frames are recorded with the source in place, and the wait after the unload goes
    // on to 75, so the recording has to keep running without it.
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 30; }, seconds(30));
    source.unload();
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 75; }, seconds(30));
    EXPECT_EQ(recorder->state(), RecordingState::recording);
    const auto result = test::await(recorder->stop());
    ASSERT_TRUE(result && result->mainURL);
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_EQ(lines.count(QStringLiteral("[Recording] Microphone source went away; the microphone track ends here")), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    auto reader = media::MediaReader::open(*result->mainURL);
    ASSERT_TRUE(reader.has_value());
    // The microphone track stays in the file although its source ended early.
    EXPECT_EQ((*reader)->audioTracks().size(), 2u);
}

TEST_F(RecordingMicrophoneTest, AMicrophoneThatNeverDeliversIsSwitchedOffWithinTwoSeconds) {
    test::SilentMicrophone silent;
    RecordingPorts ports;
    ports.microphone = &silent;
    // Replaces the port from SetUp() before the start, so the real microphone plays no part here.
    recorder->setPorts(ports);
    test::CounterClient client({kSystemWindow, 30, 0, QStringLiteral("sine:440")});
    ASSERT_TRUE(client.isReady());
    RecordingOptions options;
    options.fps = 30;
    options.systemAudioEnabled = true;
    options.microphoneEnabled = true;
    recorder->setOptions(options);
    const qsizetype before = test::loggedLines().size();
    const QRectF area = RecordingGeometry::flipVertically(QRectF(kSystemWindow), QGuiApplication::primaryScreen()->geometry().height());
    const auto begun = steady_clock::now();
    auto started = test::await(recorder->start(display, area));
    const auto took = steady_clock::now() - begun;
    ASSERT_TRUE(started && *started);
    // Wider than the two seconds in the test's name, to leave room for the rest of the start.
    EXPECT_LT(took, seconds(4));
    // The recorder changes its own options, so the caller can see that the microphone is off.
    EXPECT_FALSE(recorder->options().microphoneEnabled);
    // The port was started, so it has to be stopped when the recorder gives it up, and only once.
    EXPECT_EQ(silent.stops(), 1);
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 20; }, seconds(30));
    const auto result = test::await(recorder->stop());
    ASSERT_TRUE(result && result->mainURL);
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_TRUE(lines.contains(QStringLiteral("[Recording] Microphone startup failed; microphoneEnabled automatically disabled")));
    auto reader = media::MediaReader::open(*result->mainURL);
    ASSERT_TRUE(reader.has_value());
    // One track, not two with one empty: the microphone was dropped early enough to get no track
    // in the file.
    ASSERT_EQ((*reader)->audioTracks().size(), 1u);
    EXPECT_EQ((*reader)->audioTracks()[0].title, QStringLiteral("vesk.audio.system"));
}

TEST_F(RecordingMicrophoneTest, TheListHoldsTheMicrophonesAndNoMonitor) {
    const auto list = test::await(pulse::listMicrophones());
    ASSERT_TRUE(list.has_value());
    // Gives end() for an unknown id, which must not be dereferenced; the two ASSERTs below come
    // before any use of the entries.
    const auto find = [&](const QString& id) { return std::ranges::find(*list, id, &CaptureDevice::id); };
    ASSERT_NE(find(QStringLiteral("vesk_mic")), list->end());
    ASSERT_NE(find(QStringLiteral("vesk_silent_mic")), list->end());
    EXPECT_FALSE(find(QStringLiteral("vesk_mic"))->title.isEmpty());
    // The title has to be a text for people and not the source name repeated.
    EXPECT_NE(find(QStringLiteral("vesk_mic"))->title, QStringLiteral("vesk_mic"));
    EXPECT_TRUE(find(QStringLiteral("vesk_silent_mic"))->isDefault);
    // Together with the check above, this makes vesk_silent_mic the only default.
    EXPECT_EQ(std::ranges::count_if(*list, &CaptureDevice::isDefault), 1);
    for (const CaptureDevice& device : *list)
        EXPECT_FALSE(device.id.endsWith(QLatin1String(".monitor"))) << device.id.toStdString();
}

} // namespace
