/*
 * Drives the settings store through real files in temporary folders and checks what it returns,
 * writes, signals, logs and tells the user. The usual path sets values on one Defaults object and
 * then builds a second one on the same path, so a match shows that the values went through the
 * file and not just through memory. Other tests plant damaged, oversized or unwritable files first
 * and follow what the first change does to them. The logger is shared by the whole process, so the
 * fixture resets it before each test. The typed reads at the end run from a table of stored values
 * and expected conversions.
 */
#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "support/RecordedNotices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {

using test::loggedLines;

// GoogleTest builds a new fixture for each test, so each starts with its own empty folder, which
// QTemporaryDir deletes afterwards. No settings file exists until a test writes one.
class DefaultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The empty writer keeps test messages out of the system log. The recent lines are cleared
        // as well, because the logger outlives a test and some tests expect exactly one matching
        // line.
        AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString&) {});
        AppLogger::shared().setRecentLogs({});
    }
    // The file sits in a folder that does not exist yet: the first write creates it.
    QString path() const { return m_dir.filePath(QStringLiteral("vesk/defaults.json")); }
    // Puts bytes in the settings file without going through Defaults, replacing what was there.
    // The file closes when the helper returns, so a Defaults built afterwards sees all of them. A
    // failed ASSERT here leaves the helper, not the calling test.
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(m_dir.filePath(QStringLiteral("vesk")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives an empty array for a missing or unreadable file as well as for an empty one, so a
    // comparison with non-empty bytes also proves that the file exists. The suffix reaches the
    // copies kept beside it, such as ".damaged".
    QByteArray readRaw(const QString& suffix = {}) const {
        QFile file(path() + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(DefaultsFile, EveryKindSurvivesTheFileDistinctly) {
    // The first four entries look alike as text, and three of them are some form of 15, so a file
    // that lost the kind would mix them up. The data value has an explicit length of 6 because its
    // first byte is zero and would otherwise end it. 0.1 + 0.2 is not exactly 0.3 and comes back
    // equal only if enough digits are written. Infinity has no JSON number, and the emoji takes
    // two UTF-16 units.
    const std::map<QString, DefaultsValue> values{
        {"int", qint64(15)},
        {"double", 15.0},
        {"string", QStringLiteral("15")},
        {"bool", true},
        {"data", QByteArray("\x00\xff{\"x\"", 6)},
        {"big", std::numeric_limits<qint64>::min()},
        {"fraction", 0.1 + 0.2},
        {"infinite", -std::numeric_limits<double>::infinity()},
        {"unicode", QString::fromUtf16(u"caf\u00e9 \U0001F600")},
        {"emptyString", QString()},
        {"emptyData", QByteArray()},
    };
    {
        Defaults defaults(path());
        for (const auto& [key, value] : values)
            defaults.set(key, value);
    }
    Defaults reread(path());
    // Variants compare equal only when they hold the same alternative, so qint64(15) coming back
    // as 15.0 would fail here. Null and empty strings compare equal in Qt, so that difference is
    // not tested.
    EXPECT_EQ(reread.storedValues(), values);

    // NaN never equals itself, so it is checked on its own.
    reread.set("nan", std::numeric_limits<double>::quiet_NaN());
    // The object that set the value is still alive here, so the value has to be in the file by the
    // time set() returns, not just after destruction.
    Defaults again(path());
    const auto nan = again.object("nan");
    ASSERT_TRUE(nan && std::holds_alternative<double>(*nan));
    EXPECT_TRUE(std::isnan(std::get<double>(*nan)));
    EXPECT_EQ(again.storedValues().size(), values.size() + 1);
}

TEST_F(DefaultsFile, RegisteredDefaultsAnswerButAreNeverWritten) {
    Defaults defaults(path());
    // Registered values belong to this one object. The second object below registers nothing and
    // therefore finds no "shown", while the stored 7 hides the registered 3 until it is removed.
    defaults.registerDefaults({{"shown", true}, {"count", qint64(3)}});
    EXPECT_TRUE(defaults.boolValue("shown"));
    EXPECT_EQ(defaults.integer("count"), 3);

    defaults.set("count", qint64(7));
    EXPECT_EQ(defaults.integer("count"), 7);
    Defaults reread(path());
    EXPECT_EQ(reread.storedValues(), (std::map<QString, DefaultsValue>{{"count", qint64(7)}}));
    EXPECT_FALSE(reread.object("shown"));

    // Removing the stored value lets the registered one show through again.
    defaults.remove("count");
    EXPECT_EQ(defaults.integer("count"), 3);
    EXPECT_TRUE(Defaults(path()).storedValues().empty());
}

TEST_F(DefaultsFile, ChangesAreSignalledOnlyWhenSomethingChanged) {
    Defaults defaults(path());
    QStringList changed;
    // The connection names no receiver object, so the lambda runs directly inside the emitting
    // call and the list is complete when set() or remove() returns.
    QObject::connect(&defaults, &Defaults::valueChanged, [&](const QString& key) { changed << key; });
    defaults.set("k", qint64(1));
    defaults.set("k", qint64(1));
    defaults.set("k", 1.0); // another kind is another value
    defaults.remove("k");
    defaults.remove("k");
    // Five calls give three signals: the first set, the change from integer 1 to double 1.0, and
    // the first remove. Setting an equal value of the same kind and removing an absent key stay
    // silent.
    EXPECT_EQ(changed, QStringList({"k", "k", "k"}));
}

// A settings file that cannot be written is said once per run of failed writes; the next
// change that can be written ends the run and writes every setting.
TEST_F(DefaultsFile, AFailedWriteIsToldOnceUntilAWriteSucceeds) {
    Defaults defaults(path());
    defaults.set("a", true);
    test::RecordedNotices notices;
    // A folder in the file's place: no write can replace it.
    ASSERT_TRUE(QFile::remove(path()));
    // The inner folder makes the one at path() non-empty, so it cannot be removed as an empty
    // directory to make room for the file either.
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));
    defaults.set("b", true);
    defaults.set("c", true);
    // Two writes failed but one notice is expected. ASSERT stops the test on a wrong count, since
    // the next lines index the first notice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.all()[0].summary, QStringLiteral("Settings can't be saved"));
    EXPECT_TRUE(notices.all()[0].body.contains(path())) << notices.text().toStdString();
    EXPECT_TRUE(loggedLines().last().startsWith("[Defaults] Writing the settings file failed: "));

    ASSERT_TRUE(QDir(path()).removeRecursively());
    defaults.set("d", true);
    // "b" and "c" were set while writing was impossible and lived on in memory. The write caused
    // by "d" saves the whole set, so all four are in the file.
    EXPECT_EQ(Defaults(path()).storedValues(),
              (std::map<QString, DefaultsValue>{{"a", true}, {"b", true}, {"c", true}, {"d", true}}));
    EXPECT_EQ(notices.size(), 1u);

    // A new run of failures is told again.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));
    defaults.set("e", true);
    EXPECT_EQ(notices.size(), 2u);
}

// A file that cannot be used reads as empty, stays as it is until the first change, and
// is then kept beside the new file rather than written over.
class DamagedDefaultsFile : public DefaultsFile, public ::testing::WithParamInterface<const char*> {};

// Follows one damaged file through loading, registering defaults and two changes. Loading and
// registering must leave its bytes alone; the first set() moves it to ".damaged" and writes a new
// file holding just the new value. The second set() finds nothing left to move and gives no
// further notice.
TEST_P(DamagedDefaultsFile, IsKeptAsideAtTheFirstChange) {
    const QByteArray damaged(GetParam());
    writeRaw(damaged);
    test::RecordedNotices notices;
    Defaults defaults(path());
    EXPECT_TRUE(defaults.storedValues().empty());
    EXPECT_TRUE(loggedLines().contains("[Defaults] The settings file is damaged; starting with empty settings"));
    defaults.registerDefaults({{"r", true}});
    EXPECT_EQ(readRaw(), damaged);

    defaults.set("b", true);
    EXPECT_EQ(Defaults(path()).storedValues(), (std::map<QString, DefaultsValue>{{"b", true}}));
    EXPECT_EQ(readRaw(".damaged"), damaged);
    EXPECT_TRUE(loggedLines().contains("[Defaults] The damaged settings file is kept as " + path() + ".damaged"));
    // The user hears of it once, with where the old file is.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.all()[0].body.contains(path() + ".damaged")) << notices.text().toStdString();
    defaults.set("c", true);
    EXPECT_EQ(readRaw(".damaged"), damaged) << "moved once";
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(QFile::exists(path() + ".damaged-2"));

    // A file damaged again never replaces the copy kept the first time.
    writeRaw("{");
    Defaults again(path());
    // Removing an absent key and then setting a real one must together leave a single new copy. As
    // ".damaged" is taken, it goes to ".damaged-2".
    again.remove("nothing stored");
    again.set("d", true);
    EXPECT_EQ(readRaw(".damaged"), damaged);
    EXPECT_EQ(readRaw(".damaged-2"), "{");
}

// Three kinds of damage: JSON cut off in the middle of a value, well-formed JSON whose top level
// is an array instead of an object, and a string holding the byte 0xff, which is never valid in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(, DamagedDefaultsFile,
                         ::testing::Values("{\"vesk.a\": {\"type\": \"bool\", \"value\": tru", "[1, 2, 3]",
                                           "{\"vesk.a\": {\"type\": \"string\", \"value\": \"\xff\"}}"));

TEST_F(DefaultsFile, UnreadableFileIsKeptAsideAtTheFirstChange) {
    writeRaw("{\"vesk.a\": {\"type\": \"bool\", \"value\": true}}");
    // Permissions apply to the check, which may run as another user: the folder is open
    // to it, the file to nobody.
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
    // Renaming a file needs write and search rights on its folder, not rights on the file itself.
    // That is why a file nobody can read can still be moved aside.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("vesk")), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(path(), QFileDevice::Permissions());
    // Root ignores permission bits and would simply read the file, so the check runs without those
    // privileges. It reports through its return value.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        Defaults defaults(path());
        if (!defaults.storedValues().empty())
            return false;
        defaults.set("b", true);
        return QFileInfo(path() + ".damaged").isFile() && Defaults(path()).boolValue("b");
    }));
    // A rename keeps the permissions, so the copy is still closed to everyone. Without this line
    // readRaw() would return an empty array and the comparison would fail.
    QFile::setPermissions(path() + ".damaged", QFileDevice::ReadOwner);
    EXPECT_EQ(readRaw(".damaged"), "{\"vesk.a\": {\"type\": \"bool\", \"value\": true}}");
}

