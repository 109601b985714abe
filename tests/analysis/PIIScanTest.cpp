// The sensitive-text passes without recognition: each line comes with a synthetic mapper
// in which every UTF-16 unit of the text is 10 pixels wide, so the box of a hit tells
// which part of the line it covers.
#include "analysis/PIIDetector.h"

#include <gtest/gtest.h>

#include <map>

namespace vesk::pii_scan {
namespace {

using Kind = DetectedPII::Kind;

constexpr double kWidth = 4000;
constexpr double kHeight = 400;
constexpr double kLeft = 20;
constexpr double kUnit = 10;

// A line whose unit i spans x = 20 + 10 i … 30 + 10 i, from `top` 20 pixels down.
PIIDetector::Line line(const QString& text, double top = 100, double left = kLeft) {
    auto normalise = [](double x, double y, double w, double h) {
        return QRectF(x / kWidth, 1.0 - (y + h) / kHeight, w / kWidth, h / kHeight);
    };
    PIIDetector::Line l;
    l.text = text;
    l.normalizedBox = normalise(left, top, text.size() * kUnit, 20);
    l.rangeBox = [=](int offset, int length) -> std::optional<QRectF> {
        return normalise(left + offset * kUnit, top, length * kUnit, 20);
    };
    return l;
}

// The part of the line a hit's box covers (the box is grown by 4 pixels each side).
QString covered(const QString& text, const DetectedPII& hit) {
    const int offset = int((hit.boundingBox.left() + 4 - kLeft) / kUnit);
    const int length = int((hit.boundingBox.width() - 8) / kUnit);
    return text.mid(offset, length);
}

struct Expected {
    Kind kind;
    QString covered;
    QString mask;
};

struct ScanCase {
    const char* name;
    QString text;
    std::vector<Expected> hits;
};

class PIIScan : public testing::TestWithParam<ScanCase> {};

TEST_P(PIIScan, FindsMasksAndBoxesTheHitsOfOneLine) {
    const ScanCase& c = GetParam();
    const std::vector<DetectedPII> hits = PIIDetector::scanRecognizedText(line(c.text), kWidth, kHeight);
    ASSERT_EQ(hits.size(), c.hits.size()) << c.name;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].kind, c.hits[i].kind) << c.name << " #" << i;
        EXPECT_EQ(covered(c.text, hits[i]), c.hits[i].covered) << c.name << " #" << i;
        EXPECT_EQ(hits[i].maskedDisplayText, c.hits[i].mask) << c.name << " #" << i;
    }
}

