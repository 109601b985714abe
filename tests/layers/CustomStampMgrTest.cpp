/*
 * Checks the store that keeps imported stamp images in a folder beside an index.json listing them.
 * Tests prepare the folder on disk, build a CustomStampMgr on it, import or remove stamps, and
 * then compare the list in memory with the files and index left behind. Building a second store on
 * the same folder shows what was really saved. Much of the code is about failure: damaged indexes,
 * an index that cannot be written and paths leading out of the folder, where neither the list nor
 * the files may end up half changed.
 */
#include "layers/CustomStampMgr.h"

#include "support/RecordedNotices.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Both IDs are in upper case, the form importStamp produces, and contain letters, so their
// lower-case spellings differ and can test how case is handled.
const QString kIdA = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kIdB = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// Builds real encoded bytes in memory, because importStamp looks at the content and refuses a file
// that is no image, whatever its extension.
QByteArray imageBytes(const char* format) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The assertion needs a void function and leaves just this helper when it fails, not the calling
// test. The bytes are flushed when the QFile goes out of scope, so they are on disk on return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The values go into the JSON without escaping, so they must contain no quotes or backslashes. The
// three-argument arg replaces all markers in one pass, so a value holding a percent sign and digit
// is not expanded again.
QByteArray entry(const QString& id, const QString& filename, const QString& label = QStringLiteral("x")) {
    return QStringLiteral(R"({"id":"%1","filename":"%2","label":"%3"})").arg(id, filename, label).toUtf8();
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary root, deleted with
// the fixture. The Stamps folder is not created up front: the helpers make it when they need it,
// and tests that go straight to importStamp start without one.
class CustomStampMgrTest : public ::testing::Test {
protected:
    QString folder() const { return m_root.path() + QStringLiteral("/Stamps"); }
    QString inFolder(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    void writeIndex(const QByteArray& text) {
        QDir().mkpath(folder());
        writeFile(inFolder(QStringLiteral("index.json")), text);
    }
    // Puts an image in the folder under the name a sound index entry must use, the ID followed by
    // .png, without listing it in the index.
    void addImage(const QString& id) {
        QDir().mkpath(folder());
        writeFile(inFolder(id + QStringLiteral(".png")), imageBytes("PNG"));
    }
    // Makes index.json a folder, so that no index can be written over it.
    void blockIndex() {
        // The file has to go first, since mkpath cannot make a folder where a plain file holds the
        // name. If there is no index yet, remove merely returns false.
        QFile::remove(inFolder(QStringLiteral("index.json")));
        ASSERT_TRUE(QDir().mkpath(inFolder(QStringLiteral("index.json"))));
    }
    // Sources lie beside the Stamps folder, not in it, so an import has to copy them in.
    QString source(const QString& name, const QByteArray& bytes) {
        const QString path = m_root.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir m_root;
};

TEST_F(CustomStampMgrTest, UnreadableIndexesGiveAnEmptyList) {
    const QByteArray oversized = QByteArray(R"({"stamps":[]})") + QByteArray(32 * 1024 * 1024 + 1 - 14, ' ');
    // The image exists, so the entry without a label below can't be dropped merely because its
    // file is missing.
    addImage(kIdA);
    for (const QByteArray& text : {QByteArray(), QByteArray("not json"), QByteArray(R"({"stamps":{}})"),
                                   QByteArray(R"({"stamps":[{"id":")" + kIdA.toUtf8() + R"(","filename":")" +
                                              kIdA.toUtf8() + R"(.png"}]})"),
                                   oversized}) {
        writeIndex(text);
        // A new store for each text, built after the index is written, so that no list carries
        // over from the previous case.
        CustomStampMgr store(folder());
        EXPECT_TRUE(store.customStamps().empty()) << text.left(60).toStdString();
    }
    // Having no index at all is an ordinary empty start, with the same result as an unreadable
    // one.
    QFile::remove(inFolder(QStringLiteral("index.json")));
    EXPECT_TRUE(CustomStampMgr(folder()).customStamps().empty());
}

