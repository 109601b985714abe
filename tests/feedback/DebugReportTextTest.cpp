/*
 * Checks the text half of a debug report without any network: redaction, cutting to the newest
 * bytes, the prepared ASCII form, the JSON body and the version label that goes into it. One table
 * of redaction inputs serves two tests, first against its expected texts and then as raw material
 * for comparing piecewise with whole preparation. The remaining tests fix byte limits and exact
 * output. One of them changes the HOME variable for the whole process and has to put it back,
 * because the shared table reads the home folder too.
 */
#include "support/debuglog/DebugReportAPI.h"
#include "update/VersionMgr.h"
#include "foundation/Version.h"

#include <QDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vesk;

namespace {

// One row of the shared table. The name is there for failure messages, and the texts are QStrings
// because some are joined with the home folder at run time.
struct RedactionCase {
    const char* name;
    QString input;
    QString expected;
};

// Builds the table anew at each call, so its home folder rows follow the HOME in force at that
// moment. The rows cover both directions: text that must be replaced and near misses that must
// come through unchanged.
std::vector<RedactionCase> redactionCases() {
    const QString home = QDir::homePath();
    return {
        {"uuid lower", "ticket 123e4567-e89b-12d3-a456-426614174000 opened", "ticket <identifier redacted> opened"},
        {"uuid upper", "id=123E4567-E89B-12D3-A456-426614174000;", "id=<identifier redacted>;"},
        {"not a uuid inside a word", "x123e4567-e89b-12d3-a456-426614174000", "x123e4567-e89b-12d3-a456-426614174000"},
        // Word boundaries by Unicode properties: a letter outside ASCII is part of the word.
        {"not a uuid after a non-ASCII letter", QStringLiteral("\u00E9123e4567-e89b-12d3-a456-426614174000"),
         QStringLiteral("\u00E9123e4567-e89b-12d3-a456-426614174000")},
        {"uuid after a non-ASCII space", QStringLiteral("\u3000123e4567-e89b-12d3-a456-426614174000"),
         QStringLiteral("\u3000<identifier redacted>")},
        // Every line that names a personal path keeps what came before it.
        {"home path mid-line", "[Library] Saved " + home + "/Pictures/a b.png ok\nnext", "[Library] Saved <path redacted>\nnext"},
        {"home folder alone", "cwd " + home, "cwd <path redacted>"},
        {"other user's home", "[Export] Failed to write /home/alice/x.png: denied", "[Export] Failed to write <path redacted>"},
        {"media and tmp", "a /media/usb/f\nb /tmp/vesk-1/x", "a <path redacted>\nb <path redacted>"},
        {"no personal folder", "loaded /usr/share/icons/x.svg", "loaded /usr/share/icons/x.svg"},
        {"url query", "GET https://example.com/a/b?token=secret&x=1 done", "GET https://example.com/a/b?<query redacted> done"},
        // Texts are cleaned again whenever they are stored or read.
        {"query redacted before", "GET https://example.com/a?<query redacted> done", "GET https://example.com/a?<query redacted> done"},
        {"NUL dropped first", QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("c 123e4567-e89b-12d3-a456-42661417") + QChar(u'\0')
                                  + QStringLiteral("4000"),
         "abc <identifier redacted>"},
        {"ticket created label", QStringLiteral("[Feedback] \u5275\u5EFA\u5DE5\u55AE: secret title\nkept"),
         QStringLiteral("[Feedback] \u5275\u5EFA\u5DE5\u55AE: <content redacted>\nkept")},
        {"ticket loaded label", QStringLiteral("[Feedback] \u5DE5\u55AE\u8A73\u60C5\u5DF2\u8F09\u5165: body"),
         QStringLiteral("[Feedback] \u5DE5\u55AE\u8A73\u60C5\u5DF2\u8F09\u5165: <content redacted>")},
        {"comment label", QStringLiteral("[Feedback] \u8A55\u8AD6\u5DF2\u6DFB\u52A0:text"),
         QStringLiteral("[Feedback] \u8A55\u8AD6\u5DF2\u6DFB\u52A0: <content redacted>")},
    };
}

// Uses EXPECT rather than ASSERT, so one wrong row doesn't hide the others.
TEST(DebugReportText, RedactsPersonalContent) {
    for (const auto& c : redactionCases())
        EXPECT_EQ(DebugReportAPI::redactLogs(c.input), c.expected) << c.name;
}

// The debug-log service prepares each ring entry once and joins the results: that must be
// the text preparing the whole log gives, whatever mix of plain and non-ASCII lines it holds.
// Prepared text is stored and prepared again when read: a second pass must find nothing left
// to redact (an identifier glued to a non-ASCII letter becomes one of its own once the letter
// is spelled out in ASCII).
TEST(DebugReportText, PreparingLineByLineEqualsPreparingTheWhole) {
    QStringList pieces;
    for (const auto& c : redactionCases())
        pieces << c.input;
    // Adds what the table lacks: characters to be spelled out in ASCII, an empty piece that must
    // survive as a blank line, the localized exit heading and one very long line.
    pieces << QStringLiteral("\u26A0\uFE0F caf\u00E9 \u2192 ok") << QString() << QStringLiteral("[\u7570\u5E38\u9000\u51FA 1.0]")
           << QString(100'000, QLatin1Char('z'));
    // Three rounds hold 300,000 z's plus everything else, more than the input that
    // PreparesAsRedactedAsciiWithinTheLimit shows being cut. That pass therefore checks the
    // joining together with truncation.
    for (const qsizetype repeat : {1, 3}) {
        QStringList all;
        for (qsizetype i = 0; i < repeat; ++i)
            all << pieces;
        QStringList prepared;
        for (const QString& piece : all)
            prepared << DebugReportAPI::prepareLines(piece);
        const QString whole = DebugReportAPI::prepareLogs(all.join(QLatin1Char('\n')));
        // The pieces are cut once, after joining, because the limit belongs to the whole text:
        // cutting each piece on its own would keep different bytes.
        EXPECT_EQ(DebugReportAPI::truncateLogs(prepared.join(QLatin1Char('\n')), DebugReportAPI::kLogTailLimit), whole) << repeat;
        // For the cut text this also means that a second pass neither adds another marker nor
        // removes more lines.
        EXPECT_EQ(DebugReportAPI::prepareLogs(whole), whole) << repeat;
    }
}

// The folder lies under /opt, outside the /home, /media and /tmp places of the table, so it can be
// recognized only through the current HOME.
TEST(DebugReportText, RedactsAHomeOutsideHome) {
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/opt/people/bob");
    // The second path starts with the same characters as the home folder but names another one. It
    // must stay, so a match has to end at a whole path component.
    const QString out = DebugReportAPI::redactLogs("[History] Index at /opt/people/bob/.local/share/vesk/i.json\n"
                                                   "/opt/people/bobby stays");
    // Restored as soon as the text is made: the variable belongs to the process, and later tests
    // that build the table would otherwise see this folder.
    qputenv("HOME", saved);
    EXPECT_EQ(out, "[History] Index at <path redacted>\n/opt/people/bobby stays");
}

TEST(DebugReportText, TruncatesToTheNewestBytes) {
    const QString marker = QString::fromLatin1(DebugReportAPI::kTruncationMarker);
    // Fifty bytes, of which the last ten are all different, so the result shows exactly which
    // bytes were kept. The marker takes 31 bytes: a limit of 41 leaves 41 - 31 = 10 for the
    // digits, while a limit of 30 can't hold the marker and gives the bare tail.
    const QString text = QString(40, QLatin1Char('a')) + QStringLiteral("0123456789");
    struct Case {
        const char* name;
        QString text;
        // Counted in UTF-8 bytes, not in characters. The emoji rows are 1 + 4 + 2 = 7 bytes long:
        // the last 6 begin exactly at the emoji, the last 5 begin inside it.
        qint64 limit;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"fits", text, 50, text},
        {"zero", text, 0, ""},
        {"30: no room for the marker", text, 30, text.right(30)},
        {"31: the marker alone", text, 31, marker},
        {"41: marker and ten bytes", text, 41, marker + "0123456789"},
        // U+1F600 is four bytes; a cut after its first byte drops the rest of it.
        {"cut inside a 4-byte character", QStringLiteral("x\U0001F600yz"), 5, QStringLiteral("yz")},
        {"whole 4-byte character kept", QStringLiteral("x\U0001F600yz"), 6, QStringLiteral("\U0001F600yz")},
    };
    for (const auto& c : cases) {
        const QString out = DebugReportAPI::truncateLogs(c.text, c.limit);
        EXPECT_EQ(out, c.expected) << c.name;
        // At most the limit, not equal to it: dropping a split character leaves 2 bytes where 5
        // were allowed.
        EXPECT_LE(out.toUtf8().size(), c.limit) << c.name;
    }
}

TEST(DebugReportText, PreparesAsRedactedAsciiWithinTheLimit) {
    const QString in = QStringLiteral("\u26A0\uFE0F caf\u00E9 \u2192 ok\n\n[\u7570\u5E38\u9000\u51FA 1.0]\n")
                       + QString(300'000, QLatin1Char('z'));
    const QString out = DebugReportAPI::prepareLogs(in);
    EXPECT_LE(out.toUtf8().size(), DebugReportAPI::kLogTailLimit);
    EXPECT_TRUE(out.startsWith(QString::fromLatin1(DebugReportAPI::kTruncationMarker)));

    // Short enough to stay whole, so each conversion shows: the arrow becomes "->", other
    // non-ASCII characters become escapes, the localized heading turns into its English form
    // instead of escapes, and the blank line remains.
    const QString small = DebugReportAPI::prepareLogs(QStringLiteral("\u26A0\uFE0F caf\u00E9 \u2192 ok\n\n[\u7570\u5E38\u9000\u51FA 1.0]"));
    EXPECT_EQ(small, "\\u{26a0}\\u{fe0f} caf\\u{e9} -> ok\n\n[Unclean exit 1.0]");
}

TEST(DebugReportText, BodyIsCompactWithSixKeysAndFitsTheLimit) {
    auto body = DebugReportAPI::encodeRequestBody("line 1\nline \"2\"", "0.1.0 (Build 1)");
    ASSERT_TRUE(body.has_value());
    // Compared as text, which fixes the order of the keys and the absence of spaces as well as the
    // values.
    EXPECT_EQ(*body, R"json({"app":"vesk","platform":"linux","app_version":"0.1.0 (Build 1)","halvo_id":"","nickname":"","logs":"line 1\nline \"2\""})json");

    // Quotes and control characters double or sextuple in JSON: the text is cut until the
    // body fits, keeping its end.
    QString hostile;
    // Half of the 1,048,576 characters take six bytes in JSON and half take two, about 4 MiB once
    // escaped. A limit applied to the raw text alone would not bound the body.
    for (int i = 0; i < 1024 * 1024; ++i)
        hostile += (i % 2) ? QChar(u'"') : QChar(u'\x01');
    hostile += QStringLiteral("END");
    auto big = DebugReportAPI::encodeRequestBody(hostile, "v");
    ASSERT_TRUE(big.has_value());
    EXPECT_LE(big->size(), DebugReportAPI::kMaxRequestBody);
    // Parsing proves that the cut left valid JSON, with no escape sequence broken in the middle.
    const auto json = nlohmann::json::parse(big->toStdString());
    EXPECT_TRUE(QString::fromStdString(json["logs"].get<std::string>()).endsWith("END"));

    // A version label that alone outgrows the body cannot be sent.
    auto tooLong = DebugReportAPI::encodeRequestBody("logs", QString(300'000, QLatin1Char('v')));
    // Shortening the logs can't make room here, so the encoder has to report an error instead of
    // cutting on without end.
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(DebugReportAPI::errorSummary(tooLong.error()), "stage=request code=malformed");
}

// Covers how the build text is chosen. A non-empty label is used as it is. Otherwise the version
// and a dot are taken off the front of the bundle version, and if exactly ten number characters
// remain, a dot goes after the sixth: 2.3.1.2026121712 leaves 2026121712 and gives 202612.1712.
// Anything else stays whole, and a missing bundle version gives "0".
TEST(VersionLabel, FollowsTheBuildTexts) {
    struct Case {
        const char* name;
        // Empty means no version record at all, which is different from a record whose fields are
        // missing, though both fall back to version 0.1.0.
        std::optional<VersionInfo> info;
        QString version;
        QString build;
    };
    const std::vector<Case> cases = {
        {"label wins, never shortened", VersionInfo{"2.3.1", "2.3.1.2026121712", "2.3.1.2026121700"}, "2.3.1", "2.3.1.2026121712"},
        {"empty label counts as missing", VersionInfo{"2.3.1", "", "2.3.1.2026121712"}, "2.3.1", "202612.1712"},
        {"nine digits stay", VersionInfo{"2.3.1", std::nullopt, "2.3.1.202612171"}, "2.3.1", "2.3.1.202612171"},
        {"eleven digits stay", VersionInfo{"2.3.1", std::nullopt, "2.3.1.20261217123"}, "2.3.1", "2.3.1.20261217123"},
        {"a letter stays", VersionInfo{"2.3.1", std::nullopt, "2.3.1.20261217a2"}, "2.3.1", "2.3.1.20261217a2"},
        {"another version's prefix stays", VersionInfo{"2.3.1", std::nullopt, "2.3.2.2026121712"}, "2.3.1", "2.3.2.2026121712"},
        // Unicode number characters count as digits: Arabic-Indic digits and a Roman numeral.
        {"non-ASCII numbers", VersionInfo{"1.0", std::nullopt, QStringLiteral("1.0.\u0661\u0662\u0663\u0664\u0665\u0666\u2167789")},
         "1.0", QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666.\u2167789")},
        {"missing version: prefix 0.1.0.", VersionInfo{std::nullopt, std::nullopt, "0.1.0.1234567890"}, "0.1.0", "123456.7890"},
        {"missing bundle version", VersionInfo{"3.0", std::nullopt, std::nullopt}, "3.0", "0"},
        {"no record at all", std::nullopt, "0.1.0", "0"},
    };
    for (const auto& c : cases) {
        const VersionMgr mgr(c.info);
        EXPECT_EQ(mgr.version(), c.version) << c.name;
        EXPECT_EQ(mgr.buildNumber(), c.build) << c.name;
    }
    // The build "7" doesn't begin with "1.2.", so it enters the label unchanged.
    EXPECT_EQ(VersionMgr(VersionInfo{"1.2", std::nullopt, "7"}).label(), "1.2 (Build 7)");
    // The build number depends on how the program was built, so just the part before it is
    // compared.
    EXPECT_TRUE(VersionMgr::shared().label().startsWith(applicationVersion() + " (Build ")) << VersionMgr::shared().label().toStdString();
}

} // namespace
