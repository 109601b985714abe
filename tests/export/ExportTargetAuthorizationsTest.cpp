/*
 * Exercises the store of export approvals, which maps an identifier to a source path, a target
 * path and the physical file behind that target, saved as one JSON value in Defaults. The fixture
 * lays out real files in a temporary directory, because an approval depends on how paths resolve
 * on disk. Some tests go through authorize and isAuthorized; others write the raw value or a whole
 * map and look at what load returns. Store and helpers share one Defaults object, so a value
 * planted by a test is what the next load reads.
 */
#include "export/ExportTargetAuthorizations.h"

#include "foundation/Defaults.h"
#include "foundation/JsonWriter.h"

#include "support/LogLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

using Record = ExportTargetAuthorizations::Record;

// Gives the 36-character form, the spelling authorize accepts; the braced form is among the
// identifiers it refuses.
QString newID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure here ends
// touch alone: it is recorded, but SetUp carries on with its next step.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class Authorizations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("library")));
        ASSERT_TRUE(QDir().mkpath(path("desk")));
        touch(path("library/shot.png"));
        touch(path("desk/out.png"));
        touch(path("desk/other.png"));
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Puts bytes under the store's own key without going through save, so a test can plant values
    // that save would not produce.
    void store(const QByteArray& data) { m_defaults.set(ExportTargetAuthorizations::kDefaultsKey, data); }
    std::optional<DefaultsValue> stored() const { return m_defaults.object(ExportTargetAuthorizations::kDefaultsKey); }

    // A stored map of `count` records, all pointing at the same files.
    static ExportTargetAuthorizations::Map bigMap(std::size_t count, QSet<QString>* ids = nullptr) {
        ExportTargetAuthorizations::Map map;
        // Counts the records held and not the rounds made, so a repeated identifier, which emplace
        // ignores, could not leave the map short.
        while (map.size() < count) {
            const QString id = newID();
            // These paths need not exist: load returns records as stored, and the disk matters
            // when an approval is checked.
            map.emplace(id, Record{"/l/a.png", "/d/a.png", "/d/a.png"});
            if (ids)
                ids->insert(id);
        }
        return map;
    }

    // The order of these three members matters. The path of m_defaults comes from m_dir and m_auth
    // is built on m_defaults, so they must be constructed in this order; destruction runs in
    // reverse and removes the directory last.
    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath("defaults.json")};
    ExportTargetAuthorizations m_auth{m_defaults};
};

TEST_F(Authorizations, ApprovalHoldsWhileThePathResolvesToTheSameFile) {
    const QString id = newID();
    const QString source = path("library/shot.png");
    const QString target = path("desk/out.png");
    EXPECT_FALSE(m_auth.isAuthorized(id, source, target));

    // The last argument holds the identifiers still in the library. It matters when the map is
    // full, so an empty set does not stop this approval.
    m_auth.authorize(id, path("library/./shot.png"), path("desk//out.png"), {});
    const auto loaded = m_auth.load();
    EXPECT_TRUE(loaded.complete);
    ASSERT_EQ(loaded.records.size(), 1u);
    EXPECT_EQ(loaded.records.at(id), (Record{source, target, target})); // standardised
    EXPECT_TRUE(m_auth.isAuthorized(id, source, target));
    EXPECT_FALSE(m_auth.isAuthorized(id, source, path("desk/other.png")));
    // The source has to match as well: the identifier and target are the approved ones, and the
    // differing source path is enough to refuse.
    EXPECT_FALSE(m_auth.isAuthorized(id, path("library/else.png"), target));
    EXPECT_FALSE(m_auth.isAuthorized(newID(), source, target));

    // The user puts a link to another file where the approved file was.
    ASSERT_TRUE(QFile::remove(target));
    // The target path keeps its recorded text, so the refusal has to come from resolving it again:
    // it now leads to desk/other.png, while the record holds desk/out.png as the physical file.
    ASSERT_TRUE(QFile::link(path("desk/other.png"), target));
    EXPECT_FALSE(m_auth.isAuthorized(id, source, target));
    // A link that now leads nowhere is not the approved file either.
    ASSERT_TRUE(QFile::remove(path("desk/other.png")));
    EXPECT_FALSE(m_auth.isAuthorized(id, source, target));
}

