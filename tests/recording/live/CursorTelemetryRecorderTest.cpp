#include "recording/live/CursorFileFormat.h"
#include "recording/live/CursorTelemetryRecorder.h"
#include "recording/live/LiveFrameOverlays.h"

#include "support/LogLines.h"
#include "support/recording/ScriptedPointer.h"
#include "video/CursorTelemetry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/resource.h>

using namespace vesk;

namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(CursorFileFormatTest, NumbersAreShortestWithAFractionOrAnExponent) {
    const NumberCase cases[] = {
        {0.5, "0.5"},          {1.0, "1.0"},           {1.0 / 3.0, "0.3333333333333333"}, {-0.0125, "-0.0125"},
        {1e-05, "1e-05"},      {-2.5e-07, "-2.5e-07"}, {0.0001, "0.0001"},                {123456789.0, "123456789.0"},
        {-0.0, "-0.0"},        {0.0, "0.0"},           {1e16, "1e+16"},                   {1.5e-123, "1.5e-123"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(CursorFileFormat::number(c.value), QByteArray(c.text)) << c.text;
        EXPECT_EQ(CursorFileFormat::number(c.value).toDouble(), c.value) << c.text;
    }
}

// A recorder over a scripted pointer and a recording clock the test sets; the area is
// the desktop's top-left 200 × 100 points, on a main screen 100 points high (so y-up and
// y-down rectangles coincide).
class CursorTelemetryRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_spool = m_dir.filePath(QStringLiteral("spool"));
        QDir().mkpath(m_spool);
        makeRecorder(m_spool);
    }

    void makeRecorder(const QString& spoolFolder) {
        m_recorder = std::make_unique<CursorTelemetryRecorder>(CursorTelemetryRecorder::Environment{
            .recordingTimeMs = [this] { return m_now; },
            .pointer = &m_pointer,
            .mainScreenHeight = [] { return 100.0; },
            .spoolFolder = spoolFolder,
        });
    }

    QString movie() const { return m_dir.filePath(QStringLiteral("Recording 1.mp4")); }
    QString cursorFile() const { return m_dir.filePath(QStringLiteral("Recording 1.cursor.json")); }
    QByteArray fileText() const {
        QFile f(cursorFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList spoolFiles() const { return QDir(m_spool).entryList(QDir::Files); }

    void tickAt(std::int64_t ms, double x, double y, std::uint32_t buttons = 0) {
        m_now = ms;
        m_pointer.moveTo(x, y, buttons);
        m_recorder->sampleCursor();
    }
    void pressAt(std::int64_t ms, double x, double y, std::uint32_t buttons = 1) {
        m_now = ms;
        m_pointer.moveTo(x, y, buttons);
        m_pointer.press();
    }
    // A pointer moving along the area's middle row, one tick every 33 ms.
    void recordTicks(int count) {
        for (int i = 0; i < count; ++i)
            tickAt(33 * i, 10 + (i % 180), 50);
    }

    QTemporaryDir m_dir;
    QString m_spool;
    std::optional<std::int64_t> m_now = 0;
    test::ScriptedPointer m_pointer;
    std::unique_ptr<CursorTelemetryRecorder> m_recorder;
};

TEST_F(CursorTelemetryRecorderTest, WritesTheExactFileOfAShortPath) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    tickAt(0, 100, 75);
    tickAt(33, 100, 75, 1);      // the button goes down: a click at the tick
    tickAt(66, 100 - 2.5, 101, 1); // below the area: cy under 0
    tickAt(99, 201, 75, 1);      // still held: no new click
    ASSERT_TRUE(m_recorder->write(movie()));
    EXPECT_EQ(fileText().toStdString(), std::string(R"({"v":2,"points":[{"t":0,"cx":0.5,"cy":0.25},{"t":33,"cx":0.5,"cy":0.25},)"
                                     R"({"t":66,"cx":0.4875,"cy":-0.01},{"t":99,"cx":1.005,"cy":0.25}],)"
                                     R"("clicks":[{"t":33,"cx":0.5,"cy":0.25}]})"));
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[Recording] Cursor telemetry written: Recording 1.cursor.json (points=4 clicks=1)")));
    m_recorder->clear();
    EXPECT_TRUE(spoolFiles().isEmpty());
}

