/*
 * Pins the exact bytes writeJSON() produces in compact and pretty style, and the trees it refuses
 * to write. Most expectations compare whole texts, through compact() where the compact style is
 * meant. The number table and the round-trip test also send the text back through parseJSON(), so
 * writer and parser have to agree. The refusal test runs each bad value in both styles and expects
 * one and the same error.
 */
#include "foundation/JsonWriter.h"
#include "foundation/JsonParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using json = nlohmann::json;

namespace {

// A refusal is recorded as a failure and replaced by a marker that is not JSON, so the caller's
// comparison fails as well instead of reading an empty result.
QByteArray compact(const json& value) {
    const auto text = writeJSON(value, JsonStyle::compact);
    EXPECT_TRUE(text);
    return text ? *text : QByteArray("<refused>");
}

struct DoubleCase {
    double value;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DoubleCase. Failures then show the number's text rather than the bytes of the struct.
void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.text; }

class JsonWriterDoubles : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(JsonWriterDoubles, ShortestRoundTripText) {
    const auto& c = GetParam();
    // json(double) stays a floating value even for 1.0, so the table covers how whole numbers held
    // as doubles are written: "1", without ".0".
    const QByteArray text = compact(json(c.value));
    EXPECT_EQ(text, QByteArray(c.text));
    // The text reads back to the same value ("-0" reads as the integer 0, as it does
    // for every reader of these files).
    const auto back = parseJSON(text);
    ASSERT_TRUE(back);
    // Text such as "100" parses to an integer, which get<double>() converts back. The -0.0 row
    // passes because 0.0 == -0.0 holds.
    EXPECT_EQ(back->get<double>(), c.value);
}

// The rows sit on both sides of each switch in notation: 0.0001 is plain but 0.00001 becomes
// 1e-05, and 2^53 is plain but the next double gets an exponent. Exponents have at least two
// digits. The last two rows are the smallest subnormal and the largest finite double.
INSTANTIATE_TEST_SUITE_P(Table, JsonWriterDoubles, ::testing::Values(
    DoubleCase{1.0, "1"},
    DoubleCase{100.0, "100"},
    DoubleCase{0.0, "0"},
    DoubleCase{-0.0, "-0"},
    DoubleCase{-2.5, "-2.5"},
    DoubleCase{0.1, "0.1"},
    DoubleCase{0.30000000000000004, "0.30000000000000004"},
    DoubleCase{123456.789, "123456.789"},
    DoubleCase{0.0001, "0.0001"},
    DoubleCase{0.00001, "1e-05"},
    DoubleCase{-1.5e-7, "-1.5e-07"},
    DoubleCase{9007199254740992.0, "9007199254740992"},        // 2^53, still plain
    DoubleCase{9007199254740994.0, "9.007199254740994e+15"},   // beyond 2^53
    DoubleCase{1e16, "1e+16"},
    DoubleCase{1e100, "1e+100"},
    DoubleCase{5e-324, "5e-324"},
    DoubleCase{1.7976931348623157e308, "1.7976931348623157e+308"}));

TEST(JsonWriter, CompactTextSortsKeysByBytesAndEscapesSlashes) {
    const json tree = {
        {"b", json::array({1, 2.5, "x/y", nullptr})},
        {"a", {{"y", true}, {"Z", false}}},
        {"\xC3\xA9", 1}, {"aa", 2}, {"a0", 3}, {"B", 4},
    };
    // Bytes decide the order: 'B' (0x42) comes before 'a' (0x61), "a0" before "aa" because '0' is
    // 0x30, and "é" last because it starts with 0xC3.
    EXPECT_EQ(compact(tree),
              QByteArray(R"({"B":4,"a":{"Z":false,"y":true},"a0":3,"aa":2,"b":[1,2.5,"x\/y",null],"é":1})"));
}

TEST(JsonWriter, IntegersKeepTheirFullRange) {
    // No single 64-bit type holds both limits, and a detour through double would round the second
    // one up to 18446744073709551616.
    const json tree = json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), -7, 0});
    EXPECT_EQ(compact(tree), QByteArray("[-9223372036854775808,18446744073709551615,-7,0]"));
}

TEST(JsonWriter, StringEscapes) {
    const std::string text = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xE2\x82\xAC";
    EXPECT_EQ(compact(json(text)), QByteArray(R"("q\"b\\s\/\b\f\n\r\t\u0001\u001f)") + "\x7f \xE2\x82\xAC\"");
    EXPECT_EQ(compact(json(std::string("\0", 1))), QByteArray(R"("\u0000")"));
    // Keys are escaped the same way.
    EXPECT_EQ(compact(json{{"a/b", 1}}), QByteArray(R"({"a\/b":1})"));
}

TEST(JsonWriter, WrittenTextParsesBackToTheSameTree) {
    const json tree = {{"path", "/Users/x/Pictures/a b.png"}, {"n", -0.125}, {"list", json::array({json::object(), json::array()})},
                       {"text", "line\nnext \"quoted\" \\ tab\t\x02"}};
    for (JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
        const auto text = writeJSON(tree, style);
        ASSERT_TRUE(text);
        const auto back = parseJSON(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, tree);
    }
}

TEST(JsonWriter, PrettyTextIndentsTwoSpacesOneMemberPerLine) {
    // The keys are given as f, e, a to show that pretty text is sorted too.
    const json tree = {{"f", json::array()}, {"e", json::object()}, {"a", json::array({1, {{"b", nullptr}, {"c", "/"}}})}};
    const auto text = writeJSON(tree, JsonStyle::pretty);
    ASSERT_TRUE(text);
    // There is a space on both sides of the colon, empty containers stay on one line, and no
    // newline follows the last brace.
    EXPECT_EQ(*text, QByteArray("{\n"
                                "  \"a\" : [\n"
                                "    1,\n"
                                "    {\n"
                                "      \"b\" : null,\n"
                                "      \"c\" : \"\\/\"\n"
                                "    }\n"
                                "  ],\n"
                                "  \"e\" : {},\n"
                                "  \"f\" : []\n"
                                "}"));
    EXPECT_EQ(writeJSON(json(1.0), JsonStyle::pretty), QByteArray("1"));
    EXPECT_EQ(writeJSON(json::object(), JsonStyle::pretty), QByteArray("{}"));
}

TEST(JsonWriter, RefusesValuesWithoutJSONText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The infinity two levels down shows that one bad value refuses the whole text, not just its
    // own member.
    const std::vector<json> refused{
        json(nan),
        json(-inf),
        json{{"deep", json::array({1, json{{"x", inf}}})}},
        json(std::string("\xFF")),                       // not UTF-8
        json(std::string("\xC0\xAF")),                   // overlong "/"
        json(std::string("\xED\xA0\x80")),               // a UTF-16 surrogate
        json(std::string("\xE2\x82")),                   // cut short
        json{{std::string("k\xFE"), 1}},                 // key not UTF-8
        json::binary({1, 2, 3}),
    };
    for (const json& value : refused) {
        for (JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
            const auto text = writeJSON(value, style);
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), CoderError::invalidValue());
        }
    }
    // The counterpart to the refusals above: valid UTF-8 of the greatest length is accepted.
    EXPECT_TRUE(writeJSON(json(std::string("\xF0\x9F\x98\x80")), JsonStyle::compact)); // four-byte character
}

} // namespace
