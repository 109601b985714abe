/*
 * Follows URL commands from raw text to their effect: the size and syntax check, admission by a
 * token bucket for each host, then routing to a capture request or a recording control. The result
 * of handle() speaks of admission only, so a command that routing refuses or ignores still returns
 * true; its fate shows in the collected requests, the recording counters and the log. Routing runs
 * from the event loop, so events must be processed before effects are checked. Token refill
 * follows the manual clock, which makes the counts exact.
 */
#include "app/shell/URLCommandHandler.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/TestRecordingState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using vesk::CaptureMode;
using vesk::CaptureRequest;
using vesk::RecordingState;

namespace {

// One line serves refusals for size, syntax and rate alike, so its count doesn't tell which check
// refused.
const QString kFlood = QStringLiteral("[AppDelegate] Invalid, oversized, or excessive URL commands rejected");

// The handler comes last because it is built from the clock and the recording state and its
// callback appends to requests; being destroyed first, it can't outlive them.
struct Shell {
    vesk::test::ManualClock clock;
    vesk::test::TestRecordingState recording;
    std::vector<CaptureRequest> requests;
    vesk::shell_model::URLCommandHandler handler{clock, [this](const CaptureRequest& r) { requests.push_back(r); },
                                                 recording};

    Shell() {
        // Lines of an earlier case still queued for the ring arrive first.
        QCoreApplication::processEvents();
        // The ring is shared by the whole process, so exact line counts need it empty at the start
        // of each case.
        vesk::AppLogger::shared().setRecentLogs({});
    }

    // Hands the URLs in at the same instant, then lets routing run.
    std::vector<bool> send(const QStringList& urls) {
        std::vector<bool> admitted;
        for (const QString& url : urls)
            admitted.push_back(handler.handle(url));
        QCoreApplication::processEvents();
        return admitted;
    }
    // Matches whole lines, not parts of them, so the text must be the complete message.
    qsizetype lines(const QString& text) const { return vesk::test::loggedLines().count(text); }
};

// The padding is ASCII, so characters and UTF-8 bytes agree. The fixed part takes 35 bytes, so
// 8192 asks for 8157 letters; bytes must not be below 35.
QString urlOfBytes(qsizetype bytes) {
    const QString url = QStringLiteral("vesk://capture?mode=fullscreen&pad=");
    return url + QString(bytes - url.size(), QLatin1Char('a'));
}

} // namespace

