/*
 * Runs HistoryStore against real folders and index files, to pin down which entries a load keeps,
 * what it repairs and when it writes. Most tests first put files and an index.json in the
 * fixture's folder, then build the store, since loading happens as the store is constructed. They
 * then compare the entries, the log lines and the bytes of the index on disk. Two parameterised
 * suites cover the rules for single elements and the ways a whole index can be damaged. The later
 * tests drive a loaded store through updates, removals and a change of folder, counting its
 * entriesChanged signals.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "library/HistoryStore.h"
#include "support/LogLines.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

// Callers look this up with QStringList::contains, which compares whole lines, so a wrong count
// fails as surely as a missing line.
QString rejectedLine(int count) {
    return QStringLiteral("[History] Rejected invalid, duplicate, or out-of-scope index entries: %1 entries").arg(count);
}

// Ids come in the order of the store, so comparing this list checks the sorting as well as which
// entries were kept.
QStringList ids(const HistoryStore& store) {
    QStringList result;
    for (const HistoryEntry& entry : store.entries())
        result << entry.id;
    return result;
}

json element(int id, const QString& filename) { return indexElement(testId(id), filename); }

// Sets both fields a recording differs in, but leaves the file name to the caller, so a test can
// pair a video with the wrong extension.
json video(int id, const QString& filename) {
    json e = element(id, filename);
    e["mediaType"] = "video";
    e["mode"] = "record";
    return e;
}

// Takes the element by value and returns the changed copy, so calls can be nested and the element
// passed in stays as it was.
json with(json e, const char* key, json value) {
    e[key] = std::move(value);
    return e;
}

// Leaves the key out altogether, which the store may treat differently from a key holding null: a
// missing "tags" is refused below, while a null "saveTargetPath" is accepted.
json without(json e, const char* key) {
    e.erase(key);
    return e;
}

// One row of the acceptance table: an index to load, the ids that must survive in order, and how
// many elements the log must report as dropped.
struct AcceptCase {
    const char* name;
    // A function rather than a ready value, because some rows need the library folder's path,
    // which is known only once the fixture of that test exists.
    std::function<json(const QString& folder)> elements;
    QStringList kept;
    int dropped;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

QStringList keep(std::initializer_list<int> numbers) {
    QStringList result;
    for (int n : numbers)
        result << testId(n);
    return result;
}

class Acceptance : public test::LibraryFixture, public ::testing::WithParamInterface<AcceptCase> {};

// Loads the row's index and checks three things: the kept ids, the count in the log and that the
// file was not rewritten.
TEST_P(Acceptance, KeepsTheEntriesTheRulesAllow) {
    const json elements = GetParam().elements(folder());
    // Every file an element names exists, so that only the index rules decide.
    for (const json& e : elements) {
        // An element may be a bare number or lack a usable name. contains() is false for anything
        // but an object, so such elements are passed over here and still reach the index.
        if (!e.contains("filename") || !e["filename"].is_string())
            continue;
        const QString name = QString::fromStdString(e["filename"].get<std::string>());
        const QString file = name.startsWith(QLatin1Char('/')) ? name : path(name);
        // Names that cannot become a file are left out: the empty one, "..", which is a folder,
        // and names such as "sub/a.png" whose parent folder does not exist. The store still has to
        // judge them by the index.
        if (name.isEmpty() || QFileInfo(file).isDir() || !QFileInfo(file).dir().exists())
            continue;
        writeFile(file, "x");
    }
    writeIndex(elements);
    const QByteArray before = readFile(indexPath());
    auto store = makeStore();
    EXPECT_EQ(ids(*store), GetParam().kept);
    const QStringList lines = test::loggedLines();
    // With nothing dropped, the log is left unchecked; the comparison of ids already covers those
    // rows.
    if (GetParam().dropped > 0) {
        EXPECT_TRUE(lines.contains(rejectedLine(GetParam().dropped))) << lines.join('\n').toStdString();
    }
    // Dropping entries alone rewrites nothing: they leave the file with the next write.
    EXPECT_EQ(readFile(indexPath()), before);
}

INSTANTIATE_TEST_SUITE_P(, Acceptance, ::testing::Values(
    AcceptCase{"missingMediaTypeIsAnImage", [](const QString&) { return json{without(element(1, "a.png"), "mediaType")}; }, keep({1}), 0},
    AcceptCase{"sameIdInTwoLetterCasesKeepsTheFirst", [](const QString&) {
        // Turning zeros into letters gives the id letters that can differ in case. Both spellings
        // name the same id, so the second is a duplicate, and the first keeps its lower-case
        // spelling unchanged.
        return json{with(element(1, "a.png"), "id", testId(10).toLower().replace('0', 'a').toStdString()),
                    with(element(2, "b.png"), "id", testId(10).replace('0', 'A').toStdString())}; },
        QStringList{testId(10).toLower().replace('0', 'a')}, 1},
    AcceptCase{"invalidThenValidWithTheSameId", [](const QString&) {
        // An element refused for its width must not reserve its id: the valid element after it,
        // with the same id, is kept and one drop is counted.
        return json{with(element(1, "a.png"), "widthPx", -1), element(1, "b.png")}; }, keep({1}), 1},
    AcceptCase{"widthLimits", [](const QString&) {
        // The limit is inclusive: 262144 passes and 262145 does not. A negative height is refused
        // as well, which makes two drops.
        return json{with(element(1, "a.png"), "widthPx", 262144), with(element(2, "b.png"), "widthPx", 262145),
                    with(element(3, "c.png"), "heightPx", -1)}; }, keep({1}), 2},
    AcceptCase{"durations", [](const QString&) {
        // Zero is a valid duration, while -0.5 and 1e19 are refused, so a duration must be both
        // non-negative and within an upper bound.
        return json{with(video(1, "a.mp4"), "durationSec", 0), video(2, "b.mp4"), element(3, "c.png"),
                    with(video(4, "d.mp4"), "durationSec", -0.5), with(video(5, "e.mp4"), "durationSec", 1e19)}; }, keep({1, 2, 3}), 2},
    AcceptCase{"extensions", [](const QString&) {
        // The extension has to fit the media type, in either letter case: "A.MP4" and "d.PNG"
        // stay, while a .jpg image, a .png video and a name without extension go.
        return json{video(1, "A.MP4"), element(2, "b.jpg"), video(3, "c.png"), element(4, "d.PNG"), element(5, "e")}; },
        keep({1, 4}), 3},
    AcceptCase{"namesAndPaths", [](const QString& folder) {
        // What counts is where a path ends up. The absolute path in the folder and the one that
        // leaves and re-enters it through ".." are kept; a subfolder, another folder, ".." itself
        // and an empty name are dropped.
        return json{element(1, "sub/a.png"), element(2, folder + "/b.png"), element(3, "/tmp/elsewhere/c.png"),
                    element(4, ".."), element(5, folder + "/../library/e.png"), element(6, "")}; },
        keep({2, 5}), 4},
    AcceptCase{"badIdsAndTypes", [](const QString&) {
        // Media types are matched with their letter case, so "Image" is refused just as "gif" is.
        return json{with(element(1, "a.png"), "id", "not-a-uuid"), with(element(2, "b.png"), "mediaType", "gif"),
                    with(element(3, "c.png"), "mediaType", "Image"), element(4, "d.png")}; }, keep({4}), 3},
    // Elements that cannot be decoded are dropped alone instead of emptying the library.
    AcceptCase{"undecodableElementsDropOnlyThemselves", [](const QString&) {
        // Seven drops: no tags, a width given as text, fractional seconds in the date, a bare
        // number, a numeric tag, a numeric flag and a null id. A null saveTargetPath reads as no
        // target, so the eighth entry stays beside the fourth.
        return json{without(element(1, "a.png"), "tags"), with(element(2, "b.png"), "widthPx", "4"),
                    with(element(3, "c.png"), "createdAt", "2024-05-01T09:30:00.250Z"), element(4, "d.png"), json(7),
                    with(element(5, "e.png"), "tags", json{1}), with(element(6, "f.png"), "hasVeskSidecar", 1),
                    with(element(7, "g.png"), "id", nullptr), with(element(8, "h.png"), "saveTargetPath", nullptr)}; },
        keep({4, 8}), 7}),
    [](const auto& info) { return std::string(info.param.name); });

class HistoryStoreTest : public test::LibraryFixture {};

TEST_F(HistoryStoreTest, FieldsThatMayBeMissingTakeTheirDefaults) {
    writePng(QStringLiteral("a.png"));
    writeIndex(json{without(without(element(1, "a.png"), "mediaType"), "hasVeskSidecar")});
    auto store = makeStore();
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].mediaType, QStringLiteral("image"));
    EXPECT_FALSE(store->entries()[0].hasVeskSidecar);
    EXPECT_FALSE(store->entries()[0].durationSec);
}

// out.png sits in the folder but leads outside, so it is dropped. in.png leads to a.png and is
// kept along with it: two entries may reach the same file as long as their ids differ.
TEST_F(HistoryStoreTest, LinksCountWhereTheyLead) {
    const QString outside = m_root.path() + QStringLiteral("/outside.png");
    writeFile(outside, "o");
    writePng(QStringLiteral("a.png"));
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("out.png"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a.png")), path(QStringLiteral("in.png"))));
    writeIndex(json{element(1, "out.png"), element(2, "in.png"), element(3, "a.png")});
    auto store = makeStore();
    EXPECT_EQ(ids(*store), keep({2, 3}));
}

// With no index there is nothing to scan for, so the scan counts as completed straight from the
// constructor, and loading creates no file.
TEST_F(HistoryStoreTest, NoIndexIsANewLibraryReadyForTheLimitAtOnce) {
    HistoryStore store(Cfg::shared());
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.orphanScanCompleted());
    EXPECT_FALSE(QFileInfo::exists(indexPath()));
}

TEST_F(HistoryStoreTest, OneDamagedElementAmongGoodOnesDropsOnlyItself) {
    json elements = json::array();
    for (int i = 1; i <= 5; ++i) {
        writePng(QStringLiteral("s%1.png").arg(i));
        elements.push_back(element(i, QStringLiteral("s%1.png").arg(i)));
    }
    // Placed between the second and third good elements, so that both the ones before it and the
    // ones after it are shown to survive.
    elements.insert(elements.begin() + 2, without(element(9, "s9.png"), "tags"));
    writeIndex(elements);
    auto store = makeStore();
    EXPECT_EQ(ids(*store), keep({1, 2, 3, 4, 5}));
    EXPECT_TRUE(test::loggedLines().contains(rejectedLine(1)));

    // The next change writes the whole list that was kept.
    writePng(QStringLiteral("new.png"));
    // Five kept entries and this capture make the six expected in the file; the damaged element is
    // gone from it.
    CaptureResult capture;
    capture.image = QImage(4, 3, QImage::Format_RGB32);
    capture.captureDate = QDateTime::currentDateTimeUtc();
    store->addCapture(capture, path(QStringLiteral("new.png")));
    EXPECT_EQ(readIndexJson().size(), 6u);
}

// One way to spoil the index. The function gets the path where the index belongs and leaves
// something there that is not a usable index.
struct DamageCase {
    const char* name;
    std::function<void(const QString& index)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedIndex : public test::LibraryFixture, public ::testing::WithParamInterface<DamageCase> {};

// Whatever stands in for the index must be moved aside under a dated name, and the entries must
// come from the files in the folder instead.
TEST_P(DamagedIndex, IsKeptAsideAndTheLibraryRebuiltFromTheFolder) {
    writePng(QStringLiteral("old.png"), QSize(8, 6));
    writePng(QStringLiteral("new.png"), QSize(5, 7));
    {
        // The old modification time is what the rebuild must turn into createdAt, and it puts this
        // picture last. The inner scope closes the file before the store is built.
        QFile old(path(QStringLiteral("old.png")));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC), QFileDevice::FileModificationTime));
    }
    // Not captures of their own: a project, an annotation picture of a movie, a hidden
    // file, a folder and a text file.
    writeFile(path(QStringLiteral("old.vesk")), "{}");
    writeFile(path(QStringLiteral("clip.mp4")), "not really a movie");
    writeFile(path(QStringLiteral("clip.webcam.mp4")), "w");
    writeFile(path(QStringLiteral("clip.annotation-6F9619FF-8B86-D011-B42D-00C04FC964FF.png")), "a");
    writeFile(path(QStringLiteral(".hidden.png")), "h");
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("folder.png"))));
    writeFile(path(QStringLiteral("notes.txt")), "t");
    GetParam().damage(indexPath());
    const QStringList before = folderNames();

    auto store = makeStore();

    // The thing moved aside may be a folder or a dangling link. AllEntries covers the folder, and
    // QDir::System is needed for Qt to list a broken link.
    QStringList aside = QDir(folder()).entryList({QStringLiteral("index.json.damaged-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1) << folderNames().join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^index\\.json\\.damaged-\\d{8}-\\d{6}$")).match(aside[0]).hasMatch());
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.startsWith(QStringLiteral("[History] The index could not be read")) && line.contains(aside[0]);
    }));

    const auto& entries = store->entries();
    ASSERT_EQ(entries.size(), 3u);
    QStringList names;
    for (const HistoryEntry& entry : entries)
        names << QFileInfo(entry.filename).fileName();
    // Just old.png has a fixed place. The other two files were written moments apart, so their
    // order is left open and the names are compared as a set.
    EXPECT_TRUE(names.endsWith(QStringLiteral("old.png"))) << names.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"old.png", "new.png", "clip.mp4"}));
    const HistoryEntry& old = entries.back();
    EXPECT_EQ(old.mode, QStringLiteral("area"));
    EXPECT_EQ(old.mediaType, QStringLiteral("image"));
    EXPECT_EQ(old.widthPx, 8);
    EXPECT_EQ(old.heightPx, 6);
    EXPECT_EQ(old.createdAt, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_TRUE(old.hasVeskSidecar);
    EXPECT_EQ(old.thumbnailName, old.id + QStringLiteral(".jpg"));
    for (const HistoryEntry& entry : entries) {
        // The movie cannot be decoded, yet it is listed rather than lost, with a duration of 0 in
        // place of an error.
        if (entry.isVideo()) {
            EXPECT_EQ(entry.mode, QStringLiteral("record"));
            EXPECT_EQ(entry.filename, path(QStringLiteral("clip.mp4")));
            EXPECT_EQ(entry.durationSec, 0.0) << "not a movie";
        }
    }
    // The rebuilt list is the new index; no thumbnails are made here.
    EXPECT_EQ(readIndexJson().size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".thumbnails"))));
}

INSTANTIATE_TEST_SUITE_P(, DamagedIndex, ::testing::Values(
    DamageCase{"garbage", [](const QString& index) { test::writeBytes(index, "\x89garbage{"); }},
    DamageCase{"objectNotArray", [](const QString& index) { test::writeBytes(index, "{\"a\":1}"); }},
    DamageCase{"folderNamedIndex", [](const QString& index) { QDir().mkdir(index); }},
    DamageCase{"linkThatLeadsNowhere", [](const QString& index) {
        // The target is never created, so an existence check that follows links would report no
        // index at all. The store must see the link itself and not take this for a new library.
        QFile::link(index + QStringLiteral(".gone"), index); }},
    DamageCase{"overTheSizeLimit", [](const QString& index) {
        test::writeBytes(index, "[");
        ::truncate(QFile::encodeName(index).constData(), 32 * 1024 * 1024 + 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder holds no pictures, so the rebuilt list is empty and the new index is exactly "[]".
TEST_F(HistoryStoreTest, GarbageIsKeptByteForByteBesideTheNewIndex) {
    writeFile(indexPath(), "\x89garbage{");
    auto store = makeStore();
    const QStringList aside = QDir(folder()).entryList({QStringLiteral("index.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(path(aside[0])), "\x89garbage{");
    EXPECT_EQ(readFile(indexPath()), "[]");
}

// Takes away read permission on the index, then loads it twice as an unprivileged user: first
// where the folder is locked, then where it can be changed. Root would pass these permission
// checks, hence the helper.
TEST_F(HistoryStoreTest, UnreadableIndexIsNeverWrittenOver) {
    writePng(QStringLiteral("a.png"));
    writeIndex(json{element(1, "a.png")});
    const QByteArray original = readFile(indexPath());
    ASSERT_EQ(::chmod(QFile::encodeName(indexPath()).constData(), 0), 0);
    // The other user needs to enter the root folder and read the picture; otherwise the rebuild
    // would fail for reasons that have nothing to do with the index.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("a.png"))).constData(), 0644), 0);

    // The child process must not inherit a pool thread in the middle of its work.
    HistoryStore::taskPool().waitForDone();

    // In a folder that cannot be changed it cannot be moved aside, so nothing is written.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        HistoryStore store(Cfg::shared());
        // An explicit request to write must also leave the unread index alone; the byte comparison
        // after the child ends checks this.
        store.persist();
        return store.entries().size() == 1; // rebuilt from the folder meanwhile
    }));
    EXPECT_EQ(readFile(indexPath()), original);
    EXPECT_EQ(folderNames(), (QStringList{"a.png", "index.json"}));

    // Where it can be moved, it is kept aside whole and a new index takes its place.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        HistoryStore store(Cfg::shared());
        return store.entries().size() == 1;
    }));
    const QStringList aside = QDir(folder()).entryList({QStringLiteral("index.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(path(aside[0])), original);
    EXPECT_EQ(readIndexJson().size(), 1u);
}

TEST_F(HistoryStoreTest, ReconcilesProjectFlagsAndSaveTargets) {
    const QString outside = m_root.path() + QStringLiteral("/Desktop/a-copy.png");
    // This file is never created: the target is taken over from the project without the copy
    // having to exist.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        writePng(QString::fromLatin1(name));
    writeFile(path(QStringLiteral("v.mp4")), "m");
    // a: its project names an outside copy; b: unreadable project keeps the recorded target;
    // c: a recorded target inside the library is cleared; d: no project, flag cleared;
    // v: a recording with its project.
    writeFile(path(QStringLiteral("a.vesk")), "{\"saveTargetPath\":\"" + outside.toUtf8() + "\"}");
    // The flag follows the presence of the project file, not its content, so unreadable bytes
    // still set it. Only the target cannot be learned from them.
    writeFile(path(QStringLiteral("b.vesk")), "\x01\x02");
    writeFile(path(QStringLiteral("v.vesk-video")), "{}");
    writeIndex(json{element(1, "a.png"), with(element(2, "b.png"), "saveTargetPath", "/elsewhere/b.jpg"),
                    with(element(3, "c.png"), "saveTargetPath", (folder() + "/sub/c.png").toStdString()),
                    with(element(4, "d.png"), "hasVeskSidecar", true), video(5, "v.mp4")});
    auto store = makeStore();
    const auto& e = store->entries();
    ASSERT_EQ(e.size(), 5u);
    // The positions rely on the load keeping the order of the index: e[0] is a.png and e[4] is
    // v.mp4.
    EXPECT_TRUE(e[0].hasVeskSidecar);
    EXPECT_EQ(e[0].saveTargetPath, outside);
    EXPECT_TRUE(e[1].hasVeskSidecar);
    EXPECT_EQ(e[1].saveTargetPath, QStringLiteral("/elsewhere/b.jpg"));
    EXPECT_FALSE(e[2].saveTargetPath);
    EXPECT_FALSE(e[3].hasVeskSidecar);
    EXPECT_TRUE(e[4].hasVeskSidecar);
    // The changes were written back.
    const json index = readIndexJson();
    EXPECT_EQ(index[0]["saveTargetPath"], outside.toStdString());
    EXPECT_FALSE(index[2].contains("saveTargetPath"));
}

TEST_F(HistoryStoreTest, WritesOnlyWhatChanges) {
    writePng(QStringLiteral("a.png"));
    // Compact text: any rewrite would show in the bytes.
    writeFile(indexPath(), QByteArray::fromStdString(json{element(1, "a.png")}.dump()));
    const QByteArray before = readFile(indexPath());
    auto store = makeStore();
    EXPECT_EQ(readFile(indexPath()), before) << "loading without a reconciliation change";

    int published = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++published; });
    // These values match what the entry already holds. The call still returns the entry, but it
    // neither writes nor signals; an unknown id, tried below, returns nothing.
    const auto same = store->updateEntry(testId(1), false, std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_EQ(readFile(indexPath()), before);
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(store->updateEntry(testId(7), true, std::nullopt));

    const auto updated = store->updateEntry(testId(1), true, QStringLiteral("/elsewhere/a.png"));
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->hasVeskSidecar);
    // The count was 0 before the change, so one update may signal several times. A listener must
    // not take each signal for a separate change.
    EXPECT_EQ(published, 3);
    EXPECT_EQ(readIndexJson()[0]["saveTargetPath"], "/elsewhere/a.png");

    // Clearing the target removes the key from the stored element instead of writing null.
    EXPECT_TRUE(store->setSaveTarget(testId(1), std::nullopt));
    EXPECT_FALSE(readIndexJson()[0].contains("saveTargetPath"));
}

TEST_F(HistoryStoreTest, RemovingAnUnknownIdStillWritesTheIndex) {
    writePng(QStringLiteral("a.png"));
    writeFile(indexPath(), QByteArray::fromStdString(json{element(1, "a.png")}.dump()));
    auto store = makeStore();
    int published = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++published; });
    store->removeEntry(testId(9));
    EXPECT_EQ(published, 1);
    // The compact text written above has no line break, so finding one proves that the store
    // rewrote the file although no entry matched.
    EXPECT_EQ(readFile(indexPath()).count('\n') > 0, true) << "written in the stored pretty form";
    store->removeEntry(testId(1));
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(readFile(indexPath()), "[]");
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a.png")))) << "no file is touched";
}

TEST_F(HistoryStoreTest, ReloadLoadsTheNewFolderUnderANewGeneration) {
    writePng(QStringLiteral("a.png"));
    writeIndex(json{element(1, "a.png")});
    auto store = makeStore();
    const QString other = m_root.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    // The setting has to change before the reload, which reads the folder from it.
    Cfg::shared().setSaveDirectory(other);
    int published = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++published; });
    store->reloadForSaveFolderChange();
    EXPECT_EQ(store->generation(), 1);
    EXPECT_TRUE(store->entries().empty());
    // At least one signal is required, but the exact number is not part of the contract tested
    // here.
    EXPECT_GE(published, 1);
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[History] reload: gen=1, Clearing state and loading the new folder")));
    EXPECT_TRUE(store->orphanScanCompleted()) << "no index in the new folder";
}

} // namespace
} // namespace vesk
