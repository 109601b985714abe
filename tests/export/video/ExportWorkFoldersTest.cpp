/*
 * Checks the upkeep of the export's work folders: which entries a sweep deletes by age, how an
 * entry's birth time is read, and that each video copy gets a private folder of its own. The sweep
 * takes the current time and a birth time lookup as arguments, so the test can invent ages for
 * entries it has just made.
 */
#include "export/video/ExportWorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace vesk;

TEST(ExportWorkFoldersTest, TheSweepRemovesWhatIsADayOldAndNothingElse) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString target = outside.filePath(QStringLiteral("target"));
    QDir(outside.path()).mkdir(QStringLiteral("target"));
    QFile(target + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    // 25 and 23 hours lie on either side of the one day limit. An entry without a birth time is
    // swept as well, while a hidden one stays however old it is.
    std::map<QString, std::optional<QDateTime>> born{
        {QStringLiteral("old"), now.addSecs(-25 * 3600)},
        {QStringLiteral("recent"), now.addSecs(-23 * 3600)},
        {QStringLiteral("undated"), std::nullopt},
        {QStringLiteral(".hidden"), now.addSecs(-48 * 3600)},
        {QStringLiteral("link"), now.addSecs(-48 * 3600)},
    };
    // The inner folder makes each entry non-empty, so removal has to be recursive. The link's name
    // must stay free, or creating the link fails.
    for (const auto& [name, when] : born)
        if (name != QLatin1String("link"))
            QDir(dir.path()).mkpath(name + QStringLiteral("/inside"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("link"))));

    ExportWorkFolders::sweepOldWorkItems(dir.path(), now,
                                         [&](const QString& path) { return born.at(QFileInfo(path).fileName()); });
    // Hidden lists .hidden, and System would show a link left dangling.
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, (QStringList{QStringLiteral(".hidden"), QStringLiteral("recent")}));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/keep"))); // the link went, not what it named
}

TEST(ExportWorkFoldersTest, ANewFileIsBornNowAndCopyFoldersArePrivate) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new"));
    QFile(file).open(QIODevice::WriteOnly);
    const auto born = ExportWorkFolders::entryBirthTime(file);
    ASSERT_TRUE(born);
    // The absolute value allows for clocks that differ slightly in either direction.
    EXPECT_LT(std::abs(born->secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(ExportWorkFolders::entryBirthTime(dir.filePath(QStringLiteral("missing"))));

    auto first = ExportWorkFolders::makeVideoCopyWorkFolder();
    auto second = ExportWorkFolders::makeVideoCopyWorkFolder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The folder the earlier copy made is seconds old and stays.
    EXPECT_TRUE(QFileInfo(*first).isDir());
    EXPECT_EQ(QFileInfo(*second).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_TRUE(first->startsWith(ExportWorkFolders::baseFolder() + QStringLiteral("/VideoCopy/")));
}
