#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"

#include "ImageFixtures.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

using namespace vesk;
using json = nlohmann::json;

namespace {

bool passes(const json& tree) { return validateJSONTree(tree).has_value(); }

json parsed(const std::string& text) {
    auto tree = parseJSON(QByteArrayView(text.data(), qsizetype(text.size())));
    EXPECT_TRUE(tree) << text;
    return tree ? *tree : json();
}

// A value inside `containers` nested arrays: [[[…value…]]].
std::string nestedArrays(int containers, const std::string& value = "1") {
    return std::string(std::size_t(containers), '[') + value + std::string(std::size_t(containers), ']');
}

struct TreeCase {
    const char* name;
    std::string text;
    bool passes;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class JSONTreeWalk : public ::testing::TestWithParam<TreeCase> {};

TEST_P(JSONTreeWalk, AppliesTheLimits) {
    const auto& c = GetParam();
    const json tree = parsed(c.text);
    const auto result = validateJSONTree(tree);
    EXPECT_EQ(result.has_value(), c.passes) << c.name;
    if (!result) {
        EXPECT_EQ(result.error(), FileError::readCorruptFile()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JSONTreeWalk, ::testing::Values(
    TreeCase{"value at depth 32", nestedArrays(32), true},
    TreeCase{"empty container at depth 32", nestedArrays(33, ""), true},
    TreeCase{"plain number at the limit", R"({"x":1000000000})", true},
    TreeCase{"plain number over the limit", R"({"x":1000000001})", false},
    TreeCase{"negative number at the limit", R"([-1000000000])", true},
    TreeCase{"fraction just over the limit", R"({"x":1000000000.5})", false},
    TreeCase{"huge unsigned integer", R"({"x":18446744073709551615})", false},
    TreeCase{"most negative integer", R"({"x":-9223372036854775808})", false},
    TreeCase{"fontSize at 4096", R"({"fontSize":4096})", true},
    TreeCase{"fontSize at 4097", R"({"fontSize":4097})", false},
    TreeCase{"strokeWidth at -4096", R"({"strokeWidth":-4096})", true},
    TreeCase{"backgroundCornerRadius over 4096", R"({"backgroundCornerRadius":4096.5})", false},
    TreeCase{"zoomLevel 0 is below its range", R"({"zoomLevel":0})", false},
    TreeCase{"zoomLevel 64", R"({"zoomLevel":64})", true},
    TreeCase{"canvasAspectRatio at its lowest", R"({"canvasAspectRatio":0.03125})", true},
    TreeCase{"canvasAspectRatio 40", R"({"canvasAspectRatio":40})", false},
    TreeCase{"shadowIntensity 1.5", R"({"shadowIntensity":1.5})", false},
    TreeCase{"width -1", R"({"width":-1})", false},
    TreeCase{"height at the side limit", R"({"height":262144})", true},
    TreeCase{"array elements inherit the key", R"({"scale":[1,5]})", false},
    TreeCase{"nested arrays inherit the key too", R"({"scale":[[1],[4]]})", true},
    TreeCase{"object members take their own key", R"({"scale":[{"x":5}]})", true},
    TreeCase{"booleans count as 1 and 0", R"({"zoomLevel":true})", true},
    TreeCase{"false is 0, below zoomLevel's range", R"({"zoomLevel":false})", false},
    TreeCase{"keys of root arrays have no key", R"([5000, 0])", true},
    TreeCase{"null passes anywhere", R"({"zoomLevel":null,"fontSize":null})", true},
    TreeCase{"string under a size key is not a number", R"({"fontSize":"99999"})", true}));

TEST(JSONTreeWalk, StringLimitIsInUtf8Bytes) {
    EXPECT_TRUE(passes(json{{"text", std::string(65'536, 'a')}}));
    EXPECT_FALSE(passes(json{{"text", std::string(65'537, 'a')}}));
    // 21,846 three-byte characters are 65,538 bytes though only 21,846 characters.
    std::string euros;
    for (int i = 0; i < 21'846; ++i)
        euros += "\xE2\x82\xAC";
    EXPECT_FALSE(passes(json{{"text", euros}}));
    EXPECT_FALSE(passes(json(std::string(65'537, 'a')))); // the root has no key
    // Image keys are exempt: a 10 MB string that is no image passes.
    EXPECT_TRUE(passes(json{{"baseImagePNG", std::string(10'000'000, 'A')}}));
    EXPECT_TRUE(passes(json{{"data", std::string(10'000'001, 'x')}}));
}

TEST(JSONTreeWalk, NodeCountIncludesEveryValue) {
    // The root array plus 999,999 nulls is exactly the limit; one more value is over it.
    json atLimit = json::array();
    atLimit.get_ref<json::array_t&>().resize(999'999);
    EXPECT_TRUE(passes(atLimit));
    atLimit.push_back(nullptr);
    EXPECT_FALSE(passes(atLimit));

    qint64 nodes = 0;
    qint64 imageBytes = 0;
    ASSERT_TRUE(validateJSONTree(parsed(R"({"a":[1,{"b":null}],"c":"x"})"), std::nullopt, 0, nodes, imageBytes));
    EXPECT_EQ(nodes, 6);
}

TEST(JSONTreeWalk, DeeperThanTheLimitFailsInTheWalk) {
    // Built in code, so the parser's own limit does not stop it first.
    json tree = 1;
    for (int i = 0; i < 33; ++i)
        tree = json::array({tree});
    EXPECT_FALSE(passes(tree));
    EXPECT_TRUE(passes(tree[0]));
    qint64 nodes = 0;
    qint64 imageBytes = 0;
    EXPECT_FALSE(validateJSONTree(json(1), std::nullopt, 33, nodes, imageBytes));
}

TEST(JSONTreeWalk, EmbeddedImagesAreChargedAgainstThePixelBudget) {
    const std::string big = test::base64PngClaiming(8192, 8192).toStdString();
    const std::string tiny = test::base64PngClaiming(1, 1).toStdString();

    qint64 nodes = 0;
    qint64 imageBytes = 0;
    const json two = {{"baseImagePNG", big}, {"layers", json::array({json{{"imagePNG", big}}})}};
    ASSERT_TRUE(validateJSONTree(two, std::nullopt, 0, nodes, imageBytes));
    EXPECT_EQ(imageBytes, 536'870'912);

    // A third image of any size goes over the budget.
    const json three = {{"baseImagePNG", big}, {"data", big}, {"maskPNG", tiny}};
    EXPECT_FALSE(passes(three));
    // Under an ordinary key an image is just a string and costs nothing.
    EXPECT_TRUE(passes(json{{"baseImagePNG", big}, {"data", big}, {"picture", big}}));
}

TEST(JSONTreeWalk, ImageProbeRefusesOversizedHeadersAndPassesNonImages) {
    EXPECT_FALSE(passes(json{{"imagePNG", test::base64PngClaiming(262'145, 1).toStdString()}}));
    EXPECT_FALSE(passes(json{{"maskPNG", test::base64PngClaiming(262'144, 513).toStdString()}}));
    // Each of these is not strict base64, or not an image: the walk leaves it to the
    // typed decoding.
    const std::string valid = test::base64PngClaiming(262'144, 513).toStdString();
    for (const std::string& text : {
             valid.substr(0, valid.size() - 1),                  // padding cut off
             valid.substr(0, 40) + "    " + valid.substr(40),    // blanks
             valid.substr(0, 40) + "\r\n\r\n" + valid.substr(40), // line breaks
             valid.substr(0, 40) + "****" + valid.substr(40),    // characters outside the alphabet
             valid.substr(0, 40) + "AA==" + valid.substr(40),    // padding inside the text
             std::string("bm90IGFuIGltYWdl"),                    // "not an image"
             std::string()}) {
        EXPECT_TRUE(passes(json{{"imagePNG", text}})) << text.substr(0, 24);
    }
}

// A long picture is judged by the start of its text, and still only when the whole text
// is base64 that Qt's decoder reads in abort mode: a flaw near the end changes the verdict
// exactly as it changes the decoder's.
TEST(JSONTreeWalk, LongImagesAreJudgedByTheirHeaderOnlyWhenTheWholeTextDecodes) {
    QRandomGenerator random(7);
    const std::string alphabet = "AZaz09+/=*- \n";
    for (int extra = 0; extra < 3; ++extra) { // the three paddings: none, "==" and "="
        QByteArray png = test::pngClaiming(262'145, 1);
        png += QByteArray(100'000 + extra, 'x'); // after the end chunk: no reader looks there
        const std::string valid = png.toBase64().toStdString();
        ASSERT_FALSE(passes(json{{"imagePNG", valid}}));
        for (int round = 0; round < 60; ++round) {
            std::string text = valid;
            // Mostly near the end, where padding lives; sometimes anywhere.
            const std::size_t at = round % 3 == 0 ? std::size_t(random.bounded(int(text.size())))
                                                  : text.size() - 1 - std::size_t(random.bounded(6));
            text[at] = alphabet[std::size_t(random.bounded(int(alphabet.size())))];
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            const bool strict = text.size() % 4 == 0 && decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
            EXPECT_EQ(passes(json{{"imagePNG", text}}), !strict) << "extra " << extra << ", '" << text[at] << "' at "
                                                                << at << " of " << text.size();
        }
    }
}

TEST(JSONParser, KeepsIntegersAndDoublesApart) {
    const json tree = parsed(R"({"i":-3,"u":7,"f":1.0,"e":1e2})");
    EXPECT_TRUE(tree["i"].is_number_integer() && !tree["i"].is_number_unsigned());
    EXPECT_TRUE(tree["u"].is_number_unsigned());
    EXPECT_TRUE(tree["f"].is_number_float());
    EXPECT_TRUE(tree["e"].is_number_float());
    EXPECT_EQ(parsed("5"), json(5)); // fragments parse
    EXPECT_EQ(parsed(" \"s\" "), json("s"));
}

TEST(JSONParser, RefusesMalformedText) {
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nan", "[1] [2]", "{\"a\" 1}", "\"\xFF\"", "// c\n1", "1e400"}) {
        const auto result = parseJSON(QByteArrayView(text));
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), FileError::readCorruptFile());
    }
}

TEST(JSONParser, RefusesDeepNestingWhileParsing) {
    EXPECT_TRUE(parseJSON(QByteArray::fromStdString(nestedArrays(32))));
    EXPECT_TRUE(parseJSON(QByteArray::fromStdString(nestedArrays(33, ""))));
    EXPECT_FALSE(parseJSON(QByteArray::fromStdString(nestedArrays(33))));
    EXPECT_FALSE(parseJSON(QByteArray::fromStdString(nestedArrays(34, ""))));
    // A million opening brackets, never closed: refused at the 34th, long before the end.
    EXPECT_FALSE(parseJSON(QByteArray(1'000'000, '[')));
    std::string objects;
    for (int i = 0; i < 40; ++i)
        objects += "{\"a\":";
    EXPECT_FALSE(parseJSON(QByteArray::fromStdString(objects + "1" + std::string(40, '}'))));
}

TEST(JSONParser, RefusesMoreValuesThanTheWalkAllows) {
    std::string text = "[";
    for (int i = 0; i < 999'998; ++i)
        text += "0,";
    text += "0]"; // the array and 999,999 numbers: exactly the limit
    EXPECT_TRUE(parseJSON(QByteArray::fromStdString(text)));
    text.insert(1, "0,");
    EXPECT_FALSE(parseJSON(QByteArray::fromStdString(text)));
}

} // namespace