const std::vector<ScanCase> kScanCases{
    {"identity number claims its digits", "ID 110105194912310003 issued",
     {{Kind::idCard, "110105194912310003", "11***03"}}},
    {"identity number with X", "ID 11010519491231002X ok", {{Kind::idCard, "11010519491231002X", "11***2X"}}},
    {"18 digits passing Luhn only are a card", "no 123456789012345671",
     {{Kind::creditCard, "123456789012345671", "**** 5671"}}},
    {"18 digits failing both are an account", "no 123456789012345670",
     {{Kind::bankAccount, "123456789012345670", "**** 5670"}}},
    {"spaced card", "Visa 4111 1111 1111 1111", {{Kind::creditCard, "4111 1111 1111 1111", "**** 1111"}}},
    {"hyphenated card", "Visa 4111-1111-1111-1111", {{Kind::creditCard, "4111-1111-1111-1111", "**** 1111"}}},
    {"12 contiguous digits are a phone", "Call 415555013245", {{Kind::phone, "415555013245", "**** 3245"}}},
    {"15 contiguous digits failing Luhn are an account", "Acct 100000000000000",
     {{Kind::bankAccount, "100000000000000", "**** 0000"}}},
    {"a phone hit may begin with its separator", "Tel: 5550134", {{Kind::phone, " 5550134", "**** 0134"}}},
    {"6 digits are nothing", "PIN 123456", {}},
    {"16 contiguous digits failing Luhn are an account", "Ref 1234567890123456",
     {{Kind::bankAccount, "1234567890123456", "**** 3456"}}},
    {"social security number", "SSN 123-45-6789", {{Kind::ssn, "123-45-6789", "**** 6789"}}},
    {"e-mail", "Mail john.doe@mail.example.com now", {{Kind::email, "john.doe@mail.example.com", "j***@****.com"}}},
    {"name with two more words", "Signed Anna Maria Berg today", {{Kind::name, "Anna Maria Berg", "A***"}}},
    {"initial and surname", "Approved by J. Smith", {{Kind::name, "J. Smith", "J***"}}},
    {"surname after a title", "Dear Mrs Novak,", {{Kind::name, "Novak", "N***"}}},
    {"a two-character name is no hit", "Mr Li", {}},
    {"a name inside a pattern hit is no hit", "Anna Berg@example.com",
     {{Kind::email, "Berg@example.com", "B***@****.com"}}},
    {"month and interface words are no names", "Open File on Monday May 3", {}},
    // A 16-digit number failing Luhn: the phone pass takes three groups, the account
    // takes their place so that the last group is covered too.
    {"account replaces the phone hit inside it", "4111 1111 1111 1110",
     {{Kind::bankAccount, "4111 1111 1111 1110", "**** 1110"}}},
    {"identity number after a letter", "A110105194912310003", {{Kind::idCard, "110105194912310003", "11***03"}}},
    {"identity number with X after a letter", "A11010519491231002X",
     {{Kind::idCard, "11010519491231002X", "11***2X"}}},
    {"IBAN in groups", "IBAN DE89 3704 0044 0532 0130 00",
     {{Kind::bankAccount, "DE89 3704 0044 0532 0130 00", "**** 3000"}}},
    {"IBAN in lower case, run together", "iban de89370400440532013000",
     {{Kind::bankAccount, "de89370400440532013000", "**** 3000"}}},
    {"IBAN with letters", "GB82 WEST 1234 5698 7654 32", {{Kind::bankAccount, "GB82 WEST 1234 5698 7654 32", "**** 5432"}}},
    {"full-width card digits count by value", QStringLiteral(u"カード ４１１１１１１１１１１１１１１１"),
     {{Kind::creditCard, QStringLiteral(u"４１１１１１１１１１１１１１１１"), QStringLiteral(u"**** １１１１")}}},
    {"right-to-left text around an address", QStringLiteral(u"البريد ali@example.com شكرا"),
     {{Kind::email, "ali@example.com", "a***@****.com"}}},
    {"a match ending inside a character is skipped", QStringLiteral(u"4111111111111111\u0301"), {}},
    // A match from the separator before a number would take "050 2551" and leave "8322".
    {"a longer phone from the first digit wins over one from the separator", "Phone: 050 2551 8322",
     {{Kind::phone, "050 2551 8322", "**** 8322"}}},
    {"digits glued to letters are a code, not a phone", "tracking RR450398992DE", {}},
    {"a card hit's trailing space does not keep an IBAN out", "to AT108957014872972992 by",
     {{Kind::bankAccount, "AT108957014872972992", "**** 2992"}}},
    {"a word after a grouped IBAN is not part of it", "to AT29 8733 6142 6726 4992 by",
     {{Kind::bankAccount, "AT29 8733 6142 6726 4992", "**** 4992"}}},
    // A recogniser that reads "GB09" as "GBOO" spoils the check; the account digits are
    // still found, and the hit covers the country and bank code glued to them.
    {"an account number glued to an IBAN's head covers it", "Pay to IBAN GBOONWBK34437347399131 by",
     {{Kind::bankAccount, "GBOONWBK34437347399131", "**** 9131"}}},
    {"an account number glued to one letter covers only its digits", "Ref A123456789012345670",
     {{Kind::bankAccount, "123456789012345670", "**** 5670"}}},
    {"emoji before a phone", QStringLiteral(u"\U0001F4DE 5550134"), {{Kind::phone, " 5550134", "**** 0134"}}},
    // Phone numbers as written outside North America, whole and as phones.
    {"German phone", "Call +49 30 12345678 today", {{Kind::phone, "+49 30 12345678", "**** 5678"}}},
    {"British phone", "Tel +44 20 7946 0958", {{Kind::phone, "+44 20 7946 0958", "**** 0958"}}},
    {"French phone in pairs", "Tel. 01 23 45 67 89", {{Kind::phone, "01 23 45 67 89", "**** 6789"}}},
    {"French mobile with dots", "Mobile 06.12.34.56.78", {{Kind::phone, "06.12.34.56.78", "**** 5678"}}},
    {"French phone with its country code", "+33 (0)1 23 45 67 89", {{Kind::phone, "+33 (0)1 23 45 67 89", "**** 6789"}}},
    {"a file name is no address", "Saved icon@2x.png and logo@3x.webp", {}},
    // An IBAN whose check fails is still an account, covered from its country code on.
    {"IBAN with a misprinted digit", "IBAN DE89 3704 0044 0532 0130 01",
     {{Kind::bankAccount, "DE89 3704 0044 0532 0130 01", "**** 3001"}}},
    {"IBAN with its check digits misread", "Pay to NLO8 ABNA 0154 6063 88 by",
     {{Kind::bankAccount, "NLO8 ABNA 0154 6063 88", "**** 6388"}}},
    {"IBAN with its country misread", "or 1T60 X054 2811 1010 0000 0123 456",
     {{Kind::bankAccount, "1T60 X054 2811 1010 0000 0123 456", "**** 3456"}}},
    {"more digits than any card or account", "Ref 1234 5678 9012 3456 7890 12",
     {{Kind::bankAccount, "1234 5678 9012 3456 7890 12", "**** 9012"}}},
    {"a given name the lists lack before a surname", "Signed by Rajesh Kumar", {{Kind::name, "Rajesh Kumar", "R***"}}},
};