TEST_F(CustomStampMgrTest, ImportKeepsAnIndexItCouldNotReadInsteadOfOverwritingIt) {
    addImage(kIdA);
    // One entry lacks its label: the whole index is unreadable, but it still lists a stamp.
    const QByteArray damaged = R"({"stamps":[{"id":")" + kIdA.toUtf8() + R"(","filename":")" + kIdA.toUtf8() +
                               R"(.png"}]})";
    writeIndex(damaged);
    // The recorder must exist before the import, which is when the notice is raised.
    test::RecordedNotices notices;
    CustomStampMgr store(folder());
    ASSERT_TRUE(store.customStamps().empty());
    const auto stamp = store.importStamp(source(QStringLiteral("logo.png"), imageBytes("PNG")));
    ASSERT_TRUE(stamp.has_value());
    // The list holds the new stamp alone: the entry in the damaged index is not recovered, just
    // kept in the file set aside.
    EXPECT_EQ(store.customStamps(), std::vector{*stamp});
    EXPECT_EQ(readFile(inFolder(QStringLiteral("index.json.damaged"))), damaged);
    // The image of the lost entry stays too, so the index set aside still refers to a file that
    // exists.
    EXPECT_TRUE(QFile::exists(inFolder(kIdA + ".png")));
    // The user hears of it once, with where the old list is.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.all()[0].body.contains(inFolder(QStringLiteral("index.json.damaged"))))
        << notices.text().toStdString();
    // The first import has written a sound index, so this one has nothing to set aside and raises
    // no second notice.
    ASSERT_TRUE(store.importStamp(source(QStringLiteral("logo.png"), imageBytes("PNG"))).has_value());
    EXPECT_EQ(notices.size(), 1u);
    // A second damaged index never replaces the first one kept.
    writeIndex("not json");
    // The first store has already dealt with its damaged index and holds its list in memory; a
    // fresh one has to meet the new damage while loading.
    CustomStampMgr again(folder());
    ASSERT_TRUE(again.importStamp(source(QStringLiteral("logo.png"), imageBytes("PNG"))).has_value());
    EXPECT_EQ(readFile(inFolder(QStringLiteral("index.json.damaged"))), damaged);
    // The name is taken, so the second copy gets a number, starting at 2.
    EXPECT_EQ(readFile(inFolder(QStringLiteral("index.json.damaged-2"))), "not json");
}

TEST_F(CustomStampMgrTest, LoadingRemovesTheWritersStaleTemporariesOnly) {
    addImage(kIdA);
    writeIndex("{\"stamps\":[" + entry(kIdA, kIdA + ".png", QStringLiteral("A")) + "]}");
    // The time is set in a second step because writing would move it to the present. setFileTime
    // needs an open file, and ReadWrite opens it without emptying it.
    const auto make = [&](const QString& name, const QDateTime& modified) {
        writeFile(inFolder(name), "partial");
        QFile file(inFolder(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // Age decides, not the name: a day old is removed, just written is kept, as another process
    // may still be using it. The exact limit lies somewhere between and is not fixed here.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    make(QStringLiteral(".vesk-write-Ab3dEf6hIj9k"), now.addDays(-1)); // a write that died
    make(QStringLiteral(".vesk-write-Zz0aaaaaaaaa"), now);             // one that may be running
    CustomStampMgr store(folder());
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral(".vesk-write-Ab3dEf6hIj9k"))));
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral(".vesk-write-Zz0aaaaaaaaa"))));
    EXPECT_EQ(store.customStamps().size(), 1u);
    EXPECT_TRUE(QFile::exists(inFolder(kIdA + ".png")));
}

// Unlike an entry lacking a field, which makes the whole index unreadable, an entry with
// unacceptable values is dropped by itself and the rest still load.
TEST_F(CustomStampMgrTest, LoadingKeepsOnlySoundEntriesInIndexOrder) {
    addImage(kIdA);
    addImage(kIdB);
    const QString lowerB = kIdB.toLower();
    const QString missing = QStringLiteral("11111111-2222-4333-8444-555555555555");
    const QString linked = QStringLiteral("22222222-2222-4333-8444-555555555555");
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + QStringLiteral("/outside.png"), imageBytes("PNG"));
    // The link has the right name and leads to a real image, so its target outside the folder is
    // the one reason to reject it.
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/outside.png"), inFolder(linked + ".png")));
    // A copy under the lower-case name makes sure that entry is rejected for not matching its ID's
    // spelling, not for a missing file.
    QFile::copy(inFolder(kIdA + ".png"), inFolder(kIdA.toLower() + ".png"));
    writeIndex("{\"stamps\":[" + entry(QStringLiteral("not-a-uuid"), QStringLiteral("not-a-uuid.png")) + "," +
               entry(kIdB, kIdB + ".png", QStringLiteral("B")) + "," +
               entry(kIdA, kIdA.toLower() + ".png") + "," +                       // name in other case
               entry(kIdA, QStringLiteral("../") + kIdA + ".png") + "," +         // leaves the folder
               entry(linked, linked + ".png") + "," +                             // link to elsewhere
               entry(missing, missing + ".png") + "," +                           // no file
               entry(lowerB, lowerB + ".png") + "," +                             // same UUID as B
               entry(kIdA, kIdA + ".png", QStringLiteral("A")) + "]}");
    CustomStampMgr store(folder());
    // Entries rejected earlier don't reserve their UUID: two bad ones carry the first ID, and the
    // sound one at the end is still accepted.
    ASSERT_EQ(store.customStamps().size(), 2u);
    EXPECT_EQ(store.customStamps()[0].label, QStringLiteral("B"));
    EXPECT_EQ(store.customStamps()[1].id, kIdA);
}

