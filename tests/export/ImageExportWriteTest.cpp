/*
 * Writes images to real files in a temporary folder and checks both what ends up on disk and what
 * is reported when a write is refused. The first group calls the plain writer, which replaces the
 * target as a whole, keeps its mode and will not follow a symbolic link. The second group goes
 * through the approved write, which first resolves the requested path, compares it with the
 * approval if there is one, and only then passes it to a writer. Refusals are checked three ways:
 * by error code, by log line and by folder listings taken afterwards. That second group also
 * redirects the shared save directory, so its fixture has to put the old value back.
 */
#include "export/ApprovedExportWrite.h"
#include "export/ImageExport.h"

#include "foundation/Cfg.h"

#include "ExportFixtures.h"
#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace vesk;
using F = ImageExportFormat;
using C = ImageExportTIFFCompression;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing target
// shows up as a mismatch with the expected bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System are needed to catch leftovers: without them dot-files and links that point
// nowhere would be missing from the list. Sorting makes the result comparable with a literal list.
QStringList entries(const QString& dir) {
    QStringList list = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    list.sort();
    return list;
}

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky.
// A failed stat gives 0. Links are followed, so the mode is that of the file behind them.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// gtest builds a new fixture object for each test, so each one starts with an empty folder of its
// own, which QTemporaryDir deletes when the fixture goes away.
class ExportWrite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // Matches a whole line, not a part of one, so expected texts must be complete.
    static bool logged(const QString& line) { return test::loggedLines().contains(line); }

    QTemporaryDir m_dir;
    const QImage m_image = test::exportFixture(48, 32, true);
    const ImageExportOptions m_png{F::png, 85, true, C::lzw};
};

TEST_F(ExportWrite, CreatesANewFileAndReplacesAnExistingOneKeepingItsMode) {
    const QString target = path("shot.png");
    ASSERT_TRUE(writeExportedImage(m_image, target, m_png));
    // The expected bytes come from encoding the same image again, which relies on the encoder
    // giving equal output for equal input.
    EXPECT_EQ(readAll(target), *encodeExportImage(m_image, m_png));
    EXPECT_EQ(entries(m_dir.path()), QStringList{"shot.png"});

    // 0640 differs both from the 0600 of a private temporary file and from the 0644 a new file
    // gets under a umask of 022, so finding it after the second write shows that the old mode was
    // carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const ImageExportOptions flat{F::png, 85, false, C::lzw};
    ASSERT_TRUE(writeExportedImage(m_image, target, flat));
    EXPECT_EQ(readAll(target), *encodeExportImage(m_image, flat));
    EXPECT_EQ(modeOf(target), 0640u);
    // A temporary file left beside the target would appear here as a second name.
    EXPECT_EQ(entries(m_dir.path()), QStringList{"shot.png"});
}

TEST_F(ExportWrite, AReaderNeverSeesAPartialFile) {
    const QString target = path("shot.tiff");
    const QImage big = test::exportFixture(400, 300, true);
    const ImageExportOptions a{F::tiff, 85, true, C::none};
    const ImageExportOptions b{F::tiff, 85, false, C::packBits};
    const QByteArray bytesA = *encodeExportImage(big, a);
    const QByteArray bytesB = *encodeExportImage(big, b);
    // The target must hold one of the two known contents before the reader starts, because a
    // missing file reads as empty and would count as torn.
    ASSERT_TRUE(writeExportedImage(big, target, a));

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (writing) {
            const QByteArray seen = readAll(target);
            // A read has to equal one complete version. An empty result counts as torn too, so a
            // moment without any file at the path would also be noticed.
            if (seen != bytesA && seen != bytesB)
                ++torn;
            ++reads;
        }
    });
    // Even rounds write b and odd rounds write a. Starting with b makes the first round replace
    // the a written above, and the contents then alternate up to round 19.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeExportedImage(big, target, i % 2 ? a : b));
    // The flag has to fall before the join, since the reader loops for as long as it is set.
    writing = false;
    reader.join();
    // Without at least one read, a torn count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(ExportWrite, LinksAreRefusedBeforeAnythingIsEncoded) {
    const QString real = path("real.png");
    ASSERT_TRUE(writeExportedImage(m_image, real, m_png));
    const QByteArray before = readAll(real);
    ASSERT_TRUE(QFile::link(real, path("link.png")));
    // A symbolic link can be made to a name that does not exist, which gives the dangling case.
    ASSERT_TRUE(QFile::link(path("nowhere.png"), path("dangling.png")));

    for (const char* name : {"link.png", "dangling.png"}) {
        SCOPED_TRACE(name);
        const auto result = writeExportedImage(m_image, path(name), m_png);
        ASSERT_FALSE(result);
        EXPECT_EQ(imageExportError(result.error()), ImageExportError::symbolicLinkTarget);
        EXPECT_TRUE(logged(QStringLiteral("[ImageExport] Refused to write through a symbolic link: ") + name));
        // Renaming a finished file over the link would have turned it into an ordinary file, so
        // its still being a link shows that it was not replaced.
        EXPECT_TRUE(QFileInfo(path(name)).isSymLink());
    }
    EXPECT_EQ(readAll(real), before);
    EXPECT_EQ(entries(m_dir.path()), (QStringList{"dangling.png", "link.png", "real.png"}));
}