INSTANTIATE_TEST_SUITE_P(Lines, PIIScan, testing::ValuesIn(kScanCases));

TEST(PIIScanChecks, ValidatesAndMasks) {
    EXPECT_TRUE(PIIDetector::isValidIDNumber(" 11010519491231002x\n"));
    EXPECT_FALSE(PIIDetector::isValidIDNumber("110105194912310004"));
    EXPECT_FALSE(PIIDetector::isValidIDNumber("11010519491231000"));
    EXPECT_FALSE(PIIDetector::passesLuhn("0000000000"));     // fewer than 13
    EXPECT_TRUE(PIIDetector::passesLuhn("4111111111111111"));
    EXPECT_EQ(PIIDetector::digitCharacters("+1 (415) 555-0132"), "14155550132");
    EXPECT_EQ(PIIDetector::maskEmail("a.b@x.co.uk"), "a***@****.uk");
    EXPECT_FALSE(PIIDetector::bankAccountMask("110105194912310003")); // an identity number
    EXPECT_EQ(*PIIDetector::bankAccountMask("123456789012"), "**** 9012");
    EXPECT_FALSE(PIIDetector::ibanMask("DE89 3704 0044 0532 0130 01"));
    // Every kind by its raw value and label.
    EXPECT_EQ(DetectedPIIKinds::fromRaw(u"bankAccount"), Kind::bankAccount);
    EXPECT_FALSE(DetectedPIIKinds::fromRaw(u"BankAccount"));
    EXPECT_EQ(DetectedPII::displayName(Kind::creditCard), "Credit Card");
}