TEST_F(DefaultsFile, UndecodableEntriesStayInTheFileAsTheyWere) {
    writeRaw(R"({
        "good": {"type": "integer", "value": 4},
        "wrongKind": {"type": "bool", "value": 1},
        "badData": {"type": "data", "value": "***"},
        "tooBig": {"type": "integer", "value": 9223372036854775808},
        "nested": {"type": "string", "value": [[["deep"]]]},
        "unknown": {"type": "date", "value": "2024", "zone": 1.5e-7},
        "bare": 12
    })");
    // Comparing parsed JSON instead of bytes leaves key order and spacing free while still
    // checking each value.
    const nlohmann::json before = nlohmann::json::parse(readRaw().toStdString());
    Defaults defaults(path());
    EXPECT_EQ(defaults.storedValues(), (std::map<QString, DefaultsValue>{{"good", qint64(4)}}));
    // Seven entries minus "good" gives six. "tooBig" is 2^63, one more than a qint64 can hold,
    // "nested" has an array where a string belongs, and "bare" is not an object at all.
    EXPECT_TRUE(loggedLines().contains("[Defaults] Skipped 6 unreadable settings"));

    defaults.set("good", qint64(5));
    // The expected file is the old one with a single number changed, so the six entries that could
    // not be decoded must come out of the rewrite equal to what was read.
    nlohmann::json expected = before;
    expected["good"]["value"] = 5;
    EXPECT_EQ(nlohmann::json::parse(readRaw().toStdString()), expected);
    EXPECT_FALSE(QFile::exists(path() + ".damaged")) << "a readable file is not moved";

    // Setting or removing such a key replaces or drops what the file held.
    defaults.set("unknown", QStringLiteral("now"));
    defaults.remove("bare");
    expected["unknown"] = {{"type", "string"}, {"value", "now"}};
    expected.erase("bare");
    EXPECT_EQ(nlohmann::json::parse(readRaw().toStdString()), expected);
    // "good" and the replaced "unknown" can be decoded now; "bare" is gone, and the other four are
    // in the file but not among the stored values.
    EXPECT_EQ(Defaults(path()).storedValues().size(), 2u);
}

