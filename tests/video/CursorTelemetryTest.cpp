/*
 * Checks how recorded cursor positions and clicks are read from JSON, first from memory and then
 * from a file beside the movie. A table drives most of the parsing: each row's text goes through
 * parse, and samples flattens both resulting lists into strings that compare in one step. The
 * remaining tests build their input in code, because it depends on the nesting limit or has to
 * outgrow the file size bound. In the cases here, unusable input shows up as empty lists, so the
 * tests look at list contents and not at an error value.
 */
#include "video/CursorTelemetry.h"

#include "foundation/InputLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// "time:x:y" per sample, so a whole list compares in one line.
std::vector<std::string> samples(const std::vector<CursorPoint>& points) {
    // QString::number keeps six significant digits, so 0.1 prints as "0.1" and the expected
    // strings stay short. The time goes through std::to_string, which prints the whole integer, as
    // the 2^53 row needs.
    std::vector<std::string> out;
    for (const CursorPoint& p : points)
        out.push_back(std::to_string(p.timeMs) + ":" + QString::number(p.x).toStdString() + ":" +
                      QString::number(p.y).toStdString());
    return out;
}

struct ParseCase {
    const char* name;
    const char* json;
    std::vector<std::string> points;
    std::vector<std::string> clicks;
};

using S = std::vector<std::string>;

// In the row of bad entries only t 7.0 survives: a time may be written with a decimal point but
// must be a whole number, so 12.5 goes. In the 2^53 row, 9007199254740993 has no exact double and
// would round to 9007199254740992, so it can be dropped only if it is judged before such rounding.
const ParseCase kParseCases[] = {
    {"object form", R"({"v":1,"points":[{"t":0,"cx":0,"cy":1}],"clicks":[{"t":5,"cx":0.5,"cy":0.25}]})",
     S{"0:0:1"}, S{"5:0.5:0.25"}},
    {"version 3 and no version read the same", R"({"v":3,"points":[{"t":1,"cx":0.1,"cy":0.2}]})", S{"1:0.1:0.2"},
     S{}},
    {"bad entries dropped one by one",
     R"({"points":[{"t":-5,"cx":0.1,"cy":0.1},{"t":12.5,"cx":0.1,"cy":0.1},{"t":1e300,"cx":0.1,"cy":0.1},)"
     R"({"t":2,"cx":1.2,"cy":0.1},{"t":3,"cx":0.1,"cy":"x"},{"t":4,"cx":0.1},{"t":"5","cx":0.1,"cy":0.1},)"
     R"({"t":7.0,"cx":0.3,"cy":0.4,"extra":[1,{"t":0}]}]})",
     S{"7:0.3:0.4"}, S{}},
    {"t up to 2^53 kept, beyond dropped",
     R"({"points":[{"t":9007199254740992,"cx":0,"cy":0},{"t":9007199254740993,"cx":0,"cy":0},)"
     R"({"t":18446744073709551615,"cx":0,"cy":0}]})",
     S{"9007199254740992:0:0"}, S{}},
    {"a number among the points empties them, clicks still read",
     R"({"points":[{"t":1,"cx":0,"cy":0},3],"clicks":[{"t":2,"cx":0,"cy":0}]})", S{}, S{"2:0:0"}},
    {"a list that is not an array", R"({"points":{"t":1,"cx":0,"cy":0},"clicks":7})", S{}, S{}},
    {"top-level array gives positions only", R"([{"t":9,"cx":0.5,"cy":0.5},{"t":1,"cx":0.5,"cy":0.5}])",
     S{"1:0.5:0.5", "9:0.5:0.5"}, S{}},
    {"stable sort by time",
     R"({"points":[{"t":5,"cx":0.1,"cy":0},{"t":1,"cx":0.2,"cy":0},{"t":5,"cx":0.3,"cy":0},{"t":5,"cx":0.4,"cy":0}]})",
     S{"1:0.2:0", "5:0.1:0", "5:0.3:0", "5:0.4:0"}, S{}},
    {"top-level scalar", "42", S{}, S{}},
    {"not JSON", "{\"points\":[{\"t\":1,", S{}, S{}},
    {"trailing garbage", R"({"points":[{"t":1,"cx":0,"cy":0}]} x)", S{}, S{}},
    {"empty", "", S{}, S{}},
};

TEST(CursorTelemetryTest, ParsesEachFormAndDropsWhatIsInvalid) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        const CursorTelemetry telemetry = CursorTelemetry::parse(QByteArrayView(c.json, qsizetype(strlen(c.json))));
        EXPECT_EQ(samples(telemetry.points), c.points);
        EXPECT_EQ(samples(telemetry.clicks), c.clicks);
    }
}

TEST(CursorTelemetryTest, NestingPastTheDepthLimitEndsTheParse) {
    // The outer object is itself one level, so depth - 1 arrays reach the limit exactly, while
    // depth + 1 arrays go two levels beyond it.
    const int depth = InputLimits::kMaxJSONDepth;
    // Entries first, then an ignored key nested just within and just past the limit.
    const auto nested = [](int levels) {
        std::string text = R"({"points":[{"t":1,"cx":0,"cy":0}],"deep":)";
        text += std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']') + "}";
        return text;
    };
    const std::string within = nested(depth - 1);
    EXPECT_EQ(CursorTelemetry::parse(QByteArrayView(within.data(), qsizetype(within.size()))).points.size(), 1u);
    const std::string past = nested(depth + 1);
    const CursorTelemetry refused = CursorTelemetry::parse(QByteArrayView(past.data(), qsizetype(past.size())));
    // The valid point stands before the deep key in the text, so an empty list shows that entries
    // already met are discarded too.
    EXPECT_TRUE(refused.points.empty());
    EXPECT_TRUE(refused.clicks.empty());
}

TEST(CursorTelemetryTest, ReadsTheFileBesideTheMovieWithinItsBound) {
    // Only the last suffix is replaced; the dot inside "Take.final" stays.
    EXPECT_EQ(CursorTelemetry::pathForMovie(QStringLiteral("/rec/Take.final.mp4")),
              QStringLiteral("/rec/Take.final.cursor.json"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.cursor.json"));
    EXPECT_TRUE(CursorTelemetry::read(path).points.empty()); // missing

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The trailing comma lets the entry be repeated freely; the t 2 entry written afterwards has
    // none and closes the list.
    const QByteArray entry = R"({"t":1,"cx":0.5,"cy":0.5},)";
    file.write(R"({"points":[)");
    file.write(entry);
    file.write(R"({"t":2,"cx":0.5,"cy":0.5}]})");
    file.close();
    EXPECT_EQ(CursorTelemetry::read(path).points.size(), 2u);

    // A valid file of 40 MB is over the bound: nothing is read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"points":[)");
    // One entry is 26 bytes, giving 1,538,461 copies. The loop rounds up to 154 blocks of 10,000
    // entries, about 40.04 MB.
    const qint64 copies = 40'000'000 / entry.size();
    const QByteArray block = entry.repeated(10'000);
    for (qint64 n = 0; n < copies; n += 10'000)
        file.write(block);
    file.write(R"({"t":2,"cx":0.5,"cy":0.5}]})");
    file.close();
    // Without this check, a raised bound would make the empty lists below fail for a reason that
    // is hard to see.
    ASSERT_GT(QFileInfo(path).size(), CursorTelemetry::kMaxFileBytes);
    const CursorTelemetry big = CursorTelemetry::read(path);
    EXPECT_TRUE(big.points.empty());
    EXPECT_TRUE(big.clicks.empty());
}

} // namespace
