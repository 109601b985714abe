/*
 * Runs the installer on small signed archives built in memory and checks what it leaves on disk,
 * what it returns and what it logs. The fixture's `request` zips the entries, signs the bytes and
 * fills in a request that should succeed; a test then changes the entries before signing, the
 * request after it, or the destination beforehand. Success is judged by the installed tree,
 * refusal by the error and by folders that hold what they held before. Two smaller tests cover the
 * order of versions and the refresh of the desktop entries.
 */
#include "update/installer/AppInstaller.h"

#include "support/LogLines.h"
#include "support/TestUpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

namespace vesk {
namespace {

using test::TestProgram;
using test::TestSigningKey;
using test::TestUpdateArchive;
using test::ZipEntry;

// Paths relative to the folder, hidden and system entries included, so that a leftover working
// folder or a broken link shows too. Sorted because the iterator promises no order.
QStringList listing(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A file that cannot be opened reads as empty, so a comparison with expected text fails in the
// caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A test's own world: the temporary root and the destination inside one folder, whose
// direct contents are watched, so anything an installation makes outside the two shows.
class InstallTest : public ::testing::Test {
protected:
    // The folders are made before the watch begins; otherwise the set-up itself would be reported
    // in TearDown.
    void SetUp() override {
        ASSERT_TRUE(m_base.isValid());
        root = m_base.filePath("cache");
        destination = m_base.filePath("apps");
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(destination));
        m_desktop = m_base.filePath("desktop");
        ASSERT_TRUE(QDir().mkpath(m_desktop));
        ASSERT_TRUE(QDir().mkpath(m_base.filePath("in")));
        // Non-blocking, because the usual case is that nothing happened and the read in TearDown
        // would otherwise wait for an event.
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(m_watch, 0);
        // The watch covers direct children of the base, not what happens deeper, so work inside
        // "cache" and "apps" raises no event.
        ASSERT_GE(inotify_add_watch(m_watch, QFile::encodeName(m_base.path()).constData(),
                                    IN_CREATE | IN_MOVED_TO),
                  0);
    }
    void TearDown() override {
        // The buffer is read as an inotify_event below and needs that type's alignment.
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
        // With no event the read returns -1, which passes. A positive count means something was
        // created or moved in, and the message names the first such entry.
        EXPECT_LE(got, 0) << "made beside the test's folders: "
                          << (got > 0 ? reinterpret_cast<inotify_event*>(buffer)->name : "");
        ::close(m_watch);
    }

    // Writes and signs the archive of `entries`; the request installs it as 0.2.0 build 2
    // over a running 0.1.0 build 1.
    InstallRequest request(const std::vector<ZipEntry>& entries) {
        const QByteArray bytes = TestUpdateArchive::zip(entries);
        // Inside "in", one level below the watched folder, so writing the archive is not reported.
        const QString archive = m_base.filePath("in/update.zip");
        EXPECT_TRUE(TestUpdateArchive::write(archive, bytes));
        InstallRequest r;
        r.archivePath = archive;
        // The signature covers exactly the bytes written. A test that changes the file afterwards
        // breaks it; one that changes the entries gets an archive with a valid signature.
        r.signature = key.sign(bytes);
        r.publicKey = key.publicKeyBase64();
        r.expectedBundleID = applicationIdentifier();
        r.expectedVersion = QStringLiteral("0.2.0");
        r.expectedBuild = QStringLiteral("2");
        r.runningVersion = QStringLiteral("0.1.0");
        r.runningBuild = QStringLiteral("1");
        r.temporaryRoot = root;
        r.destinationDirectory = destination;
        // Keeps the refresh of the desktop database away from the user's own menu entries.
        r.desktopEntryFolder = m_desktop;
        return r;
    }

    // No working folder is left in the temporary root or the destination.
    void expectNoWorkingFolders() {
        for (const QString& folder : {root, destination})
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                EXPECT_FALSE(name.startsWith("ruvo-")) << name.toStdString();
    }

    // A new key for each test; `request` signs with it and passes on its public half.
    TestSigningKey key = TestSigningKey::generate();
    QString root;
    QString destination;
    QString m_desktop;

private:
    QTemporaryDir m_base;
    int m_watch = -1;
};

TEST_F(InstallTest, InstallsTheSignedProgramIntoAnEmptyDestination) {
    const TestProgram program;
    const InstallResult<QString> installed = AppInstaller::install(request(program.entries()));
    ASSERT_TRUE(installed) << installed.error().errorDescription().toStdString();
    EXPECT_EQ(*installed, destination + "/Vesk");
    // The full list, so an extra file in the installed tree fails the test as much as a missing
    // one.
    EXPECT_EQ(listing(*installed), QStringList({"bin", "bin/vesk", "manifest.json", "share", "share/vesk",
                                                "share/vesk/readme.txt"}));
    EXPECT_EQ(readAll(*installed + "/share/vesk/readme.txt"), "hello\n");
    EXPECT_TRUE(QFileInfo(*installed + "/bin/vesk").isExecutable());
    // The working files in the temporary root are gone after a success too, not just after a
    // refusal.
    EXPECT_TRUE(listing(root).isEmpty());
    expectNoWorkingFolders();
    // The menu's cache was refreshed for the folder of desktop entries.
    EXPECT_TRUE(QFileInfo::exists(m_desktop + "/mimeinfo.cache"));
}

// As text "0.10.0" would sort before "0.9.9"; as numbers 10 is above 9 and the answer is 1.
// Missing parts count as zero, so "1.0" equals "1.0.0". A part may go up to 18446744073709551615,
// the largest 64-bit value; one more is unreadable.
TEST(VersionOrder, ComparesDottedNumbersNotText) {
    const struct {
        const char* a;
        const char* b;
        // 1 when `a` is newer, 0 when they are equal, -1 when it is older, empty when either side
        // cannot be read.
        std::optional<int> order;
    } cases[] = {
        {"0.10.0", "0.9.9", 1}, {"1.0", "1.0.0", 0}, {"0.2.0", "0.2.1", -1}, {"1.a", "1.0", std::nullopt},
        {"1..0", "1.0", std::nullopt}, {"-1", "0", std::nullopt},
        // Read strictly, as the feed check reads them: no blanks, signs or other digits.
        {" 0.2.0", "0.1.0", std::nullopt}, {"0.2.0 ", "0.1.0", std::nullopt}, {"+1", "0", std::nullopt},
        {"0.2.0", "0.1.0\n", std::nullopt}, {"\u0661.0", "0.1", std::nullopt}, {"1.", "1", std::nullopt},
        {"", "0", std::nullopt}, {"18446744073709551615", "18446744073709551614", 1},
        {"18446744073709551616", "0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppInstaller::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(DesktopEntryRefresh, AFailingToolIsOnlyAWarning) {
    QTemporaryDir base;
    const QString missing = base.filePath("no-such-folder");
    // The folder does not exist, so the tool exits with 1; the log line is where that shows.
    AppInstaller::refreshDesktopEntry(missing);
    EXPECT_EQ(test::loggedLines().last(), "[AppInstaller] update-desktop-database exit code=1: " + missing);
}

// One way to be refused. `entries` is called before signing and `change` after it, so a case picks
// whether the content is wrong under a good signature or the request no longer fits its archive.
struct Refusal {
    const char* what;
    std::function<void(InstallRequest&, const TestSigningKey&)> change;
    std::function<std::vector<ZipEntry>()> entries;
    InstallError::Code code;
    const char* detail; // nullptr: not checked
};

// The change is made before the entries are built, so the manifest inside the archive carries it.
std::vector<ZipEntry> programWith(const std::function<void(TestProgram&)>& change) {
    TestProgram program;
    change(program);
    return program.entries();
}

std::vector<ZipEntry> plainProgram() { return TestProgram().entries(); }

TEST_F(InstallTest, RefusesWhatItCannotTrustAndLeavesNothingBehind) {
    using C = InstallError::Code;
    // For the cases whose fault lies in the signed content: the request stays as it was made.
    const auto none = [](InstallRequest&, const TestSigningKey&) {};
    // The two archives of 0.0.9 meet different checks. Announced as 0.2.0, the first fails because
    // its manifest disagrees; announced as 0.0.9, the second agrees with its manifest but is not
    // newer than the running 0.1.0.
    const Refusal cases[] = {
        {"one byte flipped",
         [](InstallRequest& r, const TestSigningKey&) {
             QFile file(r.archivePath);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             QByteArray bytes = file.readAll();
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
             // Reading moved the position to the end. From the start, the same number of bytes
             // overwrites the file without changing its length.
             file.seek(0);
             file.write(bytes);
         },
         plainProgram, C::signatureInvalid, "signature does not match the archive"},
        {"signed with another key",
         [](InstallRequest& r, const TestSigningKey&) { r.signature = TestSigningKey::generate().sign(readAll(r.archivePath)); },
         plainProgram, C::signatureInvalid, "signature does not match the archive"},
        {"a signature of 63 bytes",
         [](InstallRequest& r, const TestSigningKey&) { r.signature = QByteArray::fromBase64(r.signature).left(63).toBase64(); },
         plainProgram, C::signatureInvalid, "malformed signature"},
        {"a signature that is not base64", [](InstallRequest& r, const TestSigningKey&) { r.signature = "not*base64!"; },
         plainProgram, C::signatureInvalid, "malformed signature"},
        {"a key setting of 31 bytes",
         [](InstallRequest& r, const TestSigningKey& k) { r.publicKey = k.publicKey.left(31).toBase64(); },
         plainProgram, C::signatureInvalid, AppInstaller::kInvalidKeyDetail},
        {"no key setting", [](InstallRequest& r, const TestSigningKey&) { r.publicKey.clear(); }, plainProgram,
         C::signatureInvalid, AppInstaller::kInvalidKeyDetail},
        {"an older archive announced as newer", none, [] { return programWith([](TestProgram& p) { p.version = "0.0.9"; }); },
         C::signatureInvalid, "version mismatch"},
        {"an older archive announced as itself",
         [](InstallRequest& r, const TestSigningKey&) { r.expectedVersion = "0.0.9"; },
         [] { return programWith([](TestProgram& p) { p.version = "0.0.9"; }); }, C::signatureInvalid,
         "not newer than the running version"},
        {"the running version and build again",
         [](InstallRequest& r, const TestSigningKey&) {
             // The archive is 0.2.0 build 2, so raising the running side to the same pair leaves
             // nothing newer to install.
             r.runningVersion = "0.2.0";
             r.runningBuild = "2";
         },
         plainProgram, C::signatureInvalid, "not newer than the running version"},
        {"two top-level folders", none,
         [] {
             auto entries = plainProgram();
             entries.push_back({"Other/", {}, ZipEntry::Kind::directory, 0755});
             return entries;
         },
         C::appNotFound, nullptr},
        {"a top-level folder without a manifest", none, [] { return std::vector<ZipEntry>{{"Vesk/bin", "x"}}; },
         C::appNotFound, nullptr},
        {"another identifier", none, [] { return programWith([](TestProgram& p) { p.id = "org.example.Other"; }); },
         C::bundleIDMismatch, nullptr},
        {"a name with a path", none, [] { return programWith([](TestProgram& p) { p.name = "../x"; }); },
         C::unsafeBundleName, "../x"},
        {"a hidden name", none, [] { return programWith([](TestProgram& p) { p.name = ".hidden"; }); },
         C::unsafeBundleName, ".hidden"},
        {"a file the manifest does not list", none,
         [] {
             auto entries = plainProgram();
             entries.push_back({"Vesk/extra", "x"});
             return entries;
         },
         C::signatureInvalid, "entry not in the manifest: extra"},
        {"a file that is not what the manifest says", none,
         [] {
             // The manifest was built with the old contents, so it no longer describes this file
             // although the signature over the archive is valid.
             auto entries = plainProgram();
             entries.back().data = "changed\n";
             return entries;
         },
         C::signatureInvalid, nullptr},
        {"a symbolic link in the program", none,
         [] {
             auto entries = plainProgram();
             entries.push_back({"Vesk/link", "/etc/passwd", ZipEntry::Kind::symlink, 0777});
             return entries;
         },
         C::signatureInvalid, "refused a bundle entry that is not a folder: Vesk/link"},
        {"a compression bomb", none,
         [] { return std::vector<ZipEntry>{{"Vesk/zeros", QByteArray(4 << 20, '\0'), ZipEntry::Kind::file, 0644, true}}; },
         C::resourceLimit, nullptr},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // A new archive for each case, since some of the changes alter the file itself.
        InstallRequest r = request(c.entries());
        c.change(r, key);
        const InstallResult<QString> result = AppInstaller::install(r);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), c.code) << result.error().errorDescription().toStdString();
        if (c.detail) {
            EXPECT_EQ(result.error().detail(), QString::fromUtf8(c.detail));
        }
        // The log gets a general line for a failed check; the precise detail stays in the error.
        if (c.code == C::signatureInvalid) {
            EXPECT_EQ(test::loggedLines().last(),
                      "[AppInstaller] Signature or source verification failed [system details unavailable]");
        }
        // The destination has to stay empty, so a refused program is not left there even in part.
        EXPECT_TRUE(listing(destination).isEmpty()) << listing(destination).join(' ').toStdString();
        EXPECT_TRUE(listing(root).isEmpty()) << listing(root).join(' ').toStdString();
    }
    expectNoWorkingFolders();
}

// Installs 0.1.0, then 0.2.0 over it while another process still reads from the first. The new
// tree has to take the place of the old one, not be written into its files.
TEST_F(InstallTest, ReplacesItsOwnInstallationAtomically) {
    TestProgram old;
    old.version = "0.1.0";
    old.build = "1";
    // A file that the new version lacks: its absence later shows that the trees were not merged.
    old.files.push_back({"share/vesk/old.txt", "the old tree\n"});
    InstallRequest first = request(old.entries());
    first.expectedVersion = "0.1.0";
    first.expectedBuild = "1";
    // The old version must itself be newer than what runs, or this first installation would be
    // refused.
    first.runningVersion = "0.0.1";
    ASSERT_TRUE(AppInstaller::install(first));

    // A process of the old program holds one of its files open across the swap.
    QProcess reader;
    // The shell opens the file as descriptor 3, prints "open", waits for a line on its input and
    // then prints the file through that descriptor.
    reader.start("/bin/sh",
                 {"-c", "exec 3< \"$1\"; echo open; read _; cat <&3", "sh", destination + "/Vesk/share/vesk/old.txt"});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_TRUE(reader.waitForReadyRead(30'000));
    // Having read "open", the test knows the file is held before the swap starts.
    ASSERT_EQ(reader.readAllStandardOutput(), "open\n");

    const InstallResult<QString> installed = AppInstaller::install(request(TestProgram().entries()));
    ASSERT_TRUE(installed) << installed.error().errorDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(*installed + "/share/vesk/old.txt"));
    EXPECT_TRUE(readAll(*installed + "/manifest.json").contains("\"0.2.0\""));

    // The newline ends the shell's read and lets it go on to print the file.
    reader.write("\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished());
    // A removed file keeps its contents for whoever has it open. Had the installer truncated or
    // rewritten it in place, this text would be different.
    EXPECT_EQ(reader.readAllStandardOutput(), "the old tree\n");
    expectNoWorkingFolders();
}

// Puts something else where the program belongs and expects a refusal that leaves it there. A
// folder is judged by the identifier in its manifest; a plain file or a link is refused for not
// being a folder.
TEST_F(InstallTest, LeavesAnythingButItsOwnInstallationAlone) {
    using C = InstallError::Code;
    struct Target {
        const char* what;
        // Creates the obstacle at `target`; `elsewhere` is a second folder for a case that needs
        // something to point to.
        std::function<void(const QString& target, const QString& elsewhere)> make;
        C code;
    };
    const Target targets[] = {
        {"another program's folder",
         [](const QString& target, const QString&) {
             TestProgram other;
             other.id = "org.example.Other";
             QDir().mkpath(target);
             TestUpdateArchive::write(target + "/manifest.json", other.manifest());
         },
         C::bundleIDMismatch},
        {"a plain file", [](const QString& target, const QString&) { TestUpdateArchive::write(target, "file"); },
         C::signatureInvalid},
        {"a link to a folder of ours",
         [](const QString& target, const QString& elsewhere) {
             // The folder behind the link carries the right manifest, so it is the link itself
             // that has to cause the refusal.
             QDir().mkpath(elsewhere);
             TestUpdateArchive::write(elsewhere + "/manifest.json", TestProgram().manifest());
             QFile::link(elsewhere, target);
         },
         C::signatureInvalid},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        const QString target = destination + "/Vesk";
        // Inside the temporary root, so making it raises no event in the watched base folder.
        const QString elsewhere = root + "/elsewhere";
        t.make(target, elsewhere);
        const QStringList before = listing(destination);
        const InstallResult<QString> result = AppInstaller::install(request(TestProgram().entries()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), t.code);
        // Compares names and places in the destination, not the contents of the files.
        EXPECT_EQ(listing(destination), before);
        if (t.code == C::bundleIDMismatch) {
            EXPECT_EQ(result.error().got(), "org.example.Other");
        } else {
            EXPECT_EQ(result.error().detail(), "refused to replace an install target that is not a folder");
        }
        expectNoWorkingFolders();
        // The first call takes away a plain file or the link, the second a folder; the next case
        // needs the place free.
        QFile::remove(target);
        QDir(target).removeRecursively();
        QDir(elsewhere).removeRecursively();
    }
}

} // namespace
} // namespace vesk
