/*
 * Tests the path of a capture from image to library entry: a file name made from a template and a
 * date, a PNG written under a free name, then an entry in HistoryStore. The first suite checks the
 * template formatting alone. The ImageStore tests then cover taken names, refused names, a missing
 * folder, failed encoding, racing writers and old temporary files. The last test joins both stores
 * through LibraryCaptureSink, where writing the file and adding the entry are separate steps that
 * the caller makes in that order.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "library/FileNameTemplate.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryCaptureSink.h"
#include "support/LogLines.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace vesk {
namespace {

// 2024-03-05 14:07:09.042 in Berlin (UTC+1 in March).
const QDateTime kDate(QDate(2024, 3, 5), QTime(13, 7, 9, 42), Qt::UTC);

struct NameCase {
    const char* name;
    const char* nameTemplate;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class TemplateName : public ::testing::TestWithParam<NameCase> {};

// The time zone is passed in, so the result does not depend on the machine: 13:07 UTC becomes
// 14:07 in Berlin.
TEST_P(TemplateName, FormatsEachGroupWithItsDatePattern) {
    EXPECT_EQ(formatFileNameTemplate(QString::fromUtf8(GetParam().nameTemplate), kDate, "Europe/Berlin"),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(, TemplateName, ::testing::Values(
    NameCase{"defaultTemplate", Cfg::kFilenameTemplateDefault, "vesk-20240305-140709-042"},
    NameCase{"quotedLiteral", "{'shot' HH.mm}", "shot 14.07"},
    NameCase{"groupByGroup", "{yyyy}-{MM}", "2024-03"},
    NameCase{"loneBraceStays", "a{b", "a{b"},
    NameCase{"emptyBracesStay", "x{}y", "x{}y"},
    NameCase{"noGroups", "plain", "plain"},
    NameCase{"posixLocaleNames", "{EEE MMM}", "Tue Mar"},
    NameCase{"slashesComeThrough", "{yyyy/MM/dd}", "2024/03/05"}),
    [](const auto& info) { return std::string(info.param.name); });

class ImageStoreTest : public test::LibraryFixture {
protected:
    // The fixed date keeps names and createdAt predictable, and the non-default size lets a test
    // tell its own capture's dimensions in the entry.
    CaptureResult capture(QSize size = QSize(6, 4)) const {
        CaptureResult result;
        result.image = QImage(size, QImage::Format_RGB32);
        result.image.fill(Qt::magenta);
        result.mode = CaptureMode::window;
        result.captureDate = kDate;
        return result;
    }
    // Built before the test body runs, yet the tests set the template afterwards, so write() has
    // to read the setting anew on each call.
    ImageStore store{Cfg::shared()};
};

// The first write gets "shot.png". The second finds that name, "-1" and "-2" taken and lands on
// "shot-3.png".
TEST_F(ImageStoreTest, WritesAPngUnderTheNextFreeName) {
    Cfg::shared().setFilenameTemplate(QStringLiteral("shot"));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("shot-1.png")))); // a folder is taken too
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("shot-2.png")))); // and a dangling link
    const auto first = store.write(capture());
    const auto second = store.write(capture());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, path(QStringLiteral("shot.png")));
    EXPECT_EQ(*second, path(QStringLiteral("shot-3.png")));
    // A plain existence check reports a dangling link as absent, and opening it for writing would
    // create its target. The missing target shows that the link counted as a taken name.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere")))) << "written through the link";
    QImageReader reader(*second);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.read().pixel(0, 0), QColor(Qt::magenta).rgb());
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[ImageStore] Written: ") + *second));
    // No temporary file is left behind.
    EXPECT_EQ(folderNames(), (QStringList{"shot-1.png", "shot-2.png", "shot-3.png", "shot.png"}));
}

TEST_F(ImageStoreTest, UnsafeOrEmptyNamesAreRefusedAndNothingIsWritten) {
    // Three ways to an unusable name: nothing at all, "2024/03/05" with its separators, and the
    // parent folder. The formatter lets slashes through, so the refusal has to come from the
    // write.
    for (const QString& nameTemplate : {QString(), QStringLiteral("{yyyy/MM/dd}"), QStringLiteral("..")}) {
        Cfg::shared().setFilenameTemplate(nameTemplate);
        EXPECT_FALSE(store.write(capture())) << nameTemplate.toStdString();
        EXPECT_EQ(test::loggedLines().last(), QStringLiteral("[ImageStore] Filename template produced an out-of-scope name; write rejected"));
    }
    EXPECT_TRUE(folderNames().isEmpty());
}

TEST_F(ImageStoreTest, SaveFolderRemovedAfterLaunchFailsWithTheDestinationLine) {
    // write() does not recreate a missing folder, it returns nothing; ensureSaveDirectory() is the
    // call that makes it.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_FALSE(store.write(capture()));
    EXPECT_TRUE(test::loggedLines().last().startsWith(QStringLiteral("[ImageStore] CGImageDestinationCreateWithURL failed: ") + folder()));
    // The launch step puts it back.
    store.ensureSaveDirectory();
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(test::loggedLines().last(), QStringLiteral("[ImageStore] saveDir=") + folder());
}

TEST_F(ImageStoreTest, ImageThatCannotBeEncodedLeavesNoFile) {
    CaptureResult empty = capture();
    // A null image fails at the encoding step, after the name was accepted, so this also shows
    // that no partly written file stays behind.
    empty.image = QImage();
    EXPECT_FALSE(store.write(empty));
    EXPECT_EQ(test::loggedLines().last(), QStringLiteral("[ImageStore] CGImageDestinationFinalize failed"));
    EXPECT_TRUE(folderNames().isEmpty());
}

TEST_F(ImageStoreTest, WritersRacingForOneNameLandUnderDistinctNames) {
    constexpr int kWriters = 8;
    const QImage image = capture().image;
    // Holds the threads until all eight have arrived, so that they ask for the same name as nearly
    // at once as possible.
    std::latch start(kWriters);
    std::vector<std::optional<QString>> results(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes to its own slot of a vector sized beforehand, so the results need
            // no lock.
            results[std::size_t(i)] = ImageStore::writeImage(image, folder(), QStringLiteral("same"));
        });
    for (auto& thread : threads)
        thread.join();
    QSet<QString> paths;
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        paths.insert(*result);
    }
    EXPECT_EQ(paths.size(), kWriters);
    // Eight files for eight writers: nobody replaced another's picture, and no temporary remained.
    EXPECT_EQ(folderNames().size(), kWriters);
}

TEST_F(ImageStoreTest, LeftoversOfCrashedWritesGoAfterADay) {
    const QString stale = path(QStringLiteral(".vesk-capture-6F9619FF-8B86-D011-B42D-00C04FC964FF.tmp"));
    const QString fresh = path(QStringLiteral(".vesk-capture-6F9619FF-8B86-D011-B42D-00C04FC964F0.tmp"));
    writeFile(stale, "partial");
    writeFile(fresh, "partial");
    writeFile(path(QStringLiteral("keep.tmp")), "mine");
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 25 hours puts this file just past the one-day limit, while the other temporary, written
    // moments ago, may belong to a write still in progress and stays.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
    file.close();
    ImageStore::removeStaleTemporaryFiles(folder());
    EXPECT_EQ(folderNames(), (QStringList{".vesk-capture-6F9619FF-8B86-D011-B42D-00C04FC964F0.tmp", "keep.tmp"}));
}

TEST_F(ImageStoreTest, CaptureLibraryWritesOffTheCallerAndPutsTheEntryFirst) {
    auto history = makeStore();
    LibraryCaptureSink library(store, *history);
    EXPECT_FALSE(library.firstEntryId());
    const CaptureResult result = capture(QSize(7, 5));
    QFuture<std::optional<QString>> written = library.writeImage(result);
    // The write runs elsewhere, so its result has to be awaited. It yields a path but adds no
    // entry; that happens in addCapture below.
    written.waitForFinished();
    ASSERT_TRUE(written.result());
    library.addCapture(result, *written.result());
    ASSERT_EQ(history->entries().size(), 1u);
    const HistoryEntry& entry = history->entries().front();
    EXPECT_EQ(library.firstEntryId(), entry.id);
    // The entry holds the bare file name although addCapture was given the full path.
    EXPECT_EQ(entry.filename, QFileInfo(*written.result()).fileName());
    EXPECT_EQ(entry.mode, QStringLiteral("window"));
    EXPECT_EQ(entry.widthPx, 7);
    EXPECT_EQ(entry.heightPx, 5);
    // The date comes from the capture, not from the clock or the time of the file.
    EXPECT_EQ(entry.createdAt, kDate);
    EXPECT_EQ(entry.id, entry.id.toUpper());
    EXPECT_TRUE(parseUuidText(entry.id));
    EXPECT_EQ(readIndexJson().size(), 1u);

    Cfg::shared().setFilenameTemplate(QStringLiteral("{yyyy/MM}"));
    QFuture<std::optional<QString>> refused = library.writeImage(result);
    refused.waitForFinished();
    // A refusal arrives as an empty result in a finished future, and the library keeps its single
    // entry.
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(history->entries().size(), 1u);
}

} // namespace
} // namespace vesk