TEST_F(DefaultsFile, FileThatIsNotAnObjectOrTooLargeReadsAsEmpty) {
    writeRaw("[1, 2, 3]");
    EXPECT_TRUE(Defaults(path()).storedValues().empty());

    // One byte over the limit, the smallest size that must be refused.
    writeRaw(QByteArray(Defaults::kMaxFileBytes + 1, ' '));
    EXPECT_TRUE(Defaults(path()).storedValues().empty());
    // The array above is logged as damaged, with a different text, so the one matching line comes
    // from the oversized file.
    EXPECT_TRUE(loggedLines().filter("[Defaults] The settings file cannot be read").size() == 1);
}

TEST_F(DefaultsFile, FailedWriteIsLoggedAndTheValueStaysInMemory) {
    // The atomic writer refuses to write through a symbolic link at the target.
    QDir().mkpath(m_dir.filePath(QStringLiteral("vesk")));
    // The link's target does not exist. Had the write followed the link, it would have created
    // elsewhere.json, which is checked below.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("elsewhere.json")), path()));
    Defaults defaults(path());
    defaults.set("k", QStringLiteral("v"));
    EXPECT_EQ(defaults.string("k"), "v");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("elsewhere.json"))));
    EXPECT_EQ(loggedLines().filter("[Defaults] Writing the settings file failed: vesk.file code=513").size(), 1);
}