TEST_F(ExportWrite, FolderAtTheTargetFailsToReplaceAndLeavesNothing) {
    // The target name is taken by a folder that is not empty, and a file cannot be renamed over a
    // folder.
    ASSERT_TRUE(QDir().mkpath(path("shot.png/inside")));
    const auto result = writeExportedImage(m_image, path("shot.png"), m_png);
    ASSERT_FALSE(result);
    EXPECT_EQ(imageExportError(result.error()), ImageExportError::replaceFailed);
    EXPECT_TRUE(logged("[ImageExport] Replacing the output failed: vesk.ImageExportError code=4"));
    EXPECT_EQ(entries(m_dir.path()), QStringList{"shot.png"});
    EXPECT_EQ(entries(path("shot.png")), QStringList{"inside"});
}

TEST_F(ExportWrite, WrongExtensionWritesNothing) {
    const auto result = writeExportedImage(m_image, path("shot.jpg"), m_png);
    ASSERT_FALSE(result);
    EXPECT_EQ(imageExportError(result.error()), ImageExportError::extensionMismatch);
    // An empty listing means that neither the target nor a temporary file was created.
    EXPECT_TRUE(entries(m_dir.path()).isEmpty());
}

TEST_F(ExportWrite, ReadOnlyFolderReportsTheFileSystemsErrorAndLeavesNothing) {
    ASSERT_TRUE(writeExportedImage(m_image, path("keep.tiff"), {F::tiff, 85, true, C::lzw}));
    const QByteArray before = readAll(path("keep.tiff"));
    // Without its write bit the folder accepts no new entries. The check on the write is
    // non-fatal, so the chmod to 0700 further down runs even when it fails, and the temporary
    // folder can be deleted afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0555), 0);
    // The write stops before encoding, so the child runs no encoder threads.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        const auto result = writeExportedImage(m_image, path("keep.tiff"), {F::tiff, 85, true, C::none});
        // Both layers are checked: the general file error and, beneath it, the errno of the system
        // call. The underlying error is tested for presence before its code is read.
        return !result && result.error().code == FileError::kWriteNoPermission
               && result.error().underlying && result.error().underlying->code == EACCES;
    }));
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    EXPECT_EQ(entries(m_dir.path()), QStringList{"keep.tiff"});
    EXPECT_EQ(readAll(path("keep.tiff")), before);
}

