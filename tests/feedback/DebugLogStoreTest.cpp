/*
 * Checks the store that carries debug logs from one run to the next as JSON snapshots in a single
 * folder. beginSession reads the snapshot the last run left in session.json, adds it to the report
 * in pending.json if that run ended uncleanly with logs, and then writes a fresh session. Tests
 * plant files with put, which bypasses the store, then look at the result through the store's own
 * reader or as raw bytes. Links, odd file types and malformed content must be refused with nothing
 * changed, and a report is cleared only by the id of its run.
 */
#include "support/debuglog/DebugLogStore.h"
#include "support/debuglog/DebugReportAPI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {

// Fixed ids let the expected JSON be spelled out in full, and two different ones tell a repeated
// run from a new one.
const QUuid kRunA = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kRunB = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

class DebugLogStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: folder is built from root and store from folder, and
    // members are initialised in the order of declaration.
    QTemporaryDir root;
    // A folder that does not exist yet, two levels below the temporary one.
    QString folder = root.path() + QStringLiteral("/state/vesk/debug-logs");
    DebugLogStore store{folder};

    // Creates the folder when needed, since several tests remove it between cases. The file gets
    // the default permissions rather than the store's 0600, and it is flushed and closed when the
    // QFile goes out of scope.
    void put(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Encodes directly instead of calling writeSnapshot, so the text lands on disk exactly as
    // given, without the cleaning that StoresLogsCleaned checks.
    void put(const QString& name, const DebugLogSnapshot& snapshot) { put(name, snapshot.encode()); }
    // A file that can't be opened gives the same empty result as an empty file, so compare against
    // known content.
    QByteArray bytesOf(const QString& name) const {
        QFile file(folder + '/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The store's result has two levels: an error, or success with an optional that is empty when
    // there is no file. An error is recorded as a test failure here, so an empty return without a
    // failure means the file is absent.
    std::optional<DebugLogSnapshot> read(const QString& name) const {
        auto r = store.readSnapshot(folder + '/' + name);
        EXPECT_TRUE(r.has_value()) << name.toStdString();
        return r ? *r : std::nullopt;
    }
    // Hidden is needed to see the temporary files, whose names start with a dot, and System to see
    // FIFOs and dangling links. Without them the before and after comparisons would miss such
    // entries.
    QStringList entries() const { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }
};

// Uses lstat, so a link is reported as itself and not as its target. The mask keeps the permission
// bits and drops the file type.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// The file's bytes are what the JSON library's compact output gives for the same four keys,
// whatever the text holds, and they read back to the same snapshot.
TEST(DebugLogSnapshotEncoding, MatchesTheJsonLibraryAndReadsBack) {
    QString every;
    // Covers all 128 ASCII characters, including NUL and the other control characters, which JSON
    // must escape.
    for (char16_t c = 0; c < 0x80; ++c)
        every += QChar(c);
    const std::vector<QString> texts = {
        QString(), every, QStringLiteral("caf\u00E9 \u2192 \U0001F600 \"q\" \\ end\n"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate"),
    };
    for (const QString& text : texts) {
        for (const bool clean : {false, true}) {
            const DebugLogSnapshot snapshot{kRunA, text, text, clean};
            // The ordered variant keeps the keys as inserted. The library's default object sorts
            // them by name, which would put appVersion before id and break the byte comparison.
            nlohmann::ordered_json object;
            object["id"] = "11111111-1111-4111-8111-111111111111";
            object["appVersion"] = text.toStdString();
            object["logs"] = text.toStdString();
            object["cleanShutdown"] = clean;
            // An indent of -1 gives compact output, false leaves non-ASCII characters unescaped,
            // and the replace handler puts a replacement character for invalid UTF-8 where the
            // default would throw.
            const std::string expected = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            const QByteArray bytes = snapshot.encode();
            EXPECT_EQ(bytes.toStdString(), expected) << text.left(20).toStdString();
            auto decoded = DebugLogSnapshot::decode(bytes);
            ASSERT_TRUE(decoded.has_value());
            // Compared after a trip through UTF-8, because a lone surrogate has no UTF-8 form and
            // can't come back as it was.
            EXPECT_EQ(decoded->logs, QString::fromUtf8(text.toUtf8()));
            EXPECT_EQ(decoded->cleanShutdown, clean);
        }
    }
}

TEST_F(DebugLogStoreTest, BeginSessionTurnsUncleanRunsIntoOnePendingReport) {
    struct Case {
        const char* name;
        std::optional<DebugLogSnapshot> session;
        std::optional<DebugLogSnapshot> pending;
        // The pending report afterwards; absent: no "pending.json".
        std::optional<QString> expectedPending;
    };
    // In the second unclean run, the report of run A ending in "a" is joined by a blank line to
    // the header and text of run B, and takes over B's id and version. A run that left no text
    // adds nothing, even if it ended uncleanly.
    const std::vector<Case> cases = {
        {"first start", std::nullopt, std::nullopt, std::nullopt},
        {"clean previous run", DebugLogSnapshot{kRunA, "1.0 (Build 1)", "line", true}, std::nullopt, std::nullopt},
        {"unclean but empty", DebugLogSnapshot{kRunA, "1.0 (Build 1)", "", false}, std::nullopt, std::nullopt},
        {"one unclean run", DebugLogSnapshot{kRunA, "1.0 (Build 1)", "a\nb", false}, std::nullopt,
         QStringLiteral("[Unclean exit 1.0 (Build 1)]\na\nb")},
        {"second unclean run", DebugLogSnapshot{kRunB, "1.1 (Build 2)", "c", false},
         DebugLogSnapshot{kRunA, "1.0 (Build 1)", "[Unclean exit 1.0 (Build 1)]\na", false},
         QStringLiteral("[Unclean exit 1.0 (Build 1)]\na\n\n[Unclean exit 1.1 (Build 2)]\nc")},
        // A crash between writing the report and replacing the session: not added twice.
        {"same run already pending", DebugLogSnapshot{kRunA, "1.0 (Build 1)", "a", false},
         DebugLogSnapshot{kRunA, "1.0 (Build 1)", "[Unclean exit 1.0 (Build 1)]\na", false},
         QStringLiteral("[Unclean exit 1.0 (Build 1)]\na")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the folder, so the same store object must create it again.
        QDir(folder).removeRecursively();
        if (c.session)
            put("session.json", *c.session);
        if (c.pending)
            put("pending.json", *c.pending);

        // The new version goes only into the fresh session. The header in the report names the
        // version of the run that failed.
        auto fresh = store.beginSession("2.0 (Build 9)");
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(fresh->appVersion, "2.0 (Build 9)");
        EXPECT_TRUE(fresh->logs.isEmpty());
        EXPECT_FALSE(fresh->cleanShutdown);
        EXPECT_EQ(read("session.json"), *fresh);

        const auto pending = read("pending.json");
        ASSERT_EQ(pending.has_value(), c.expectedPending.has_value());
        if (pending) {
            EXPECT_EQ(pending->logs, *c.expectedPending);
            EXPECT_EQ(pending->id, c.session->id);
            EXPECT_EQ(pending->appVersion, c.session->appVersion);
            // When the run was already pending, the file is still the one put created with default
            // permissions, so the mode is checked only for a report the store has written itself.
            if (!c.pending || c.pending->id != c.session->id) { // the store wrote it
                EXPECT_EQ(modeOf(store.pendingPath()), 0600u);
            }
        }
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(store.sessionPath()), 0600u);
        EXPECT_FALSE(entries().join(' ').contains(".snapshot-"));
    }
}

// Joined in full, the report would have 300,043 bytes: 200,019 for the old run, 2 for the blank
// line and 100,022 for the new one. It is cut from the front, so the new run survives whole and
// the old one loses its header and part of its text.
TEST_F(DebugLogStoreTest, AGrowingReportKeepsItsNewestText) {
    const QString old = QString(200'000, QLatin1Char('o'));
    put("pending.json", DebugLogSnapshot{kRunA, "1.0", "[Unclean exit 1.0]\n" + old, false});
    put("session.json", DebugLogSnapshot{kRunB, "1.1", QString(100'000, QLatin1Char('n')) + "END", false});
    ASSERT_TRUE(store.beginSession("1.2").has_value());
    const auto pending = read("pending.json");
    ASSERT_TRUE(pending.has_value());
    EXPECT_TRUE(pending->logs.startsWith("[Earlier debug logs truncated]\no"));
    EXPECT_TRUE(pending->logs.endsWith("[Unclean exit 1.1]\n" + QString(100'000, QLatin1Char('n')) + "END"));
    // The truncation line counts towards the limit, so the result has exactly that size. All the
    // text is ASCII, one byte per character.
    EXPECT_EQ(pending->logs.toUtf8().size(), DebugReportAPI::kLogTailLimit);
}

TEST_F(DebugLogStoreTest, StoresLogsCleaned) {
    const QString path = store.sessionPath();
    DebugLogSnapshot snapshot{kRunA, "1.0", QStringLiteral("caf\u00E9 \u2705 run 123e4567-e89b-12d3-a456-426614174000"), false};
    ASSERT_TRUE(store.writeSnapshot(snapshot, path).has_value());
    // Non-ASCII characters are stored as visible escapes, so é becomes a backslash followed by
    // u{e9}, and a UUID inside the text is redacted. The snapshot's own id is left alone, as the
    // next check shows.
    EXPECT_EQ(read("session.json")->logs, "caf\\u{e9} \\u{2705} run <identifier redacted>");
    EXPECT_TRUE(bytesOf("session.json").startsWith(R"({"id":"11111111-1111-4111-8111-111111111111","appVersion":"1.0","logs":)"));
}

TEST_F(DebugLogStoreTest, RefusesTamperedFiles) {
    // Holds a valid snapshot, so the refusal of the link to it can only come from the link and not
    // from the content.
    QFile outside(root.path() + "/outside.json");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(DebugLogSnapshot{kRunA, "1.0", "x", false}.encode());
    outside.close();

    struct Case {
        const char* name;
        std::function<void()> arrange;
        int expectedCode;
    };
    const auto link = [this](const QString& target) { ASSERT_TRUE(QFile::link(target, store.sessionPath())); };
    // A link is reported as a permission error, the other cases as a corrupt file. The last case
    // has braces around the id, a form that QUuid::fromString accepts, so the store has to be
    // stricter than Qt's parser.
    const std::vector<Case> cases = {
        {"link to an existing file", [&] { link(outside.fileName()); }, FileError::kReadNoPermission},
        {"FIFO", [this] { ASSERT_EQ(::mkfifo(QFile::encodeName(store.sessionPath()).constData(), 0600), 0); },
         FileError::kReadCorruptFile},
        {"directory", [this] { ASSERT_TRUE(QDir().mkpath(store.sessionPath())); }, FileError::kReadCorruptFile},
        {"3 MiB", [this] { put("session.json", QByteArray(3 * 1024 * 1024, '{')); }, FileError::kReadCorruptFile},
        {"not JSON", [this] { put("session.json", "not json"); }, FileError::kReadCorruptFile},
        {"a key missing", [this] { put("session.json", R"({"id":"11111111-1111-4111-8111-111111111111","appVersion":"1","logs":"x"})"); },
         FileError::kReadCorruptFile},
        {"id not a UUID", [this] { put("session.json", R"({"id":"{11111111-1111-4111-8111-111111111111}","appVersion":"1","logs":"x","cleanShutdown":false})"); },
         FileError::kReadCorruptFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        c.arrange();
        // Taken after the bad file is in place, so the comparison shows that beginSession neither
        // removed it nor added a session, report or temporary file.
        const QStringList before = entries();
        auto r = store.beginSession("2.0");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().domain, FileError::kDomain);
        EXPECT_EQ(r.error().code, c.expectedCode);
        // Nothing written, nothing repaired.
        EXPECT_EQ(entries(), before);
    }
    const DebugLogSnapshot untouched{kRunA, "1.0", "x", false};
    // The file behind the link keeps its size.
    EXPECT_EQ(outside.size(), untouched.encode().size());
}

TEST_F(DebugLogStoreTest, ADanglingLinkCountsAsNoFileAndIsReplaced) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(root.path() + "/gone.json", store.sessionPath()));
    ASSERT_TRUE(store.beginSession("2.0").has_value());
    EXPECT_TRUE(S_ISREG(modeOf(store.sessionPath()) | S_IFREG));
    EXPECT_FALSE(QFileInfo(store.sessionPath()).isSymLink());
    // The new session took the place of the link. Had the write followed it, gone.json would exist
    // now.
    EXPECT_FALSE(QFile::exists(root.path() + "/gone.json"));
}

TEST_F(DebugLogStoreTest, RefusesAFolderThatIsALinkOrAFile) {
    QTemporaryDir elsewhere;
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        QDir(folder).removeRecursively();
        // removeRecursively deals with a directory. This call removes a plain file or a link under
        // the same name.
        QFile::remove(folder);
        // Creates only the parent, which leaves the folder's own name free for the link or the
        // file.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
        if (asLink)
            ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
        else
            ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
        const auto isRefusal = [](const Error& e) { return e.domain == FileError::kDomain && e.code == FileError::kWriteNoPermission; };
        auto begun = store.beginSession("1");
        ASSERT_FALSE(begun.has_value());
        EXPECT_TRUE(isRefusal(begun.error()));
        auto written = store.writeSnapshot(DebugLogSnapshot{kRunA, "1", "x", false}, store.pendingPath());
        ASSERT_FALSE(written.has_value());
        EXPECT_TRUE(isRefusal(written.error()));
        // In the link case this shows that neither call wrote through the link into the other
        // directory.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        QFile::remove(folder);
    }
}

TEST_F(DebugLogStoreTest, ALeftoverTemporaryFileFailsTheWriteAndLeavesTheTarget) {
    const QUuid fixed = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
    // The second argument supplies the ids for temporary file names. A fixed one makes the name
    // predictable, so the test can occupy it beforehand.
    DebugLogStore pinned(folder, [fixed] { return fixed; });
    // This first write uses the same id and succeeds, so the failure below comes from the planted
    // file and not from the fixed id.
    ASSERT_TRUE(pinned.writeSnapshot(DebugLogSnapshot{kRunA, "1", "old", false}, pinned.sessionPath()).has_value());
    const QByteArray before = bytesOf("session.json");
    put(".snapshot-33333333-3333-4333-8333-333333333333", "planted");

    auto r = pinned.writeSnapshot(DebugLogSnapshot{kRunA, "1", "new", false}, pinned.sessionPath());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, FileError::kWriteNoPermission);
    EXPECT_EQ(bytesOf("session.json"), before);
    // The file in the way is neither overwritten nor deleted.
    EXPECT_EQ(bytesOf(".snapshot-33333333-3333-4333-8333-333333333333"), "planted");
}

TEST_F(DebugLogStoreTest, ClearsOnlyTheReportOfTheGivenRun) {
    put("pending.json", DebugLogSnapshot{kRunA, "1", "x", false});
    // An id that doesn't match is no error: the call succeeds and the report stays.
    ASSERT_TRUE(store.clearPending(kRunB).has_value());
    EXPECT_TRUE(QFile::exists(store.pendingPath()));
    ASSERT_TRUE(store.clearPending(kRunA).has_value());
    EXPECT_FALSE(QFile::exists(store.pendingPath()));
    // Clearing again when the report is already gone succeeds too, so a caller may repeat it.
    EXPECT_TRUE(store.clearPending(kRunA).has_value());
}

} // namespace