TEST(PIIScanChecks, SpacesReadIntoGapsBetweenLettersAreLeftOut) {
    // The recogniser reads a space where the image has a gap between letters: the hit
    // covers the whole item, and the check digits still decide. A "~" is such a space, of
    // `gap` line heights; every other space is as wide as spaces are.
    struct Case {
        const char* name;
        QString text;
        double gap;
        std::vector<Expected> hits;
    };
    const std::vector<Case> cases{
        {"address split after a full stop", "Mail alice.~smith@example.com", 0.15,
         {{Kind::email, "alice. smith@example.com", "a***@****.com"}}},
        {"address split before its last label", "From: o.kumar@post.example.~fr", 0.3,
         {{Kind::email, "o.kumar@post.example. fr", "o***@****.fr"}}},
        {"address beside a real space", "Write to me.~smith@example.com", 0.7,
         {{Kind::email, "smith@example.com", "s***@****.com"}}},
        {"identity number split before its X", "ID 11010519491231002~X", 0.3,
         {{Kind::idCard, "11010519491231002 X", "11***2X"}}},
        {"IBAN split inside its digits", "no. IT60X0542811101~000000123456 at", 0.3,
         {{Kind::bankAccount, "IT60X0542811101 000000123456", "**** 3456"}}},
        {"words without a separator stay apart", "Saved icon@2x.png~and~logo@3x.png", 0.3, {}},
    };
    for (const Case& c : cases) {
        const QString text = QString(c.text).replace(QLatin1Char('~'), QLatin1Char(' '));
        PIIDetector::Line l = line(text);
        l.spaceWidth = [marked = c.text, gap = c.gap](int offset) {
            return marked.at(offset) == QLatin1Char('~') ? gap : 0.6;
        };
        const std::vector<DetectedPII> hits = PIIDetector::scanRecognizedText(l, kWidth, kHeight);
        ASSERT_EQ(hits.size(), c.hits.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].kind, c.hits[i].kind) << c.name;
            EXPECT_EQ(covered(text, hits[i]), c.hits[i].covered) << c.name;
            EXPECT_EQ(hits[i].maskedDisplayText, c.hits[i].mask) << c.name;
        }
    }
}

TEST(PIIScanChecks, LongLineIsScanned) {
    const QString text = QString(10000, QLatin1Char('x')) + " mail bob@example.org";
    const std::vector<DetectedPII> hits = PIIDetector::scanRecognizedText(line(text), 200000, kHeight);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].kind, Kind::email);
}

// A recognised line with the line recogniser's own symbol boxes: 10 pixels a character,
// words from x = 30, except where `box` is set (a symbol it placed off its ink).
TesseractDetailedLine recognised(const QString& text, const std::map<int, QRect>& drifted) {
    TesseractDetailedLine line;
    line.text = text;
    line.box = QRect(30, 100, int(text.size()) * 10, 20);
    int wordFrom = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char(' '))
            continue;
        const QRect word(30 + wordFrom * 10, 100, (i - wordFrom) * 10, 20);
        for (int c = wordFrom; c < i; ++c) {
            const auto moved = drifted.find(c);
            line.symbols.push_back({c, 1, moved != drifted.end() ? moved->second : QRect(30 + c * 10, 100, 10, 20),
                                    word, c == wordFrom, c == i - 1});
        }
        wordFrom = i + 1;
    }
    return line;
}

TEST(PIIRecognisedBoxes, AMatchFollowedOnlyByPunctuationTakesTheWordsEdge) {
    struct Case {
        const char* name;
        QString text;
        std::map<int, QRect> drifted;
        Kind kind;
        double left, right; // of the hit, grown 4 pixels each side
    };
    const std::vector<Case> cases{
        // The recogniser crowds the last digits 6 pixels to the left and gives the comma
        // their place: the word's edge still holds all of the ink.
        {"identity number before a comma", "ID 110105194912310003, ok",
         {{19, QRect(214, 100, 10, 20)}, {20, QRect(224, 100, 6, 20)}, {21, QRect(230, 100, 20, 20)}},
         Kind::idCard, 56, 254},
        {"address in brackets with a full stop", "(bob@example.org).", {}, Kind::email, 26, 214},
        // A letter before the address keeps the neighbouring symbol's edge: the word's own
        // left edge would cover "user:" too.
        {"address after a label in the same word", "user:bob@example.org", {}, Kind::email, 76, 234},
    };
    for (const Case& c : cases) {
        const PIIDetector::Line line = PIIDetector::lineOf(recognised(c.text, c.drifted), kWidth, kHeight);
        const std::vector<DetectedPII> hits = PIIDetector::scanRecognizedText(line, kWidth, kHeight);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].kind, c.kind) << c.name;
        EXPECT_EQ(hits[0].boundingBox.left(), c.left) << c.name;
        EXPECT_EQ(hits[0].boundingBox.right(), c.right) << c.name;
    }
}