// Reads of one kind from a key that holds another.
struct CrossRead {
    // The table fills these fields by position: the stored value first, then the expected result
    // of each typed read.
    DefaultsValue stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    // nullopt means that the read has no answer. The bool and number reads cannot say so and give
    // false or zero instead.
    std::optional<QString> asString;
    std::optional<QByteArray> asData;
};

class TypedReads : public ::testing::TestWithParam<CrossRead> {};

TEST_P(TypedReads, ConvertBetweenKinds) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("d.json")));
    const CrossRead& c = GetParam();
    defaults.set("k", c.stored);
    EXPECT_EQ(defaults.boolValue("k"), c.asBool);
    EXPECT_EQ(defaults.integer("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("k"), c.asDouble);
    EXPECT_EQ(defaults.string("k"), c.asString);
    EXPECT_EQ(defaults.data("k"), c.asData);
}

const double kInfinity = std::numeric_limits<double>::infinity();

// Doubles lose their fraction toward zero, so 2.7 reads as 2 and -2.7 as -2, while 0.2 is true
// although its integer is 0. Values beyond the range stop at the largest qint64. Text is read from
// its start as far as it makes a number: "  -12.5e1xyz" gives the integer -12, stopping at the
// point, but the double -125. "YES" is true yet numerically 0, and "000" is false. Data converts
// to nothing, even when its bytes spell 15.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedReads,
    ::testing::Values(
        CrossRead{true, true, 1, 1.0, "1", std::nullopt},
        CrossRead{false, false, 0, 0.0, "0", std::nullopt},
        CrossRead{qint64(15), true, 15, 15.0, "15", std::nullopt},
        CrossRead{qint64(0), false, 0, 0.0, "0", std::nullopt},
        CrossRead{2.7, true, 2, 2.7, "2.7", std::nullopt},
        CrossRead{-2.7, true, -2, -2.7, "-2.7", std::nullopt},
        CrossRead{0.2, true, 0, 0.2, "0.2", std::nullopt},
        CrossRead{kInfinity, true, std::numeric_limits<qint64>::max(), kInfinity, "inf", std::nullopt},
        CrossRead{QStringLiteral("15"), true, 15, 15.0, "15", std::nullopt},
        CrossRead{QStringLiteral("  -12.5e1xyz"), true, -12, -125.0, "  -12.5e1xyz", std::nullopt},
        CrossRead{QStringLiteral("YES"), true, 0, 0.0, "YES", std::nullopt},
        CrossRead{QStringLiteral("true"), true, 0, 0.0, "true", std::nullopt},
        CrossRead{QStringLiteral("no"), false, 0, 0.0, "no", std::nullopt},
        CrossRead{QStringLiteral("+007"), true, 7, 7.0, "+007", std::nullopt},
        CrossRead{QStringLiteral("000"), false, 0, 0.0, "000", std::nullopt},
        CrossRead{QStringLiteral("99999999999999999999"), true, std::numeric_limits<qint64>::max(), 1e20,
                  "99999999999999999999", std::nullopt},
        CrossRead{QByteArray("15"), false, 0, 0.0, std::nullopt, QByteArray("15")}));

TEST(Defaults, MissingKeyReadsAsZeroAndAbsent) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("d.json")));
    EXPECT_FALSE(defaults.object("missing"));
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0.0);
    EXPECT_FALSE(defaults.string("missing"));
    EXPECT_FALSE(defaults.data("missing"));
    // Neither construction nor reading creates the file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("d.json"))));
}

TEST(Defaults, SharedInstanceLivesInTheConfigFolder) {
    // The folder above "vesk" depends on the machine and user, so just the end of the path is
    // fixed. Nothing is set here, so the test makes no change to the real settings.
    EXPECT_TRUE(Defaults::sharedFilePath().endsWith("/vesk/defaults.json"));
    EXPECT_EQ(Defaults::shared().filePath(), Defaults::sharedFilePath());
}

} // namespace
