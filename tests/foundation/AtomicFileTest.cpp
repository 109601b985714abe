/*
 * Checks whole-file replacement on real files in temporary folders: content, permission bits,
 * error codes and the names left in the folder. AtomicFileWriter is used in the order create,
 * write through device(), finish, commit; the target changes only at the commit, and a writer
 * destroyed before that takes its temporary file with it. The mask test alters state of the whole
 * process and puts it back.
 */
#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace vesk;

namespace {

// The marker keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The process's file-creation mask as the kernel reports it, read without changing it.
mode_t currentUmask() {
    // umask() can report the mask only by setting another, which would disturb the very value the
    // watcher thread samples.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return mode_t(-1);
    // The value is octal: from "Umask:\t0022", mid(6) drops the label, trimmed() the tab, and base
    // 8 gives 022.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Umask:"))
            return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    // No real mask has this value, so a failed read counts as a difference from 022 and cannot
    // pass unnoticed.
    return mode_t(-1);
}

// Hidden is needed because the temporary files' names start with a dot; without it a leftover
// would not be listed and the checks for a tidy folder would prove nothing.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace

TEST(AtomicFile, WritesNewFileAndReplacesExistingOneKeepingItsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    EXPECT_EQ(readAll(path), "first");

    // 0640 is not what a new file gets under the common mask 022 (that is 0644), so finding it
    // again shows that the mode was taken over from the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{"a.json"}); // no temporary left behind
}

TEST(AtomicFile, RefusesSymbolicLinkTargetAndLeavesLinkedFileAlone) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere.txt");
    ASSERT_TRUE(writeFileAtomically(elsewhere, "keep"));
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const auto result = writeFileAtomically(link, "attack");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteNoPermission);
    // Two wrong outcomes are ruled out: writing through the link would change elsewhere.txt, and
    // renaming over it would turn the link into a regular file.
    EXPECT_EQ(readAll(elsewhere), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(AtomicFile, MissingFolderFailsWithUnderlyingPosixError) {
    QTemporaryDir dir;
    const auto result = writeFileAtomically(dir.filePath("missing/sub/a.txt"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteUnknown);
    // The outer code stays general and the system's reason hangs below it; the pointer is asserted
    // before the next line follows it.
    ASSERT_TRUE(result.error().underlying);
    EXPECT_EQ(result.error().underlying->code, ENOENT);
}

TEST(AtomicFile, PathWithANulCharacterWritesNothing) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("a");
    // A C string ends at the NUL, so a path passed on unchecked would name this existing file. Its
    // content serves as the detector.
    ASSERT_TRUE(writeFileAtomically(prefix, "keep"));
    const auto result = writeFileAtomically(prefix + QChar(u'\0') + QStringLiteral(".json"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteUnknown);
    EXPECT_EQ(readAll(prefix), "keep");
    EXPECT_EQ(entries(dir.path()), QStringList{"a"});
}

TEST(AtomicFile, ReadOnlyFolderIsNoPermission) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    // Root may write whatever the folder's mode says, so the refusal can only be seen without root
    // privileges.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        const auto result = writeFileAtomically(dir.filePath("a.txt"), "x");
        return !result && result.error().code == FileError::kWriteNoPermission;
    }));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.txt")));
}

TEST(AtomicFile, ConcurrentWritersNeverLoosenTheProcessFileMask) {
    // The mask is shared by every thread of the process: a writer that even briefly cleared
    // it would let files made meanwhile by any thread come out writable for everyone.
    QTemporaryDir dir;
    // umask() returns the mask it replaces, which is kept so that the later tests run under the
    // original one.
    const mode_t saved = ::umask(022);
    // Also proves that the mask can be read here at all, which the watcher depends on.
    ASSERT_EQ(currentUmask(), 022u);
    std::atomic<bool> writing{true};
    std::atomic<bool> loosened{false};
    // Samples the mask for as long as the writers run. The flag is only ever set, so one differing
    // sample is enough to fail the test.
    std::thread watcher([&] {
        while (writing)
            if (currentUmask() != 022)
                loosened = true;
    });
    std::vector<std::thread> writers;
    // Four threads write 150 files each under names of their own, so no two compete for a target.
    // A failed ASSERT in the lambda ends only that thread's work.
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 150; ++i)
                ASSERT_TRUE(writeFileAtomically(dir.filePath(QStringLiteral("w%1-%2").arg(w).arg(i)), "x"));
        });
    for (std::thread& writer : writers)
        writer.join();
    // Cleared only after every writer has been joined, so the sampling spans all the writes; the
    // watcher would otherwise loop for ever.
    writing = false;
    watcher.join();
    const mode_t after = currentUmask();
    ::umask(saved);

    EXPECT_FALSE(loosened);
    EXPECT_EQ(after, 022u);
    for (const QString& name : entries(dir.path())) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(name)).constData(), &st), 0);
        // A new file asks for 0666, and the mask 022 takes away the write bits of group and
        // others, leaving 0644.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name.toStdString();
    }
}