DetectedPII hit(Kind kind, QRectF box, float confidence = 0.9f) {
    DetectedPII h;
    h.kind = kind;
    h.boundingBox = box;
    h.confidence = confidence;
    return h;
}

TEST(PIIDeduplicate, KeepsTheFirstOfAKindAndEveryOtherKind) {
    // The same address read on two overlapping lines gives one hit, the first found.
    const std::vector<DetectedPII> twice = PIIDetector::collectHits(
        {line("bob@example.org", 100), line("bob@example.org", 102)}, kWidth, kHeight);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].boundingBox.top(), 97);

    const std::vector<DetectedPII> kinds = PIIDetector::deduplicate(
        {hit(Kind::phone, {10, 10, 100, 20}), hit(Kind::bankAccount, {10, 10, 100, 20}, 0.62f),
         hit(Kind::phone, {10, 12, 100, 20}, 0.5f), hit(Kind::phone, {10, 10, 0, 20}, 0.99f)});
    ASSERT_EQ(kinds.size(), 2u); // the empty box and the duplicate phone go
    EXPECT_EQ(kinds[0].kind, Kind::phone);
    EXPECT_EQ(kinds[1].kind, Kind::bankAccount);
}

TEST(PIIDeduplicate, OrdersRowsWithSixPixelsOfTolerance) {
    const auto order = [](double secondTop) {
        std::vector<DetectedPII> hits =
            PIIDetector::deduplicate({hit(Kind::email, {300, 100, 50, 20}), hit(Kind::phone, {10, secondTop, 50, 20})});
        return hits[0].kind;
    };
    EXPECT_EQ(order(106), Kind::phone); // same row: left first
    EXPECT_EQ(order(107), Kind::email); // upper row first
    // A chain of tops each 4 pixels apart is ordered without undefined behaviour and
    // keeps every hit.
    std::vector<DetectedPII> chain;
    for (int i = 0; i < 80; ++i)
        chain.push_back(hit(Kind::email, {double((i * 37) % 500), 4.0 * i, 30, 10}, 0.5f + (i % 7) * 0.01f));
    EXPECT_EQ(PIIDetector::deduplicate(chain).size(), 80u);
}

TEST(PIIPixelBox, GrowsSnapsAndClipsToTheImage) {
    // A range at the left edge and one past the right edge stay inside the image.
    const PIIDetector::Line atEdge = line("bob@example.org", 0, 0.5);
    const QRectF left = PIIDetector::pixelBox(atEdge, 0, 3, kWidth, kHeight);
    EXPECT_EQ(left, QRectF(0, 0, 35, 23));
    const QRectF right = PIIDetector::pixelBox(line("abc", 100, kWidth - 15), 0, 3, kWidth, kHeight);
    EXPECT_EQ(right, QRectF(kWidth - 19, 97, 19, 26));
    // No box for the range: the line's box.
    PIIDetector::Line unmapped = line("abc", 100);
    unmapped.rangeBox = [](int, int) { return std::optional<QRectF>(); };
    EXPECT_EQ(PIIDetector::pixelBox(unmapped, 1, 1, kWidth, kHeight), QRectF(16, 97, 38, 26));
    // Wholly outside: the zero rectangle, which deduplication drops.
    EXPECT_EQ(PIIDetector::pixelBox(line("abc", 100, 5000), 0, 3, kWidth, kHeight), QRectF());
}

} // namespace
} // namespace vesk::pii_scan