TEST_F(Authorizations, LinkedTargetRecordsItsPhysicalFileAndASecondSaveReplacesTheFirst) {
    const QString id = newID().toLower();
    const QString link = path("desk/link.png");
    ASSERT_TRUE(QFile::link(path("desk/other.png"), link));
    m_auth.authorize(id, path("library/shot.png"), link, {});
    // The record keeps both sides of the link: its target stays desk/link.png as given, and
    // physicalTarget is the file it leads to.
    EXPECT_EQ(m_auth.load().records.at(id).physicalTarget, path("desk/other.png"));
    EXPECT_TRUE(m_auth.isAuthorized(id, path("library/shot.png"), link));

    // Records are keyed by identifier, so a second approval under the same one overwrites the
    // first. The link loses its approval although it still leads to the same file.
    m_auth.authorize(id, path("library/shot.png"), path("desk/out.png"), {});
    EXPECT_EQ(m_auth.load().records.size(), 1u);
    EXPECT_FALSE(m_auth.isAuthorized(id, path("library/shot.png"), link));
    EXPECT_TRUE(m_auth.isAuthorized(id, path("library/shot.png"), path("desk/out.png")));
}

TEST_F(Authorizations, OnlyUuidIdentifiersAreRecordedAndUnderTheirExactText) {
    // Two different UUIDs, one in each case, so finding both shows that either spelling is
    // accepted. Asking for the upper-case one in lower case then shows that lookup does not fold
    // case.
    const QString upper = newID().toUpper();
    const QString lower = newID().toLower();
    for (const QString& bad : {QString("not-a-uuid"), QString(), "{" + newID() + "}", newID() + " ", newID().left(35)})
        m_auth.authorize(bad, path("library/shot.png"), path("desk/out.png"), {});
    // Refused identifiers leave the key absent altogether; not even an empty object is written.
    EXPECT_FALSE(stored().has_value());

    m_auth.authorize(upper, path("library/shot.png"), path("desk/out.png"), {});
    m_auth.authorize(lower, path("library/shot.png"), path("desk/out.png"), {});
    const auto records = m_auth.load().records;
    EXPECT_TRUE(records.contains(upper));
    EXPECT_TRUE(records.contains(lower));
    EXPECT_FALSE(m_auth.isAuthorized(upper.toLower(), path("library/shot.png"), path("desk/out.png")));
}

TEST_F(Authorizations, StoredFormIsCompactJsonDataRoundTrippedBySave) {
    // The key "A" is no UUID, yet it is stored: the check of identifiers belongs to authorize, and
    // save takes the map as it is.
    const ExportTargetAuthorizations::Map map{{"A", Record{"/l/a b.png", "/d/é.png", "/p/é.png"}}};
    m_auth.save(map);
    const auto value = stored();
    ASSERT_TRUE(value.has_value());
    const QByteArray* data = std::get_if<QByteArray>(&*value);
    ASSERT_NE(data, nullptr);
    // Pins the exact bytes: keys in alphabetical order, no spaces between tokens, slashes written
    // as \/ and é left as UTF-8. A writer that differs in one of these fails here even if its JSON
    // means the same.
    EXPECT_EQ(*data, QByteArray(R"({"A":{"physicalTarget":"\/p\/é.png","source":"\/l\/a b.png","target":"\/d\/é.png"}})"));
    EXPECT_EQ(m_auth.load().records, map);
}

