/*
 * Runs the installer's archive handling against ZIP files built in memory, in two stages. The
 * preflight tests judge the totals in an archive's directory, first as plain numbers and then read
 * from real files. The extraction tests unpack archives under byte and entry limits and inspect
 * what is on disk afterwards, after a refusal as well as a success. Tables of cases drive both
 * stages, with an empty reason or error standing for a pass. Archives and output live in temporary
 * folders, and the log is read through the shared loggedLines().
 */
#include "update/installer/AppInstaller.h"

#include "support/LogLines.h"
#include "support/TestUpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesk {
namespace {

using test::TestUpdateArchive;
using test::ZipEntry;

// Every path below `folder`, relative to it, sorted; links are listed, not followed.
QStringList treeBelow(const QString& folder) {
    QStringList out;
    // Hidden and System make dot files, pipes, devices and dangling links show up too; without
    // them a stray entry of that sort would go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so sorting is what lets the result be compared with a fixed
    // list.
    out.sort();
    return out;
}

// The braces in the table follow field order. A summary is entry count, uncompressed bytes,
// compressed bytes; the limits are bytes, entries, ratio. So {9, 9'000'000, 1} against {10, 8,
// 100} means 9 entries where 8 are allowed.
struct SummaryCase {
    const char* what;
    ZipSummary summary;
    InstallLimits limits;
    const char* reason; // nullptr: passes
};

TEST(ArchivePreflight, LimitsOfTheAnnouncedTotals) {
    const InstallLimits companion; // 3 GiB, 50,000 entries, ratio 100
    const qint64 gib3 = 3'221'225'472;
    // The ratio counts only above 1,048,576 uncompressed bytes and is tested as a product: 20,000
    // x 100 = 2,000,000 covers 1,048,577, while 10,000 x 100 = 1,000,000 does not. The last row
    // breaks all three limits at once, so its expected text fixes which one is reported.
    const SummaryCase cases[] = {
        {"exactly the entry limit", {50'000, 10, 10}, companion, nullptr},
        {"one entry more", {50'001, 10, 10}, companion, "entries 50001 > 50000"},
        {"exactly the byte limit", {1, gib3, gib3}, companion, nullptr},
        {"one byte more", {1, gib3 + 1, gib3}, companion, "uncompressed 3221225473 > 3221225472"},
        {"at the ratio floor any ratio passes", {1, 1'048'576, 1}, companion, nullptr},
        {"20,000 x 100 covers it", {1, 1'048'577, 20'000}, companion, nullptr},
        {"10,000 x 100 does not", {1, 1'048'577, 10'000}, companion, "compression ratio 1048577/10000 > 100"},
        {"a compressed size of 0 counts as 1", {1, 1'048'577, 0}, companion, "compression ratio 1048577/1 > 100"},
        {"an overflowing product passes", {1, 2'000'000, 1}, {gib3, 50'000, INT64_MAX}, nullptr},
        {"entries are tested first", {9, 9'000'000, 1}, {10, 8, 100}, "entries 9 > 8"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> reason = AppInstaller::summaryLimitViolation(c.summary, c.limits);
        // value_or turns a missing reason into an empty string, so a case that wrongly passes
        // fails the comparison instead of reading an empty optional.
        if (c.reason)
            EXPECT_EQ(reason.value_or(QString()), QString::fromLatin1(c.reason));
        else
            EXPECT_FALSE(reason.has_value()) << reason->toStdString();
    }
}

TEST(ArchivePreflight, ReadsTheDirectoryAndRefusesBeforeWriting) {
    QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.zip");
    // 4 MiB of zeros deflate to a few KiB: a ratio far over 100.
    ASSERT_TRUE(TestUpdateArchive::write(bomb, TestUpdateArchive::zip({{"z", QByteArray(4 << 20, '\0'), ZipEntry::Kind::file, 0644, true}})));
    const InstallResult<ZipSummary> summary = AppInstaller::readZipSummary(bomb);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->fileCount, 1);
    EXPECT_EQ(summary->uncompressedBytes, 4 << 20);
    // The compressed size is that of the whole file, headers and directory included, not the sum
    // of the entries' packed data.
    EXPECT_EQ(summary->compressedBytes, QFileInfo(bomb).size());

    // The empty braces stand for default limits. The archive has one entry and 4,194,304 bytes,
    // well within the first two, so the ratio is what refuses it.
    const auto refused = AppInstaller::checkArchiveSummary(bomb, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), InstallError::Code::resourceLimit);
    EXPECT_TRUE(refused.error().detail().startsWith("compression ratio 4194304/"));
    EXPECT_TRUE(test::loggedLines().contains("[AppInstaller] Archive rejected: resource limit exceeded"));

    // Empty files keep the byte total at 0, which leaves the entry count, one over the default
    // 50,000, as the limit that is broken.
    std::vector<ZipEntry> many;
    for (int i = 0; i < 50'001; ++i)
        many.push_back({QByteArray::number(i), {}});
    const QString manyPath = dir.filePath("many.zip");
    ASSERT_TRUE(TestUpdateArchive::write(manyPath, TestUpdateArchive::zip(many)));
    const auto tooMany = AppInstaller::checkArchiveSummary(manyPath, {});
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().detail(), "entries 50001 > 50000");

    // Not a ZIP at all: the reader fails, as a tool's non-zero exit did, without a log line.
    const qsizetype before = test::loggedLines().size();
    const QString junk = dir.filePath("junk.zip");
    ASSERT_TRUE(TestUpdateArchive::write(junk, "not a zip archive"));
    const auto unreadable = AppInstaller::checkArchiveSummary(junk, {});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code(), InstallError::Code::unzipFailed);
    EXPECT_EQ(test::loggedLines().size(), before);
}

// One archive and what unpacking it must lead to. The tree is compared after a success and the
// error code after a refusal; a null detail leaves the error's text unchecked.
struct ExtractionCase {
    const char* what;
    std::vector<ZipEntry> entries;
    qint64 maxBytes;
    // Folders count as well, even those no entry names: a/b/c alone makes a, a/b and the file,
    // three entries where two are allowed.
    qint64 maxEntries;
    std::optional<InstallError::Code> error;
    const char* detail;      // the error's detail, when it has one to check
    QStringList tree;        // what the folder holds afterwards, when it passes
};

TEST(ArchiveExtraction, WritesOnlyPlainEntriesInsideItsFolder) {
    using K = ZipEntry::Kind;
    const QByteArray mib(1 << 20, 'x');
    // An entry is name, content, kind, mode, whether to deflate, and a false size to announce. The
    // lying entry holds 10 MiB but announces 1024 bytes, so it is stopped at 1 MiB only if the
    // written bytes are counted. The name with a NUL is given its length of 3, as it would
    // otherwise end after the a.
    const ExtractionCase cases[] = {
        {"files and folders with their modes",
         {{"a/", {}, K::directory, 0755}, {"a/run", "#!", K::file, 0755}, {"a/b/c.txt", "c", K::file, 0600, true}},
         1000, 10, std::nullopt, nullptr, {"a", "a/b", "a/b/c.txt", "a/run"}},
        {"exactly the byte and entry limits", {{"f", QByteArray(100, 'f')}, {"g", {}}}, 100, 2, std::nullopt, nullptr, {"f", "g"}},
        {"one entry more", {{"f", {}}, {"g", {}}, {"h", {}}}, 100, 2, InstallError::Code::resourceLimit, "extracted entries > 2", {}},
        {"folders implied by a deep path count", {{"a/b/c", {}}}, 100, 2, InstallError::Code::resourceLimit,
         "extracted entries > 2", {}},
        {"folders implied by a deep path count", {{"a/b/c", {}}}, 100, 2, InstallError::Code::resourceLimit,
         "extracted entries > 2", {}},
        {"one byte more", {{"f", QByteArray(101, 'f')}}, 100, 2, InstallError::Code::resourceLimit, "extracted bytes > 100", {}},
        {"a directory that lies about its sizes",
         {{"lie", QByteArray(10 << 20, 'L'), K::file, 0644, true, 1024}}, 1 << 20, 10, InstallError::Code::resourceLimit,
         "extracted bytes > 1048576", {}},
        {"parent components", {{"../x", "x"}}, 100, 10, InstallError::Code::signatureInvalid, "unsafe entry path: ../x", {}},
        {"an absolute path", {{"/etc/x", "x"}}, 100, 10, InstallError::Code::signatureInvalid, "unsafe entry path: /etc/x", {}},
        {"climbing out through a folder", {{"a/../../x", "x"}}, 100, 10, InstallError::Code::signatureInvalid, nullptr, {}},
        {"a NUL in the name", {{QByteArray("a\0b", 3), "x"}}, 100, 10, InstallError::Code::signatureInvalid, nullptr, {}},
        {"a backslash", {{"a\\..\\x", "x"}}, 100, 10, InstallError::Code::signatureInvalid, nullptr, {}},
        {"a symbolic link, then a file through it", {{"l", "/tmp", K::symlink, 0777}, {"l/x", "x"}}, 100, 10,
         InstallError::Code::signatureInvalid, "refused a bundle entry that is not a folder: l", {}},
        // The archive library reads a pipe entry as a plain file, which is all it can become.
        {"a named pipe", {{"p", {}, K::fifo}}, 100, 10, std::nullopt, nullptr, {"p"}},
        {"a device", {{"d", {}, K::device}}, 100, 10, InstallError::Code::signatureInvalid, "refused a bundle entry that is not a folder: d", {}},
        {"a duplicate path", {{"f", "1"}, {"f", "2"}}, 100, 10, InstallError::Code::signatureInvalid, "duplicate entry: f", {}},
        {"a file where a folder is needed", {{"f", "1"}, {"f/g", "2"}}, 100, 10, InstallError::Code::signatureInvalid, nullptr, {}},
    };
    for (const ExtractionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The extraction folder sits one level inside a fresh base, so an entry such as ../x that
        // got out would land beside a.zip, where the listing below finds it.
        QTemporaryDir base;
        const QString archive = base.filePath("a.zip");
        const QString folder = base.filePath("out");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(TestUpdateArchive::write(archive, TestUpdateArchive::zip(c.entries)));
        const auto result = AppInstaller::extractArchive(archive, folder, c.maxBytes, c.maxEntries);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code(), *c.error);
            if (c.detail) {
                EXPECT_EQ(result.error().detail(), QString::fromUtf8(c.detail));
            }
        } else {
            ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
            EXPECT_EQ(treeBelow(folder), c.tree);
        }
        // Nothing beside the archive and the extraction folder, whatever the entries asked for.
        EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"a.zip", "out"}));
        // Nothing but files and folders was ever made, and a limit stops the writer at the limit, not after it.
        qint64 bytes = 0;
        for (const QString& entry : treeBelow(folder)) {
            // lstat describes a link itself; stat would follow it and report the file it points
            // to, hiding the link.
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder + u'/' + entry).constData(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) << entry.toStdString();
            // Folders have sizes of their own on disk, which would spoil the sum, so they add 0.
            bytes += S_ISREG(info.st_mode) ? info.st_size : 0;
        }
        // Refused archives are held to this too: with 101 bytes against a limit of 100, whatever
        // was left behind may not exceed 100.
        EXPECT_LE(bytes, c.maxBytes);
        EXPECT_LE(treeBelow(folder).size(), c.maxEntries);
    }
}

TEST(ArchiveExtraction, KeepsTheArchivesModesAndLogsALimit) {
    QTemporaryDir base;
    const QString archive = base.filePath("a.zip");
    ASSERT_TRUE(TestUpdateArchive::write(archive, TestUpdateArchive::zip({{"run", "#!", ZipEntry::Kind::file, 0775},
                                                                          {"data", "d", ZipEntry::Kind::file, 0600}})));
    // A mask of 077 would strip the group and other bits from newly made files, so the expected
    // modes hold only if they are set regardless of it. The old mask comes back before the first
    // ASSERT, which could otherwise leave the test early and pass 077 on to later ones.
    const mode_t oldMask = ::umask(077);
    const auto result = AppInstaller::extractArchive(archive, base.path(), 100, 10);
    ::umask(oldMask);
    ASSERT_TRUE(result);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(base.filePath("run")).constData(), &info), 0);
    // The stored 0775 comes out as 0755, and 0600 below as 0644. Comparing under 07777 also
    // demands that the set-user, set-group and sticky bits are clear.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(base.filePath("data")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    QTemporaryDir second;
    // The two files hold 2 + 1 = 3 bytes, so a limit of 1 stops the extraction while the entry
    // limit of 10 is far off.
    const auto limited = AppInstaller::extractArchive(archive, second.path(), 1, 10);
    ASSERT_FALSE(limited);
    EXPECT_EQ(test::loggedLines().last(), "[AppInstaller] Extraction stopped: resource limit exceeded");
}

} // namespace
} // namespace vesk