TEST_F(CursorTelemetryRecorderTest, MergesAPressSeenTwiceAndKeepsDistinctOnes) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    ASSERT_TRUE(m_pointer.watching());
    pressAt(1000, 100, 50);          // the click watch
    tickAt(1020, 100, 50, 1);        // the tick sees the same held button: nothing new
    tickAt(1040, 100, 50, 0);
    pressAt(1060, 100.5, 50);        // 60 ms later, 0.0025 away: the same click
    pressAt(1160, 100, 50);          // 100 ms after the first at the same spot: kept
    pressAt(1210, 104, 50);          // 50 ms later but 0.02 away: kept
    std::vector<std::int64_t> times;
    for (const CursorSample& c : m_recorder->clicksInMemory())
        times.push_back(c.timeMs);
    EXPECT_EQ(times, (std::vector<std::int64_t>{1000, 1160, 1210}));
    // Every press also adds a position.
    EXPECT_EQ(m_recorder->pointsInMemory().size(), 6u);
    m_recorder->clear();
    EXPECT_FALSE(m_pointer.watching());
}

TEST_F(CursorTelemetryRecorderTest, NothingIsSampledWhileNotRecording) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    m_now = std::nullopt; // paused, or stopping
    m_recorder->sampleCursor();
    m_pointer.press();
    EXPECT_TRUE(m_recorder->pointsInMemory().empty());
    EXPECT_FALSE(m_recorder->write(movie()));
    EXPECT_FALSE(QFile::exists(cursorFile()));
}

// Four seconds of ticks: memory keeps about the last three, the file every point once.
TEST_F(CursorTelemetryRecorderTest, SpoolsAndTrimsMemoryWithEveryPointInTheFile) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(spoolFiles().size(), 2u);
    for (const QString& name : spoolFiles()) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("Recording 1-")) && name.endsWith(QStringLiteral(".tmp"))) << name.toStdString();
        EXPECT_EQ(QFile(QDir(m_spool).filePath(name)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
    recordTicks(122);
    pressAt(4100, 20, 50);
    const auto memory = m_recorder->pointsInMemory();
    EXPECT_LT(memory.size(), 100u);
    EXPECT_GE(memory.front().timeMs, 4100 - CursorTelemetryRecorder::kMemoryWindowMs);
    ASSERT_TRUE(m_recorder->write(movie()));
    const CursorTelemetry read = CursorTelemetry::read(cursorFile());
    ASSERT_EQ(read.points.size(), 123u);
    for (int i = 0; i < 122; ++i)
        EXPECT_EQ(read.points[std::size_t(i)].timeMs, 33 * i);
    ASSERT_EQ(read.clicks.size(), 1u);
    EXPECT_EQ(read.clicks[0].timeMs, 4100);
}

TEST_F(CursorTelemetryRecorderTest, WithoutASpoolEverythingStaysInMemory) {
    makeRecorder(m_dir.filePath(QStringLiteral("no such folder")));
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[Recording] Failed to create cursor telemetry spool: ")).size() > 0);
    recordTicks(150);
    EXPECT_EQ(m_recorder->pointsInMemory().size(), 150u);
    ASSERT_TRUE(m_recorder->write(movie()));
    EXPECT_EQ(CursorTelemetry::read(cursorFile()).points.size(), 150u);
}

// The file size limit cuts a spool write part-way, as a full disk does. The half record
// is cut off again, and the file takes the spooled records and, from memory, the rest.
TEST_F(CursorTelemetryRecorderTest, ASpoolWriteFailingPartWayStillGivesAValidFile) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000; // about twenty records
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    recordTicks(150);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[Recording] Failed to write cursor telemetry spool: ")).size() > 0);
    ASSERT_TRUE(m_recorder->write(movie()));
    const CursorTelemetry read = CursorTelemetry::read(cursorFile());
    ASSERT_EQ(read.points.size(), 150u);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(read.points[std::size_t(i)].timeMs, 33 * i);
}

TEST_F(CursorTelemetryRecorderTest, AFileThatCannotBeWrittenLeavesNothing) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    tickAt(0, 100, 50);
    const QString elsewhere = m_dir.filePath(QStringLiteral("gone/Recording 1.mp4"));
    EXPECT_FALSE(m_recorder->write(elsewhere));
    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[Recording] Failed to write cursor telemetry: ")).size() > 0);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("gone"))));
}

