// The parser against nlohmann's own strict parser, under the same limits: for every text,
// both refuse it, or both build the same tree, value types included.

#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace vesk;
using json = nlohmann::json;

namespace {

// nlohmann's DOM builder with the limits counted as our parser counts them.
class ReferenceBuilder {
public:
    // The builder fills root in place through a reference, so root has to outlive it. Passing
    // false turns off nlohmann's exceptions for parse errors, which arrive through parse_error()
    // instead.
    explicit ReferenceBuilder(json& root) : m_builder(root, false) {}

    bool null() { return admit() && m_builder.null(); }
    bool boolean(bool value) { return admit() && m_builder.boolean(value); }
    bool number_integer(json::number_integer_t value) { return admit() && m_builder.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return admit() && m_builder.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return admit() && m_builder.number_float(value, text);
    }
    bool string(json::string_t& value) { return admit() && m_builder.string(value); }
    // JSON text has no binary values, so refusing here costs no valid document.
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t count) {
        if (!admit())
            return false;
        ++m_open;
        return m_builder.start_object(count);
    }
    // A key is not counted as a node, only the value after it is: {"a":1} makes two nodes, the
    // object and the 1.
    bool key(json::string_t& name) { return m_builder.key(name); }
    bool end_object() {
        --m_open;
        return m_builder.end_object();
    }
    bool start_array(std::size_t count) {
        if (!admit())
            return false;
        ++m_open;
        return m_builder.start_array(count);
    }
    bool end_array() {
        --m_open;
        return m_builder.end_array();
    }
    // The false returned here becomes the result of sax_parse(). The message is dropped because
    // the tests compare verdicts and trees, not wording.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) { return false; }

private:
    // Called once for each value, before a container raises m_open, so m_open is the number of
    // containers around the value. With a depth limit of 2, [[1]] would pass and [[[1]]] would
    // fail at the 1, while [[[]]] would still pass, since its innermost array is admitted at
    // m_open 2. The node count goes up first, so the value being checked is included.
    bool admit() {
        ++m_nodes;
        return m_open <= InputLimits::kMaxJSONDepth && m_nodes <= InputLimits::kMaxJSONNodes;
    }
    nlohmann::detail::json_sax_dom_parser<json> m_builder;
    int m_open = 0;
    qint64 m_nodes = 0;
};

// Returns the tree, or nullopt when the text is malformed or breaks a limit; a refusal by admit()
// stops the parse just as a syntax error does.
std::optional<json> reference(const std::string& text) {
    json root;
    ReferenceBuilder builder(root);
    try {
        // The pointer pair carries the length, so a NUL byte is input and not an end mark. The
        // last argument asks for strict parsing: text left over after the first value, as in "1
        // 2", is a refusal.
        if (!json::sax_parse(text.data(), text.data() + text.size(), &builder, json::input_format_t::json, true))
            return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return root;
}

// Equal trees with equal value types (nlohmann's == takes 1 and 1u, even 1.0, as equal).
bool sameTree(const json& a, const json& b) {
    // Signed, unsigned and floating numbers are separate types in nlohmann, so this check alone
    // tells 1 from 1.0.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case json::value_t::array:
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i]))
                return false;
        return true;
    case json::value_t::object: {
        if (a.size() != b.size())
            return false;
        // Objects keep their keys sorted, so both iterators meet equal keys at the same step. The
        // size check above keeps jt from running past its end.
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
            if (it.key() != jt.key() || !sameTree(*it, *jt))
                return false;
        return true;
    }
    case json::value_t::number_float: {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0; // -0 and 0 apart
    }
    // The types are already known to match here, so == can no longer hide a difference between
    // kinds of number.
    default: return a == b;
    }
}

void expectSameVerdict(const std::string& text) {
    const auto ours = parseJSON(QByteArrayView(text.data(), qsizetype(text.size())));
    const auto theirs = reference(text);
    // A failed ASSERT leaves only this helper, not the test that called it; a caller that wants to
    // stop has to ask HasFatalFailure(). Past this line, ours holding a value means theirs does
    // too.
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << "text: " << text.substr(0, 200);
    if (ours) {
        EXPECT_TRUE(sameTree(*ours, *theirs)) << "text: " << text.substr(0, 200) << "\nours:   " << ours->dump()
                                              << "\ntheirs: " << theirs->dump();
    } else {
        // The error is the same whatever the reason for the refusal, limits included.
        EXPECT_EQ(ours.error(), FileError::readCorruptFile());
    }
}

// A random document of every kind of value, written by nlohmann in either layout.
json randomValue(QRandomGenerator& random, int depth) {
    // Cases 6 and 7 are the containers. Beyond depth 3 only 0 to 5 can be drawn, which ends the
    // recursion: at most four containers nest, with scalars inside them.
    switch (random.bounded(depth > 3 ? 6 : 8)) {
    case 0: return nullptr;
    case 1: return random.bounded(2) == 1;
    // The random shift spreads the values over all magnitudes; unshifted, nearly all would have
    // about 19 digits. A shift of 60 leaves -8 to 7.
    case 2: return std::int64_t(random.generate64()) >> random.bounded(64);
    case 3: return random.generate64() >> random.bounded(64);
    case 4: {
        // The upper bound is exclusive, so the exponent runs from -320 to 308. The low end reaches
        // subnormal numbers, and since generateDouble() stays below 1, the product stays finite at
        // the high end.
        const double magnitude = std::pow(10.0, random.bounded(-320, 309));
        return (random.bounded(2) ? -1 : 1) * random.generateDouble() * magnitude;
    }
    case 5: {
        // Each piece is whole UTF-8, because dump() throws on a broken sequence. The NUL is built
        // by length, as a literal "\0" would convert to an empty string.
        static const std::string pieces[] = {"a", "Zz", " ", "\\", "\"", "/", "\n", "\t", std::string(1, '\0'), "\x7f",
                                             "é", "€", "𝄞", "\x01", "base64+/=="};
        std::string text;
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        return text;
    }
    case 6: {
        json array = json::array();
        const int count = random.bounded(5);
        for (int i = 0; i < count; ++i)
            array.push_back(randomValue(random, depth + 1));
        return array;
    }
    default: {
        json object = json::object();
        const int count = random.bounded(5);
        // Only the keys a to f occur, so a repeated one overwrites its member and the object can
        // end up smaller than count.
        for (int i = 0; i < count; ++i)
            object[std::string(1, char('a' + random.bounded(6)))] = randomValue(random, depth + 1);
        return object;
    }
    }
}

} // namespace