TEST_F(CustomStampMgrTest, ImportCopiesTheBytesUnderANewIdAndSavesTheIndex) {
    CustomStampMgr store(folder());
    int changed = 0;
    QObject::connect(&store, &CustomStampMgr::customStampsChanged, [&] { ++changed; });
    const QByteArray jpeg = imageBytes("JPEG");
    const auto stamp = store.importStamp(source(QStringLiteral("My Logo .jpeg"), jpeg));
    ASSERT_TRUE(stamp.has_value());
    // The label is the file name without its extension, trimmed: "My Logo .jpeg" leaves "My Logo "
    // and then "My Logo".
    EXPECT_EQ(stamp->label, QStringLiteral("My Logo"));
    // The name ends in .png even for JPEG bytes, which are copied unchanged, so whoever reads the
    // image must go by its content and not its extension.
    EXPECT_EQ(stamp->filename, stamp->id + ".png");
    EXPECT_EQ(stamp->id, stamp->id.toUpper());
    EXPECT_EQ(readFile(store.imagePath(*stamp)), jpeg);
    EXPECT_EQ(changed, 1);
    // The index is compact JSON with its keys in alphabetical order, as QJsonObject sorts them, so
    // the text can be compared byte for byte.
    EXPECT_EQ(readFile(store.indexPath()),
              "{\"stamps\":[{\"filename\":\"" + stamp->filename.toUtf8() + "\",\"id\":\"" + stamp->id.toUtf8() +
                  "\",\"label\":\"My Logo\"}]}");

    const auto blank = store.importStamp(source(QStringLiteral(" \t.png"), imageBytes("PNG")));
    ASSERT_TRUE(blank.has_value());
    // Space and tab trim to nothing, and an empty label is replaced by a fixed word.
    EXPECT_EQ(blank->label, QStringLiteral("stamp"));
    // A fresh store reads back both, in order.
    CustomStampMgr reread(folder());
    EXPECT_EQ(reread.customStamps(), store.customStamps());
    EXPECT_EQ(reread.customStamps().size(), 2u);
}