TEST_F(CursorTelemetryRecorderTest, SnapshotTakesTheLastPointAndTheOverlayWindows) {
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    for (int ms = 0; ms <= 1900; ms += 100) {
        tickAt(ms, 100, 50);
        if (ms == 1700)
            pressAt(1700, 100, 50);
    }
    pressAt(1950, 50, 50);

    const auto snap = m_recorder->snapshot(1990, true, true, true);
    ASSERT_TRUE(snap.pointer);
    EXPECT_EQ(snap.pointer->timeMs, 1950);
    EXPECT_EQ(snap.recentClickMs, 1950);
    EXPECT_EQ(snap.trail.front().timeMs, 1300);
    EXPECT_EQ(snap.trail.back().timeMs, 1950);
    EXPECT_EQ(snap.clicks.size(), 2u);

    const auto late = m_recorder->snapshot(2400, true, false, false);
    EXPECT_FALSE(late.recentClickMs); // 450 ms after the last click
    EXPECT_TRUE(late.trail.empty() && late.clicks.empty());
    EXPECT_TRUE(m_recorder->snapshot(-1, true, true, true).empty());
}

TEST_F(CursorTelemetryRecorderTest, NothingOfAPointerOutsideTheAreaIsDrawn) {
    LiveFrameOverlays overlays(*m_recorder, [](const auto&) { return std::optional<PositionedImage>(); });
    overlays.configure({.halo = true, .trail = true, .ripples = true});
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));
    for (int ms = 0; ms <= 600; ms += 100)
        tickAt(ms, 100, 50);
    // Out past the right edge, clicking there.
    tickAt(700, 250, 50);
    pressAt(750, 250, 50);
    tickAt(800, 260, 40);

    const auto outside = m_recorder->snapshot(800, true, true, true);
    EXPECT_FALSE(outside.pointer);
    EXPECT_FALSE(outside.recentClickMs);
    EXPECT_TRUE(outside.trail.empty());
    EXPECT_TRUE(outside.clicks.empty());
    QImage frame(640, 320, QImage::Format_RGB32);
    frame.fill(Qt::darkBlue);
    const QImage before = frame.copy();
    overlays.apply(frame, std::chrono::milliseconds(800));
    EXPECT_EQ(frame, before);

    // Back in: the trail starts where it came in, not at its path before it left, and a
    // click inside is drawn again.
    tickAt(900, 190, 50);
    pressAt(950, 180, 50);
    tickAt(1000, 170, 50);
    const auto inside = m_recorder->snapshot(1000, true, true, true);
    ASSERT_TRUE(inside.pointer);
    EXPECT_EQ(inside.pointer->timeMs, 1000);
    EXPECT_EQ(inside.recentClickMs, 950);
    ASSERT_FALSE(inside.trail.empty());
    EXPECT_EQ(inside.trail.front().timeMs, 900);
    ASSERT_EQ(inside.clicks.size(), 1u);
    EXPECT_EQ(inside.clicks.front().timeMs, 950);
    // The file keeps every sample, outside ones too.
    EXPECT_EQ(m_recorder->clicksInMemory().size(), 2u);
}

TEST_F(CursorTelemetryRecorderTest, OverlaysDrawOnlyWhatTheSamplesGive) {
    LiveFrameOverlays overlays(*m_recorder, [](const auto&) { return std::optional<PositionedImage>(); });
    overlays.configure({.halo = true, .trail = true, .ripples = true});
    m_recorder->start(movie(), QRectF(0, 0, 200, 100));

    QImage frame(640, 320, QImage::Format_RGB32);
    frame.fill(Qt::darkBlue);
    const QImage before = frame.copy();
    overlays.apply(frame, std::chrono::milliseconds(500)); // no samples yet
    EXPECT_EQ(frame, before);

    tickAt(400, 100, 50);
    pressAt(450, 100, 50);
    overlays.apply(frame, std::chrono::milliseconds(500));
    EXPECT_NE(frame.pixel(320, 160), before.pixel(320, 160)); // the middle of the frame
    EXPECT_EQ(frame.pixel(10, 10), before.pixel(10, 10));
    EXPECT_EQ(overlays.copiedFrames(), 0);

    // A frame that shares its pixels is copied by the first write; that is counted.
    const QImage holder = frame;
    overlays.apply(frame, std::chrono::milliseconds(500));
    EXPECT_EQ(overlays.copiedFrames(), 1);
}

} // namespace