TEST(AtomicFileWriter, StreamsIntoTheNamedTemporaryFileAndReplacesOnlyOnCommit) {
    QTemporaryDir dir;
    const QString target = dir.filePath("shot.tiff");
    // The temporary file lies in the target's own folder, since a rename cannot cross file
    // systems.
    const QString temp = dir.filePath(".vesk-export-1.tiff");
    ASSERT_TRUE(writeFileAtomically(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0604), 0);

    auto writer = AtomicFileWriter::create(target, temp);
    ASSERT_TRUE(writer) << writer.error().description.toStdString();
    QIODevice& device = (*writer)->device();
    // Nine bytes go in, then "head" overwrites the four placeholders: "xxxx-body" becomes
    // "head-body" and the size stays 9.
    ASSERT_EQ(device.write("xxxx-body"), 9);
    ASSERT_TRUE(device.seek(0)); // encoders go back to fill in lengths
    ASSERT_EQ(device.write("head"), 4);
    ASSERT_TRUE(device.seek(0));
    EXPECT_EQ(device.read(4), "head");
    EXPECT_EQ(device.size(), 9);
    ASSERT_TRUE((*writer)->finish());
    // After finish() the new content is complete under the temporary name, while the target still
    // holds the old one.
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(readAll(temp), "head-body");
    ASSERT_TRUE((*writer)->commit());
    EXPECT_EQ(readAll(target), "head-body");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // Destroying the writer after its commit must not remove the committed file or leave another
    // name behind.
    writer->reset();
    EXPECT_EQ(entries(dir.path()), QStringList{"shot.tiff"});
}

TEST(AtomicFileWriter, UncommittedOrDiscardedWritesLeaveNothingBehind) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a.png");
    const QString temp = dir.filePath(".vesk-export-2.png");
    {
        auto writer = AtomicFileWriter::create(target, temp);
        ASSERT_TRUE(writer);
        (*writer)->device().write("partial");
        EXPECT_TRUE(QFileInfo::exists(temp));
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // The same temporary name can be used again only because the first writer removed its file
    // when its scope ended.
    auto writer = AtomicFileWriter::create(target, temp);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->finish());
    EXPECT_TRUE((*writer)->discard());
    // A discard is final: the commit reports failure although finish() had succeeded, and no
    // target appears.
    EXPECT_FALSE((*writer)->commit());
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A temporary name that is taken is never written over.
    ASSERT_TRUE(writeFileAtomically(temp, "someone else's"));
    const auto taken = AtomicFileWriter::create(target, temp);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().underlying->code, EEXIST);
    // The refused create must neither empty nor delete the file that holds the name.
    EXPECT_EQ(readAll(temp), "someone else's");
}

// What a process that died between creating and renaming its temporary file left: only
// the writer's own names, only regular files, only once they are old.
TEST(AtomicFile, StaleTemporariesOfTheWriterAreRemovedAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Age is measured against the time handed to the clean-up, so setting file times back replaces
    // waiting.
    const QDateTime old = now.addSecs(-2 * 60 * 60);
    const auto make = [&](const QString& name, const QDateTime& modified) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        // Data still buffered would be written on closing and set the modification time to the
        // present again, so it is flushed before the time is set.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    make(QStringLiteral(".vesk-write-Ab3dEf6hIj9k"), old);       // a dead write
    make(QStringLiteral(".vesk-write-Zz0aaaaaaaaa"), now);       // one that may be running
    make(QStringLiteral(".vesk-write-short"), old);              // not of the writer's naming
    make(QStringLiteral(".vesk-write-Ab3dEf6hIj9k.png"), old);
    make(QStringLiteral("index.json"), old);
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral(".vesk-write-FolderFolder"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("index.json")), dir.filePath(QStringLiteral(".vesk-write-LinkLinkLink"))));

    removeStaleAtomicWriteTemporaries(dir.path(), now);
    QStringList left = entries(dir.path());
    // QDir sorts without regard to case by default. The plain sort compares character codes, which
    // puts "-Zz0" before "-short" as the expected list has it.
    left.sort();
    EXPECT_EQ(left, (QStringList{".vesk-write-Ab3dEf6hIj9k.png", ".vesk-write-FolderFolder", ".vesk-write-LinkLinkLink",
                                 ".vesk-write-Zz0aaaaaaaaa", ".vesk-write-short", "index.json"}))
        << left.join(' ').toStdString();
}