TEST_F(Authorizations, UnreadableValuesReadAsEmptyAndIncomplete) {
    const nlohmann::json record = {{"source", "/a"}, {"target", "/b"}, {"physicalTarget", "/b"}};
    // A braced pair whose first element is a string becomes an object member, so this is an object
    // with the single key "E".
    const QByteArray one = QByteArray::fromStdString(nlohmann::json{{"E", record}}.dump());
    // Pads with trailing spaces, which JSON allows, so the size changes while the content stays
    // one valid record. That puts 4194304 and 4194305 bytes on either side of the 4 MiB limit.
    auto padded = [&](qsizetype size) { return one + QByteArray(size - one.size(), ' '); };

    struct Case {
        const char* name;
        std::optional<DefaultsValue> value;
        std::size_t records;
        // False when something is stored but could not be read in full. An absent value and an
        // empty object both give no records, yet count as complete.
        bool complete;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, 0, true},
        {"exactly 4 MiB", padded(4194304), 1, true},
        {"one byte over 4 MiB", padded(4194305), 0, false},
        {"a string, not data", QString::fromUtf8(one), 0, false},
        {"a number", qint64(5), 0, false},
        {"an array", QByteArray("[1,2]"), 0, false},
        {"not JSON", QByteArray("{\"E\":"), 0, false},
        {"empty data", QByteArray(), 0, false},
        {"an empty object", QByteArray("{}"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            m_defaults.set(ExportTargetAuthorizations::kDefaultsKey, *c.value);
        else
            m_defaults.remove(ExportTargetAuthorizations::kDefaultsKey);
        const auto loaded = m_auth.load();
        EXPECT_EQ(loaded.records.size(), c.records);
        EXPECT_EQ(loaded.complete, c.complete);
    }
}

TEST_F(Authorizations, RecordCountLimitIsReadInclusively) {
    // A record takes about 115 bytes in the stored form, so ten thousand come to roughly 1.2 MB,
    // well below 4 MiB. The count alone decides the outcome here.
    m_auth.save(bigMap(10000));
    EXPECT_EQ(m_auth.load().records.size(), 10000u);
    // save writes the map of 10001 all the same, and load is what rejects it: had save refused,
    // the 10000 records stored before would come back.
    m_auth.save(bigMap(10001));
    const auto loaded = m_auth.load();
    EXPECT_TRUE(loaded.records.empty());
    EXPECT_FALSE(loaded.complete);
}

TEST_F(Authorizations, OneDamagedRecordIsDroppedAloneWithAWarning) {
    store(R"({"good":{"source":"/a","target":"/b","physicalTarget":"/b"},)"
          R"("missing":{"source":"/a","target":"/b"},)"
          R"("wrongtype":{"source":"/a","target":7,"physicalTarget":"/b"},)"
          R"("notobject":"x",)"
          R"("extra":{"source":"/a","target":"/b","physicalTarget":"/c","more":1}})");
    const auto loaded = m_auth.load();
    // Dropping records makes the result incomplete even though the two sound ones are returned. An
    // unknown extra member does not make a record unsound.
    EXPECT_FALSE(loaded.complete);
    EXPECT_EQ(loaded.records.size(), 2u);
    EXPECT_EQ(loaded.records.at("good"), (Record{"/a", "/b", "/b"}));
    EXPECT_EQ(loaded.records.at("extra"), (Record{"/a", "/b", "/c"}));
    const QStringList lines = test::loggedLines();
    for (const char* key : {"missing", "wrongtype", "notobject"})
        EXPECT_TRUE(lines.contains(QStringLiteral("[History] Dropped an unreadable export authorization record: ")
                                   + key))
            << key;
}

TEST_F(Authorizations, OversizedEncodingIsNotStoredAndTheOldValueStays) {
    m_auth.save({{"A", Record{"/a", "/b", "/b"}}});
    const auto before = stored();
    // One path of 5 MiB pushes the encoding past the 4 MiB limit with a single record, so the
    // count limit plays no part.
    const QString longPath = "/" + QString(5 * 1024 * 1024, QChar('x'));
    m_auth.save({{"A", Record{longPath, "/b", "/b"}}});
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(test::loggedLines().contains("[History] Export authorization limit exceeded; no authorization added"));
}

TEST_F(Authorizations, FullMapMakesRoomOnlyFromEntriesThatLeftTheLibrary) {
    QSet<QString> present;
    const auto full = bigMap(10000, &present);
    const QString source = path("library/shot.png");
    const QString target = path("desk/out.png");

    // Re-approving a stored entry keeps every record.
    m_auth.save(full);
    const QString storedID = full.begin()->first;
    // The identifier is already a key, so the map stays at 10000 and no room has to be made.
    m_auth.authorize(storedID, source, target, present);
    auto records = m_auth.load().records;
    EXPECT_EQ(records.size(), 10000u);
    EXPECT_EQ(records.at(storedID).target, target);

    // With every entry still in the library the new approval is refused, nothing changes.
    m_auth.save(full);
    const auto before = stored();
    const QString fresh = newID();
    m_auth.authorize(fresh, source, target, present);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(test::loggedLines().contains("[History] Export authorization limit exceeded; no authorization added"));

    // Entries that left the library give up their records to the new one.
    QSet<QString> fewer = present;
    QStringList gone;
    // Takes the first three identifiers in the map's order and strikes them from the set of those
    // present; their records are still stored at this point.
    for (auto it = full.begin(); gone.size() < 3; ++it) {
        gone << it->first;
        fewer.remove(it->first);
    }
    m_auth.authorize(fresh, source, target, fewer);
    records = m_auth.load().records;
    // 10000 - 3 + 1 = 9998: all three departed records go, although one free place would have been
    // enough. The new identifier is missing from the set too, and is recorded nonetheless.
    EXPECT_EQ(records.size(), 9998u);
    EXPECT_TRUE(records.contains(fresh));
    for (const QString& id : gone)
        EXPECT_FALSE(records.contains(id));
}

} // namespace