TEST_F(CustomStampMgrTest, FailedImportsLeaveNothingBehind) {
    CustomStampMgr store(folder());
    const auto text = store.importStamp(source(QStringLiteral("notes.png"), "just some text"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().code, 259); // the file isn't in the correct format
    EXPECT_FALSE(store.importStamp(m_root.path() + QStringLiteral("/missing.png")).has_value());

    // From here the source is sound and saving the index is what fails, which must undo the copied
    // image as well.
    blockIndex();
    const auto unsaved = store.importStamp(source(QStringLiteral("logo.png"), imageBytes("PNG")));
    EXPECT_FALSE(unsaved.has_value());
    EXPECT_TRUE(store.customStamps().empty());
    // The blocked index.json is a folder and so isn't listed under QDir::Files; an empty list
    // means no copied image remains.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList());
}

TEST_F(CustomStampMgrTest, RemovalDeletesTheImageAfterSavingTheIndex) {
    CustomStampMgr store(folder());
    const auto kept = store.importStamp(source(QStringLiteral("a.png"), imageBytes("PNG")));
    const auto removed = store.importStamp(source(QStringLiteral("b.png"), imageBytes("PNG")));
    ASSERT_TRUE(kept && removed);
    int changed = 0;
    // Connected after both imports, so the counter sees removals alone.
    QObject::connect(&store, &CustomStampMgr::customStampsChanged, [&] { ++changed; });

    // Removing an unknown ID succeeds, as the stamp is already absent, but emits no signal because
    // the list did not change.
    EXPECT_TRUE(store.removeStamp(QStringLiteral("no-such-id")).has_value());
    EXPECT_EQ(changed, 0);

    ASSERT_TRUE(store.removeStamp(removed->id).has_value());
    EXPECT_FALSE(QFile::exists(store.imagePath(*removed)));
    EXPECT_EQ(store.customStamps(), std::vector{*kept});
    // A fresh store reads the index from disk, which shows the removal was saved and not just made
    // in memory.
    EXPECT_EQ(CustomStampMgr(folder()).customStamps(), std::vector{*kept});
    EXPECT_EQ(changed, 1);
}

// This is why the index is saved before the image is deleted: in the reverse order a failed save
// would leave a listed stamp without its file.
TEST_F(CustomStampMgrTest, FailedIndexSaveKeepsTheStampAndItsImage) {
    CustomStampMgr store(folder());
    const auto stamp = store.importStamp(source(QStringLiteral("a.png"), imageBytes("PNG")));
    ASSERT_TRUE(stamp.has_value());
    blockIndex();
    EXPECT_FALSE(store.removeStamp(stamp->id).has_value());
    EXPECT_TRUE(QFile::exists(store.imagePath(*stamp)));
    EXPECT_EQ(store.customStamps(), std::vector{*stamp});
}

TEST_F(CustomStampMgrTest, RemovalRefusesAnImageThatNowLeadsOutOfTheFolder) {
    CustomStampMgr store(folder());
    const auto stamp = store.importStamp(source(QStringLiteral("a.png"), imageBytes("PNG")));
    ASSERT_TRUE(stamp.has_value());
    // The image is swapped for a link to a file elsewhere after the store loaded it.
    const QString victim = m_root.path() + QStringLiteral("/victim.png");
    writeFile(victim, "precious");
    // The image has to be removed first, because QFile::link doesn't replace an existing file.
    QFile::remove(store.imagePath(*stamp));
    ASSERT_TRUE(QFile::link(victim, store.imagePath(*stamp)));
    // The path was sound at loading, so the check has to be made again at removal. A refusal
    // leaves the stamp in the list.
    const auto removed = store.removeStamp(stamp->id);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().code, 513); // no permission
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(store.customStamps(), std::vector{*stamp});
}

// The rule works on where a path leads, not on whether a file is there: no x.png exists in this
// test. The folder itself, with or without a trailing slash, does not count as inside.
TEST_F(CustomStampMgrTest, InsideStampsFolderRule) {
    CustomStampMgr store(folder());
    QDir().mkpath(inFolder(QStringLiteral("deeper")));
    const QString viaLink = m_root.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder(), viaLink));
    EXPECT_FALSE(store.isInsideStampsFolder(folder()));
    EXPECT_FALSE(store.isInsideStampsFolder(folder() + QLatin1Char('/')));
    EXPECT_TRUE(store.isInsideStampsFolder(inFolder(QStringLiteral("x.png"))));
    EXPECT_TRUE(store.isInsideStampsFolder(inFolder(QStringLiteral("deeper/x.png"))));
    EXPECT_FALSE(store.isInsideStampsFolder(inFolder(QStringLiteral("../x.png"))));
    // StampsSibling begins with the same characters as the folder, so comparing plain text
    // prefixes without the separator would wrongly accept it.
    EXPECT_FALSE(store.isInsideStampsFolder(folder() + QStringLiteral("Sibling/x.png")));
    // By its spelling this path is elsewhere, but the link resolves to the Stamps folder. A
    // relative path, as in the next case, is refused even though it names Stamps.
    EXPECT_TRUE(store.isInsideStampsFolder(viaLink + QStringLiteral("/x.png")));
    EXPECT_FALSE(store.isInsideStampsFolder(QStringLiteral("Stamps/x.png")));
}

// This test uses the shared store's own folder instead of the fixture's temporary one, so it looks
// at paths and imports nothing.
TEST_F(CustomStampMgrTest, SharedStoreLivesInTheDataFolder) {
    EXPECT_TRUE(CustomStampMgr::defaultFolder().endsWith(QStringLiteral("/vesk/Stamps")));
    EXPECT_EQ(CustomStampMgr::shared().dir(), CustomStampMgr::defaultFolder());
    EXPECT_TRUE(QFileInfo(CustomStampMgr::defaultFolder()).isDir());
}

} // namespace
} // namespace vesk