TEST(URLCommands, AdmissionIsABurstOfFourThenOneEveryHalfSecondPerHost) {
    Shell shell;
    const QString area = QStringLiteral("vesk://capture?mode=area");
    // All five come at the same instant: four tokens are there, and nothing refills before the
    // fifth.
    EXPECT_EQ(shell.send({area, area, area, area, area}), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(shell.requests.size(), 4u);
    EXPECT_EQ(shell.lines(kFlood), 1);

    // The capture bucket is empty; the recording bucket is not.
    EXPECT_EQ(shell.send({QStringLiteral("vesk://recording/stop")}), std::vector<bool>{true});
    // The command was admitted although the idle state made it do nothing.
    EXPECT_EQ(shell.lines(QStringLiteral("[AppDelegate] recording stop: Current state=idle; ignored")), 1);

    // Half a second refills exactly one token, so the first link passes and the second is refused.
    shell.clock.advance(500ms);
    EXPECT_EQ(shell.send({area, area}), (std::vector<bool>{true, false}));
    EXPECT_EQ(shell.requests.size(), 5u);
    EXPECT_EQ(shell.lines(kFlood), 1) << "the rejection line is written once per run";

    // Capitals in the scheme pass the parser (which lowers it) and spend a token of the
    // host's bucket before routing refuses them.
    shell.clock.advance(2s);
    EXPECT_EQ(shell.send({QStringLiteral("VESK://capture?mode=area")}), std::vector<bool>{true});
    EXPECT_EQ(shell.lines(QStringLiteral("[AppDelegate] Unexpected URL scheme rejected")), 1);
    EXPECT_EQ(shell.requests.size(), 5u);
    // The 2 s brought four tokens and the capitalised link took one, which leaves three for these
    // four.
    EXPECT_EQ(shell.send({area, area, area, area}), (std::vector<bool>{true, true, true, false}));
}

// Links sent one every half second to an instance that was busy arrive at once; they are
// admitted as of when they were sent, so none is lost as part of a burst, while a true
// burst is still cut at four. A time ahead of the clock counts as now.
TEST(URLCommands, CommandsThatWaitedForABusyInstanceAreAdmittedAsOfTheirSending) {
    Shell shell;
    const QString area = QStringLiteral("vesk://capture?mode=area");
    shell.clock.advance(100s);
    const double start = shell.clock.nowSeconds();
    shell.clock.advance(10s);
    std::vector<bool> admitted;
    // Sending times run from start to start + 5.5 s, all in the past. Each half second returns the
    // token the previous link spent, so the bucket never falls below three.
    for (int i = 0; i < 12; ++i)
        admitted.push_back(shell.handler.handle(area, start + 0.5 * i));
    EXPECT_EQ(admitted, std::vector<bool>(12, true));

    const double now = shell.clock.nowSeconds();
    admitted.clear();
    // The last link above was sent 4.5 s before now, time enough to refill the bucket, but only up
    // to four. The six calls share one instant, so the last two are refused.
    for (int i = 0; i < 6; ++i)
        admitted.push_back(shell.handler.handle(area, now + 60));
    EXPECT_EQ(admitted, (std::vector<bool>{true, true, true, true, false, false}));
}

TEST(URLCommands, SizeAndSyntaxAreCheckedBeforeAdmission) {
    Shell shell;
    // Over the limit, unparsable or empty: refused without spending a token.
    EXPECT_EQ(shell.send({urlOfBytes(8193), urlOfBytes(8191) + QStringLiteral("é"), QStringLiteral("vesk://cap ture"),
                          QString()}),
              (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(shell.lines(kFlood), 1);
    // Exactly 8192 bytes is still accepted. The clock has not moved, so four admissions in a row
    // show that the refusals above left the bucket full.
    EXPECT_EQ(shell.send({urlOfBytes(8192), urlOfBytes(8192), urlOfBytes(8192), urlOfBytes(8192)}),
              (std::vector<bool>{true, true, true, true}));
    ASSERT_EQ(shell.requests.size(), 4u);
    EXPECT_EQ(shell.requests[0].mode, CaptureMode::fullscreen);

    // A refused hand-over counts as a rejection but logs nothing more.
    shell.handler.rejectUnread();
    EXPECT_EQ(shell.lines(kFlood), 1);
}

TEST(URLCommands, CaptureURLsAreRoutedByTheirMode) {
    // recordingOptions tells whether the request must carry a recordingConfig; directStart is
    // compared only when it does.
    struct Case {
        QString url;
        CaptureMode mode;
        bool recordingOptions;
        bool directStart;
    };
    // A missing, empty or unknown mode falls back to area instead of being refused.
    // Percent-encoded white space around a value is dropped after decoding, so %20fullscreen%0A
    // still means fullscreen.
    const Case cases[] = {
        {QStringLiteral("vesk://capture?mode=area"), CaptureMode::area, false, false},
        {QStringLiteral("vesk://capture"), CaptureMode::area, false, false},
        {QStringLiteral("vesk://capture?mode="), CaptureMode::area, false, false},
        // Host and name ignore case; the value does not: Window is neither raw nor alias.
        {QStringLiteral("vesk://Capture?MODE=Window"), CaptureMode::area, false, false},
        {QStringLiteral("vesk://capture?mode=window"), CaptureMode::window, false, false},
        {QStringLiteral("vesk://capture?mode=%20fullscreen%0A"), CaptureMode::fullscreen, false, false},
        {QStringLiteral("vesk://capture?mode=SCREEN"), CaptureMode::fullscreen, false, false},
        {QStringLiteral("vesk://capture/any/path?mode=full"), CaptureMode::fullscreen, false, false},
        // The first item of the name counts, even without a value.
        {QStringLiteral("vesk://capture?mode&mode=fullscreen"), CaptureMode::area, false, false},
        {QStringLiteral("vesk://capture?Mode=scroll&mode=area"), CaptureMode::scroll, false, false},
        {QStringLiteral("vesk://capture?mode=record"), CaptureMode::record, true, false},
        {QStringLiteral("vesk://capture?mode=record_region"), CaptureMode::recordArea, true, false},
        {QStringLiteral("vesk://capture?mode=record_screen"), CaptureMode::recordDirect, true, true},
        {QStringLiteral("vesk://capture?mode=recordDirect"), CaptureMode::recordDirect, true, true},
        {QStringLiteral("vesk://capture?mode=nonsense"), CaptureMode::area, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A new shell for each row brings a full bucket; on a shared one with a still clock, the
        // fifth row would already be refused.
        Shell shell;
        shell.send({c.url});
        // Must stop the test when it fails, because front() on an empty vector is undefined.
        ASSERT_EQ(shell.requests.size(), 1u);
        const CaptureRequest& request = shell.requests.front();
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.source, CaptureRequest::Source::urlScheme);
        ASSERT_EQ(request.recordingConfig.has_value(), c.recordingOptions);
        if (request.recordingConfig) {
            EXPECT_EQ(request.recordingConfig->directStart, c.directStart);
        }
        EXPECT_TRUE(shell.handler.didReceiveURLDuringLaunch());
    }
}

TEST(URLCommands, ARecordingLinksOptionsReachTheRequest) {
    Shell shell;
    // Both spellings of a plus sign reach the number parser as a plus: %2B30 gives 30 and +2 gives
    // 2. A name without a value, like webcam, switches its option on, and the unknown name is
    // ignored.
    shell.send({QStringLiteral("vesk://capture?mode=record&MIC=YES&webcam&fps=%2B30&displayId=+2&codec=H.265"
                               "&micDeviceId=alsa_input.Usb%20Mic&start=1&unknown=1")});
    ASSERT_EQ(shell.requests.size(), 1u);
    const auto& config = shell.requests.front().recordingConfig;
    ASSERT_TRUE(config);
    EXPECT_EQ(config->microphone, true);
    EXPECT_EQ(config->webcam, true);
    EXPECT_EQ(config->fps, 30);
    EXPECT_EQ(config->displayId, 2u);
    EXPECT_EQ(config->videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(config->selectedMicDeviceId, QStringLiteral("alsa_input.Usb Mic"));
    // start=1 sets autoStart alone; directStart comes from the mode, and plain record doesn't set
    // it.
    EXPECT_FALSE(config->directStart);
    EXPECT_TRUE(config->autoStart);
    // An option the link doesn't mention stays empty, which keeps "not given" apart from "off".
    EXPECT_EQ(config->systemAudio, std::nullopt);
}

TEST(URLCommands, RecordingCommandsActOnlyInTheStatesThatAllowThem) {
    struct Case {
        QString url;
        RecordingState state;
        int pauses, resumes, stops;
        QString line; // what is logged instead, if anything
    };
    // The action is taken from the path or from the action item, and the item wins:
    // stop?action=pause pauses. Case, the hyphen and a trailing slash make no difference, so
    // Toggle-Pause/ is logged as togglePause. Without the two slashes, vesk:recording/stop has no
    // host and so matches no command.
    const Case cases[] = {
        {QStringLiteral("vesk://recording/Toggle-Pause/"), RecordingState::recording, 1, 0, 0, {}},
        {QStringLiteral("vesk://recording/Toggle-Pause/"), RecordingState::paused, 0, 1, 0, {}},
        {QStringLiteral("vesk://recording/Toggle-Pause/"), RecordingState::idle, 0, 0, 0,
         QStringLiteral("[AppDelegate] recording togglePause: Current state=idle; ignored")},
        {QStringLiteral("vesk://recording/pause"), RecordingState::recording, 1, 0, 0, {}},
        {QStringLiteral("vesk://recording/pause"), RecordingState::paused, 0, 0, 0,
         QStringLiteral("[AppDelegate] recording pause: Current state=paused; ignored")},
        {QStringLiteral("vesk://recording/resume"), RecordingState::stopping, 0, 0, 0,
         QStringLiteral("[AppDelegate] recording resume: Current state=stopping; ignored")},
        {QStringLiteral("vesk://RECORDING?action=stop"), RecordingState::paused, 0, 0, 1, {}},
        {QStringLiteral("vesk://recording/stop"), RecordingState::preparing, 0, 0, 0,
         QStringLiteral("[AppDelegate] recording stop: Current state=preparing; ignored")},
        {QStringLiteral("vesk://recording/stop?action=pause"), RecordingState::recording, 1, 0, 0, {}},
        // An empty action replaces the path's action: nothing is left.
        {QStringLiteral("vesk://recording/pause?action="), RecordingState::recording, 0, 0, 0,
         QStringLiteral("[AppDelegate] Recording API action missing or unsupported")},
        {QStringLiteral("vesk://recording/"), RecordingState::recording, 0, 0, 0,
         QStringLiteral("[AppDelegate] Recording API action missing or unsupported")},
        {QStringLiteral("vesk://library/open"), RecordingState::recording, 0, 0, 0,
         QStringLiteral("[AppDelegate] Unknown URL command rejected")},
        {QStringLiteral("vesk:recording/stop"), RecordingState::recording, 0, 0, 0,
         QStringLiteral("[AppDelegate] Unknown URL command rejected")},
        {QStringLiteral("other://recording/stop"), RecordingState::recording, 0, 0, 0,
         QStringLiteral("[AppDelegate] Unexpected URL scheme rejected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " in state " + vesk::caseName(c.state).toStdString());
        Shell shell;
        // The state must be set before sending, since routing looks at it when it decides whether
        // to act.
        shell.recording.setState(c.state);
        // True even for the unknown host and the foreign scheme: both are refused only after
        // admission.
        EXPECT_EQ(shell.send({c.url}), std::vector<bool>{true});
        EXPECT_EQ(shell.recording.pauses, c.pauses);
        EXPECT_EQ(shell.recording.resumes, c.resumes);
        EXPECT_EQ(shell.recording.stops, c.stops);
        EXPECT_TRUE(shell.requests.empty());
        const QStringList lines = vesk::test::loggedLines();
        EXPECT_EQ(lines.value(0).toStdString(), "[AppDelegate] Received URL scheme command");
        // When no second line exists, value(1) is empty and equals the row's empty text, so rows
        // that act also prove that nothing more was logged.
        EXPECT_EQ(lines.value(1).toStdString(), c.line.toStdString());
    }
}
