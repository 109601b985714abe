/*
 * Checks a five-minute pause that is stored with its end on the wall clock, its end on the
 * monotonic clock and a boot identifier. The fixture tests start a pause on made-up clocks, change
 * a clock or the stored value, then read the remaining seconds. A read that finds the state unfit
 * gives 0, removes it and logs a reason, so the tests look for all three. The last two tests cover
 * the system clocks and the number format.
 */
#include "export/WatermarkPause.h"

#include "foundation/Defaults.h"

#include "support/LogLines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {

// The tests append a reason and compare the result with whole log lines, so the wording must match
// exactly.
constexpr const char* kInvalid = "[Watermark] Pause state invalid; watermark resumed: ";

// The members are public because the cases further down change them through a Pause reference, and
// protected access would not allow that from the class that TEST_F derives.
class Pause : public ::testing::Test {
public:
    WatermarkPause::Clocks clocks() {
        return {[this] { return m_wall; }, [this] { return m_mono; }, [this] { return m_boot; }};
    }
    double remaining() { return WatermarkPause::remainingSeconds(m_defaults, clocks()); }
    void pause() { WatermarkPause::pause(m_defaults, clocks()); }
    bool stored() const { return m_defaults.object(WatermarkPause::kDefaultsKey).has_value(); }
    void store(const DefaultsValue& value) { m_defaults.set(WatermarkPause::kDefaultsKey, value); }
    static bool logged(const QString& line) { return test::loggedLines().contains(line); }

    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath("defaults.json")};
    // A quarter second is exact in binary, so adding 300 and subtracting again gives exactly 300
    // and EXPECT_EQ can compare doubles.
    double m_wall = 1'769'868'309.25; // 2026-01-31 14:05:09 UTC
    double m_mono = 5000;
    QString m_boot = QStringLiteral("boot-a");
};

TEST_F(Pause, RunsForFiveMinutesOnBothClocksAndEndsExpired) {
    EXPECT_EQ(remaining(), 0);
    EXPECT_FALSE(stored());

    pause();
    EXPECT_TRUE(logged("[Watermark] Watermark paused until 2026-01-31 14:10:09 +0000"));
    EXPECT_EQ(remaining(), 300);
    // Both clocks began with 300 s left: 100 s gone leaves 200 on the wall clock, 120 s gone
    // leaves 180 on the monotonic one.
    m_wall += 100;
    m_mono += 120; // the clocks need not agree: the smaller rest wins
    EXPECT_EQ(remaining(), 180);

    // Pausing again starts a fresh 300 s.
    pause();
    EXPECT_EQ(remaining(), 300);

    m_wall += 301;
    m_mono += 301;
    EXPECT_EQ(remaining(), 0);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(logged(QString(kInvalid) + "Expired (wallLeft=-1.0s, monoLeft=-1.0s)"));
}

TEST_F(Pause, EveryStateThatDoesNotFitIsRemovedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(Pause&)> change; // after a fresh pause
        const char* reason;
    };
    // The first four cases move a clock or change the boot identifier, the others overwrite the
    // stored value. The JSON numbers fit the starting clocks: a monoUntil of 5300 less 5000 leaves
    // a valid 300 s, so there only wallUntil can be at fault.
    const Case cases[] = {
        {"wall clock set back an hour", [](Pause& t) { t.m_wall -= 3600; },
         "Remaining time exceeds the 300.0s limit (wallLeft=3900.0s, monoLeft=300.0s)"},
        {"wall clock set forward an hour", [](Pause& t) { t.m_wall += 3600; },
         "Expired (wallLeft=-3300.0s, monoLeft=300.0s)"},
        {"monotonic clock restarted below the pause", [](Pause& t) { t.m_mono = 0.5; },
         "Remaining time exceeds the 300.0s limit (wallLeft=300.0s, monoLeft=5299.5s)"},
        {"another boot", [](Pause& t) { t.m_boot = "boot-b"; }, "Boot session changed (stored=boot-a, current=boot-b)"},
        {"a string", [](Pause& t) { t.store(QStringLiteral("{}")); }, "Stored value is not the expected Data type"},
        {"a number", [](Pause& t) { t.store(300.0); }, "Stored value is not the expected Data type"},
        {"a Boolean", [](Pause& t) { t.store(true); }, "Stored value is not the expected Data type"},
        {"random bytes", [](Pause& t) { t.store(QByteArray("\x93\x01\xff\x00zz", 6)); }, "Could not decode the stored payload"},
        {"a missing field", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":1,"monoUntil":1})")); },
         "Could not decode the stored payload"},
        {"a field of another type", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":"1","monoUntil":1,"bootUUID":""})")); },
         "Could not decode the stored payload"},
        {"an end beyond any double", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":1e999,"monoUntil":1,"bootUUID":"boot-a"})")); },
         "Could not decode the stored payload"},
        {"an end of 0", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":0,"monoUntil":5300,"bootUUID":"boot-a"})")); },
         "Expiration time is invalid (wall=0.0, mono=5300.0)"},
        {"a negative end", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":1769868609,"monoUntil":-0.5,"bootUUID":"boot-a"})")); },
         "Expiration time is invalid (wall=1769868609.0, mono=-0.5)"},
        {"an end far in the future", [](Pause& t) { t.store(QByteArray(R"({"wallUntil":4e18,"monoUntil":5300,"bootUUID":"boot-a"})")); },
         "Remaining time exceeds the 300.0s limit (wallLeft=3.9999999982301317e+18s, monoLeft=300.0s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boot = "boot-a";
        pause();
        c.change(*this);
        EXPECT_EQ(remaining(), 0);
        EXPECT_FALSE(stored());
        EXPECT_TRUE(logged(QString(kInvalid) + c.reason)) << test::loggedLines().last().toStdString();
        // Nothing is left to complain about at the next read.
        const qsizetype lines = test::loggedLines().size();
        EXPECT_EQ(remaining(), 0);
        EXPECT_EQ(test::loggedLines().size(), lines);
        // The reasons quote exact seconds, so the next case needs both clocks back at their
        // starting values.
        m_wall = 1'769'868'309.25;
        m_mono = 5000;
    }
}