// Three folders with fixed roles: library is the managed save directory, desk holds most of the
// requested paths, and elsewhere holds link targets outside the library.
class GuardedWrite : public ExportWrite {
protected:
    void SetUp() override {
        ExportWrite::SetUp();
        // The setting is shared across the process, so the old value is read before it is replaced
        // and TearDown restores it for later tests.
        m_savedLibrary = Cfg::shared().saveDirectory();
        Cfg::shared().setSaveDirectory(path("library"));
        for (const char* folder : {"library", "desk", "elsewhere"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
    }
    void TearDown() override { Cfg::shared().setSaveDirectory(m_savedLibrary); }

    QString m_savedLibrary;
};

TEST_F(GuardedWrite, RefusesWhatNoLongerMatchesTheApprovalOrLiesInTheLibrary) {
    ASSERT_TRUE(QFile::link(path("library/shot.png"), path("desk/into-library.png")));
    ASSERT_TRUE(QFile::link(path("elsewhere/photo.jpg"), path("desk/photo.png")));
    ASSERT_TRUE(QFile::link(path("elsewhere/gone.png"), path("desk/dangling.png")));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. elsewhere/gone.png is deliberately not created, so its link stays dangling.
    QFile(path("elsewhere/photo.jpg")).open(QIODevice::WriteOnly);
    QFile(path("library/shot.png")).open(QIODevice::WriteOnly);
    struct Case {
        const char* destination;
        std::optional<QString> approved;
        ImageExportError error;
        QString line;
    };
    // The checks look at the resolved path. into-library.png is therefore logged as shot.png, and
    // photo.png fails as jpg because its link leads to photo.jpg. The dangling link is reported
    // under its own name.
    const Case cases[] = {
        {"library/shot.png", std::nullopt, ImageExportError::managedTarget,
         "[ImageExport] Refused to write inside the managed Vesk library: shot.png"},
        {"desk/into-library.png", std::nullopt, ImageExportError::managedTarget,
         "[ImageExport] Refused to write inside the managed Vesk library: shot.png"},
        {"desk/out.png", path("desk/other.png"), ImageExportError::approvedTargetChanged,
         "[ImageExport] Refused: the path no longer resolves to the approved target: out.png"},
        {"desk/photo.png", std::nullopt, ImageExportError::extensionMismatch,
         "[ImageExport] Output extension jpg does not match format png"},
        {"desk/dangling.png", std::nullopt, ImageExportError::symbolicLinkTarget,
         "[ImageExport] Refused to write through a symbolic link: dangling.png"},
        {"desk/out.gif", std::nullopt, ImageExportError::unsupportedExtension,
         "[ImageExport] Unsupported output extension: gif"},
    };
    const QStringList library = entries(path("library")), desk = entries(path("desk"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        bool wrote = false;
        const auto result = performApprovedExportWrite(m_image, path(c.destination), m_png, c.approved,
                                                       [&](const QImage&, const QString&, const ImageExportOptions&) {
                                                           wrote = true;
                                                           return Result<void>();
                                                       });
        ASSERT_FALSE(result);
        EXPECT_EQ(imageExportError(result.error()), c.error);
        EXPECT_FALSE(wrote);
        // Stricter than searching the log: the refusal has to be the last line written.
        EXPECT_EQ(test::loggedLines().last(), c.line);
    }
    EXPECT_EQ(entries(path("library")), library);
    EXPECT_EQ(entries(path("desk")), desk);
}

// ".." after a linked folder leads above the link's target, as the system walks the path,
// whether or not an approval is given; through a folder that does not exist it leads nowhere.
TEST_F(GuardedWrite, DotDotAfterALinkedFolderLeadsAboveTheLinksTarget) {
    ASSERT_TRUE(QDir().mkpath(path("elsewhere/sub")));
    ASSERT_TRUE(QFile::link(path("elsewhere/sub"), path("desk/lnk")));
    const QByteArray expected = *encodeExportImage(m_image, m_png);
    // lnk leads to elsewhere/sub, and the step up from there ends in elsewhere, so the file
    // becomes elsewhere/shot.png. Shortening the text of the path would give desk/shot.png
    // instead, which must not appear.
    ASSERT_TRUE(writeImageToApprovedTarget(m_image, path("desk/lnk/../shot.png"), m_png, std::nullopt));
    EXPECT_EQ(readAll(path("elsewhere/shot.png")), expected);
    EXPECT_FALSE(QFileInfo::exists(path("desk/shot.png")));

    ASSERT_TRUE(writeImageToApprovedTarget(m_image, path("desk/lnk/../again.png"), m_png, path("elsewhere/again.png")));
    EXPECT_EQ(readAll(path("elsewhere/again.png")), expected);
    // The approval names the path that plain text shortening would give, while the real target is
    // elsewhere/third.png, so the two differ and the write is refused.
    const auto refused = writeImageToApprovedTarget(m_image, path("desk/lnk/../third.png"), m_png, path("desk/third.png"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(imageExportError(refused.error()), ImageExportError::approvedTargetChanged);

    EXPECT_FALSE(writeImageToApprovedTarget(m_image, path("desk/missing/../shot.png"), m_png, std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(path("desk/shot.png")));
}

TEST_F(GuardedWrite, WritesAtTheApprovedPhysicalFileOfALink) {
    QFile(path("elsewhere/photo.png")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(path("elsewhere/photo.png"), path("desk/link.png")));
    // The approval is spelled with an extra "./", so a match needs normalised paths, not equal
    // strings. The write then lands in the file behind the link and leaves the link in place.
    ASSERT_TRUE(writeImageToApprovedTarget(m_image, path("desk/link.png"), m_png, path("elsewhere/./photo.png")));
    EXPECT_TRUE(QFileInfo(path("desk/link.png")).isSymLink());
    EXPECT_EQ(readAll(path("elsewhere/photo.png")), *encodeExportImage(m_image, m_png));

    // Without an approval to compare with, the extension and library checks still hold, and
    // the writer's own error comes back as it was.
    const Error own(QStringLiteral("test"), 7);
    QString handedTo;
    const auto result = performApprovedExportWrite(m_image, path("desk/new.png"), m_png, std::nullopt,
                                                   [&](const QImage&, const QString& destination, const ImageExportOptions&) {
                                                       handedTo = destination;
                                                       return Result<void>(std::unexpected(own));
                                                   });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), own);
    // A new file with no link at its name is handed on under the path that was asked for.
    EXPECT_EQ(handedTo, path("desk/new.png"));
}

} // namespace