TEST(JSONParserAgainstReference, EdgeTexts) {
    // The table holds no expected results; the reference decides each one. Many entries sit in
    // pairs around a border, such as 18446744073709551615, the largest unsigned 64-bit integer,
    // and the number after it.
    const char* const texts[] = {
        "", " ", "0", "-0", "-", "01", "1.", ".5", "1.5e", "1e+", "1E-2", "-1.25e+300", "1e400", "-1e400", "1e-400",
        "-1e-400", "4.9e-324", "2.2250738585072011e-308", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "9223372036854775808", "123456789012345678901234567890",
        "0.1", "1e5", "100", "true", "false", "null", "tru", "nul", "True", "[", "]", "[]", "[ ]", "[1,]", "[,1]",
        "[1 2]", "{}", "{ }", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "{\"a\":1,\"a\":[2]}", "{\"b\":1,\"a\":2}",
        "\"\"", "\"\\u0000\"", "\"\\u00e9\\u20AC\"", "\"\\ud834\\udd1e\"", "\"\\ud834\"", "\"\\ud834x\"",
        "\"\\udd1e\"", "\"\\ud834\\u0041\"", "\"\\u12\"", "\"\\x\"", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"a\tb\"",
        "\"a\nb\"", "\"\x7f\"", "\"\xc3\xa9\"", "\"\xc0\xaf\"", "\"\xc2\"", "\"\xe0\x9f\x80\"", "\"\xed\xa0\x80\"",
        "\"\xef\xbf\xbf\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xff\"",
        "\"unterminated", "\xef\xbb\xbf{}", "\xef\xbb{}", "\xef{}", " \xef\xbb\xbf{}", "{} x", "1 2", "[1] [2]",
        "// c\n1", "/* c */1", "nan", "Infinity", "\t\r\n 1 \t\r\n", "\f1", "[\"abcdefghijklmnop\\\"qrstuv\"]",
    };
    for (const char* text : texts)
        expectSameVerdict(text);
    // The explicit length keeps the NUL inside the string; a const char* from the table above
    // would end there.
    expectSameVerdict(std::string("\"a\0b\"", 5));
    expectSameVerdict(std::string("[1]\0", 4));
}

TEST(JSONParserAgainstReference, RandomDocumentsAndTheirDamage) {
    // A fixed seed gives the same documents on each run, so a failure can be repeated.
    QRandomGenerator random(38);
    const std::string breakers[] = {"\"", "\\", "{", "}", "[", "]", ",", ":", "-", ".", "e", "0", " ", "\x80",
                                    "\xc3", "\xe2\x82", std::string(1, '\0'), "\x1f", "u", "\\u", "\\ud800"};
    for (int round = 0; round < 3000; ++round) {
        const json tree = randomValue(random, 0);
        const std::string text = tree.dump(random.bounded(2) ? -1 : 2);
        expectSameVerdict(text);
        std::string damaged = text;
        const int edits = 1 + random.bounded(3);
        for (int i = 0; i < edits && !damaged.empty(); ++i) {
            // Positions are bytes, not characters, so an edit can also cut a multi-byte character
            // in two.
            const std::size_t at = std::size_t(random.bounded(int(damaged.size())));
            switch (random.bounded(3)) {
            case 0: damaged.erase(at, 1); break;
            case 1: damaged.insert(at, breakers[random.bounded(int(std::size(breakers)))]); break;
            // Only the first byte of the breaker is used, so the length stays the same and
            // "\xe2\x82" leaves a lone 0xE2.
            default: damaged[at] = breakers[random.bounded(int(std::size(breakers)))][0]; break;
            }
        }
        expectSameVerdict(damaged);
        if (HasFatalFailure())
            return;
    }
}

TEST(JSONParserAgainstReference, LongStringsAndTheLimits) {
    std::string long64(100'000, 'A');
    // Since 61 % 4 is 1, the positions 0, 61, 122 and 183 receive '+', '/', '9' and 'z' in turn.
    for (std::size_t i = 0; i < long64.size(); i += 61)
        long64[i] = "+/9z"[i % 4];
    expectSameVerdict("{\"baseImagePNG\":\"" + long64 + "\"}");
    // From here on, the long plain run is broken only after 100,000 bytes: by an escape, a
    // two-byte character, a raw control byte, and the end of the text.
    expectSameVerdict("\"" + long64 + "\\/" + long64 + "\"");
    expectSameVerdict("\"" + long64 + "\xc3\xa9" + long64 + "\"");
    expectSameVerdict("\"" + long64 + "\x01" + "\"");
    expectSameVerdict("\"" + long64);
    // The 1 sits inside exactly depth arrays, so admit() sees m_open equal to depth when it
    // arrives.
    for (int depth : {31, 32, 33, 34})
        expectSameVerdict(std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']'));
}