TEST_F(Pause, UnreadableBootIdentifierLeavesTheClocksToGuard) {
    // An empty identifier matches another empty one, so the pause runs on its clocks alone. Once
    // an identifier can be read, it differs from the stored empty one and the pause ends.
    m_boot.clear();
    pause();
    EXPECT_EQ(remaining(), 300);
    m_boot = "boot-a";
    EXPECT_EQ(remaining(), 0);
    EXPECT_TRUE(logged(QString(kInvalid) + "Boot session changed (stored=, current=boot-a)"));
}

TEST_F(Pause, EndThatCannotBeWrittenLeavesTheWatermarkOn) {
    // This pause is stored, which lets the test show that a later failure removes it instead of
    // leaving the old end in force.
    pause();
    // Infinity plus 300 is still infinity, which JSON cannot represent, so encoding fails.
    m_wall = std::numeric_limits<double>::infinity();
    pause();
    EXPECT_FALSE(stored());
    EXPECT_TRUE(logged("[Watermark] Failed to encode pause state; watermark remains enabled"));
}

TEST_F(Pause, ResumeEarlyEndsThePause) {
    pause();
    WatermarkPause::resumeEarly(m_defaults);
    EXPECT_FALSE(stored());
    EXPECT_EQ(remaining(), 0);
    EXPECT_TRUE(logged("[Watermark] Watermark resumed early"));
}

TEST(WatermarkPause, SystemClocksAndBootIdentifier) {
    const QString boot = WatermarkPause::bootSessionID();
    // A UUID written with hyphens has 36 characters.
    EXPECT_EQ(boot.size(), 36) << boot.toStdString();
    EXPECT_EQ(WatermarkPause::bootSessionID(), boot);

    WatermarkPause::pause();
    const double left = WatermarkPause::remainingSeconds();
    EXPECT_GT(left, 299);
    EXPECT_LE(left, 300);
    WatermarkPause::resumeEarly();
    EXPECT_EQ(WatermarkPause::remainingSeconds(), 0);
}

TEST(WatermarkPause, NumbersReadLikeTheShortestRoundTripText) {
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs lie on both sides of the change to exponent form: 0.0001 and 1234567890123456.0
    // are written out, 0.00001 and 1e16 are not. Whole numbers keep a ".0" and negative zero keeps
    // its sign.
    const std::pair<double, const char*> cases[] = {
        {300, "300.0"},      {-1, "-1.0"},         {0, "0.0"},          {-0.0, "-0.0"},
        {0.1, "0.1"},        {299.5, "299.5"},     {1234.5678, "1234.5678"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"},  {1.5e-7, "1.5e-07"},  {1e16, "1e+16"},     {4e18, "4e+18"},
        {1234567890123456.0, "1234567890123456.0"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},  {inf, "inf"},         {-inf, "-inf"},      {std::nan(""), "nan"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(WatermarkPause::formatSeconds(value), QString::fromLatin1(text)) << text;
}

} // namespace
