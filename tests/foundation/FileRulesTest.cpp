/*
 * Checks the rules that decide which names and paths the program accepts, and how files get
 * temporary or final names. Most tests walk a table of inputs and expected verdicts, with near
 * misses beside the accepted forms. Rules that judge text alone get made-up paths, while those
 * that depend on links or existing files get a real temporary tree with links leading inward,
 * outward and nowhere. The library tests also compare a reusable folder test with the one-off
 * function, and one changes the shared configuration and puts it back.
 */
#include "foundation/FileRules.h"

#include "foundation/Cfg.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vesk;

namespace {

TEST(FileRules, ExportTempFileIsHiddenBesideTheTarget) {
    // Upper-case hex digits without braces, matched from start to end so that nothing extra can
    // hide around the UUID.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    struct Case {
        const char* target;
        const char* folder;
        const char* extension;
    };
    // The extension is what follows the last dot, with its case kept: "shot.final.JPEG" gives
    // "JPEG". A name without a dot, or with just a leading one, gets "tmp". A target in the root
    // folder must not produce a double slash.
    for (const Case& c : {Case{"/home/u/Pictures/shot.png", "/home/u/Pictures/", "png"},
                          Case{"/home/u/Pictures/shot.final.JPEG", "/home/u/Pictures/", "JPEG"},
                          Case{"/home/u/Pictures/README", "/home/u/Pictures/", "tmp"},
                          Case{"/home/u/Pictures/.hidden", "/home/u/Pictures/", "tmp"},
                          Case{"/shot.gif", "/", "gif"}}) {
        const QString temp = makeExportTempURL(QString::fromUtf8(c.target));
        const QString folder = QString::fromUtf8(c.folder);
        ASSERT_TRUE(temp.startsWith(folder + ".vesk-export-")) << temp.toStdString();
        // 13 is the length of ".vesk-export-". Cutting that and the folder in front, and the
        // suffix behind, should leave exactly the 36 characters of the UUID.
        const QString rest = temp.mid(folder.size() + 13);
        const QString suffix = QLatin1Char('.') + QString::fromUtf8(c.extension);
        ASSERT_TRUE(rest.endsWith(suffix)) << temp.toStdString();
        EXPECT_TRUE(uuid.match(rest.chopped(suffix.size())).hasMatch()) << temp.toStdString();
    }
    // Two exports to one target need different temporary files, so the name is new at each call.
    EXPECT_NE(makeExportTempURL("/a/b.png"), makeExportTempURL("/a/b.png"));
}

TEST(FileRules, RenameWithoutReplacingTakesOnlyAFreeName) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Returns a bool so that the caller can assert on it. The file is closed on return, so its
    // bytes are written before the rename.
    const auto make = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(make(at("taken"), "kept"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // QFile::exists() follows links and reports false for this one, yet the name is taken. A check
    // built on exists() would wrongly treat it as free.
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling")));
    for (const char* taken : {"taken", "folder", "dangling"}) {
        SCOPED_TRACE(taken);
        ASSERT_TRUE(make(at("new"), "new"));
        // The result is the error number itself, with 0 for success. A refused rename leaves the
        // source in place, which the next line checks.
        EXPECT_EQ(renameWithoutReplacing(at("new"), at(taken)), EEXIST);
        EXPECT_TRUE(QFile::exists(at("new")));
    }
    // Neither the refused rename nor anything else may have created a file through the dangling
    // link.
    EXPECT_FALSE(QFile::exists(at("nowhere")));
    QFile kept(at("taken"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));

    EXPECT_EQ(renameWithoutReplacing(at("new"), at("free")), 0);
    EXPECT_FALSE(QFile::exists(at("new")));
    EXPECT_TRUE(QFile::exists(at("free")));
    EXPECT_EQ(renameWithoutReplacing(at("missing"), at("other")), ENOENT);
}

TEST(FileRules, ValidatedFileURLTakesAbsoluteCleanPathsOfAllowedKinds) {
    const auto& images = allowedImageFileExtensions();
    EXPECT_EQ(images.size(), 9);
    struct Case {
        // An absent path and an empty one are separate inputs, and both are refused.
        std::optional<QString> path;
        bool valid;
    };
    // Paths are judged as text, without looking at the disk. Those with "..", "." or a double
    // slash are refused instead of being tidied, and "~" is not expanded. The extension is matched
    // whatever its case, so "PNG" passes, while "/home/u/.png" counts as a hidden name without an
    // extension.
    const Case cases[] = {
        {QStringLiteral("/home/u/shot.PNG"), true},
        {QStringLiteral("/home/u/scan.tiff"), true},
        {QStringLiteral("/home/u/doc.pdf"), true},
        {QStringLiteral("/home/u/missing/never.jp2"), true}, // need not exist
        {std::nullopt, false},
        {QStringLiteral("home/u/shot.png"), false},
        {QStringLiteral("~/shot.png"), false},
        {QStringLiteral("/home/u/sh") + QChar(u'\0') + QStringLiteral("ot.png"), false},
        {QStringLiteral("/home/u/anim.gif"), false},
        {QStringLiteral("/home/u/noextension"), false},
        {QStringLiteral("/home/u/.png"), false},
        {QStringLiteral("/tmp/../etc/x.png"), false},
        {QStringLiteral("/home/u/./shot.png"), false},
        {QStringLiteral("/home//u/shot.png"), false},
        {QStringLiteral("/home/u/shot.png/"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        const auto result = validatedFileURL(c.path, images);
        EXPECT_EQ(result.has_value(), c.valid) << c.path.value_or("<absent>").toStdString();
        if (result) {
            // An accepted path comes back exactly as it was given, including the case of its
            // extension.
            EXPECT_EQ(*result, *c.path);
        }
    }
}

TEST(FileRules, SafeFileNames) {
    // A backslash is refused although Linux allows it in names. The zero character is appended as
    // a QChar because it would end a plain C string.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("/"), QStringLiteral("a\\b"), QStringLiteral("a") + QChar(u'\0')}) {
        EXPECT_FALSE(isSafeFileName(name)) << name.toStdString();
    }
    // Just the exact names "." and ".." are special; "..hidden" and "..." are ordinary names.
    for (const QString& name : {QStringLiteral("..hidden"), QStringLiteral("...") , QStringLiteral("my shot.png"),
                                QStringLiteral(".vesk"), QStringLiteral("Bildschirmfoto äöü.png")}) {
        EXPECT_TRUE(isSafeFileName(name)) << name.toStdString();
    }
}

// Builds a project folder with one link that stays inside, one that leads to another folder and
// one that leads nowhere, plus a link to the folder itself. Files named rec.mp4 exist at two
// levels, so a test that looked at the name alone would be caught.
class SameFolderSidecar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.filePath("project");
        m_other = m_root.filePath("other");
        ASSERT_TRUE(QDir().mkpath(m_folder + "/sub"));
        ASSERT_TRUE(QDir().mkpath(m_other));
        touch(m_folder + "/rec.mp4");
        touch(m_folder + "/sub/rec.mp4");
        touch(m_other + "/rec.mov");
        ASSERT_TRUE(QFile::link(m_other + "/rec.mov", m_folder + "/linked.mov"));
        ASSERT_TRUE(QFile::link(m_folder + "/rec.mp4", m_folder + "/alias.mp4"));
        ASSERT_TRUE(QFile::link(m_root.filePath("nowhere"), m_folder + "/dangling.mp4"));
        ASSERT_TRUE(QFile::link(m_folder, m_root.filePath("folderlink")));
    }
    // Creates an empty file. The ASSERT macros need a function returning void, and a failure ends
    // just this helper.
    static void touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
    QString m_folder;
    QString m_other;
};

TEST_F(SameFolderSidecar, AcceptsOnlyFilesThatReallyLieInTheFolder) {
    const QString link = m_root.filePath("folderlink");
    struct Case {
        QString candidate;
        QString folder;
        bool accepted;
    };
    // What counts is where the path leads, not how it is written. "sub/../rec.mp4" is refused for
    // the folder "sub" because it ends up in the parent, while "./rec.mp4" is accepted. A file not
    // yet written passes, but a dangling link does not, since it points elsewhere. Candidate and
    // folder must both be absolute.
    const Case cases[] = {
        {m_folder + "/rec.mp4", m_folder, true},
        {m_folder + "/rec.mp4", m_folder + "/", true},
        {m_folder + "/./rec.mp4", m_folder, true},
        {m_folder + "/not-yet-written.mp4", m_folder, true},
        {m_folder + "/alias.mp4", m_folder, true},   // a link that stays in the folder
        {link + "/rec.mp4", link, true},             // the folder itself reached through a link
        {m_folder + "/..", m_folder, false},
        {m_folder + "/sub/rec.mp4", m_folder, false},
        {m_folder + "/sub/../rec.mp4", m_folder + "/sub", false},
        {m_folder + "/linked.mov", m_folder, false}, // a link to a file elsewhere
        {m_folder + "/dangling.mp4", m_folder, false},
        {m_other + "/rec.mov", m_folder, false},
        {"rec.mp4", ".", false},                     // not absolute
        {m_folder + "/rec.mp4", "project", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSameFolderSidecar(c.candidate, c.folder), c.accepted)
            << c.candidate.toStdString() << " in " << c.folder.toStdString();
    }
}

TEST(FileRules, AnnotationSidecarNames) {
    const QString main = QStringLiteral("shot.png");
    const QString uuid = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    struct Case {
        QString name;
        bool accepted;
    };
    // The accepted form is the main name, ".annotation-", a bare UUID and an image extension, with
    // UUID and extension in either case. left(35) drops the last digit. The "X" case replaces the
    // first hyphen, at index 8, so the length is still 36 and a check of length alone would miss
    // it.
    const Case cases[] = {
        {main + ".annotation-" + uuid + ".PNG", true},
        {main + ".annotation-" + uuid.toLower() + ".webp", true},
        {main + ".annotation-" + uuid + ".jpeg", true},
        {main + ".annotation-" + uuid + ".Jpg", true},
        {main + ".annotation-" + uuid + ".gif", false},
        {main + ".annotation-" + uuid, false},
        {main + ".annotation-not-a-uuid.png", false},
        {main + ".annotation-{" + uuid + "}.png", false},
        {main + ".annotation-" + uuid.left(35) + ".png", false},
        {main + ".annotation-" + uuid.left(8) + "X" + uuid.mid(9) + ".png", false},
        {"x" + main + ".annotation-" + uuid + ".png", false},       // main name only further inside
        {"other.png.annotation-" + uuid + ".png", false},
        {main + ".annotation-" + uuid + ".png/x", false},
        {"Shot.png.annotation-" + uuid + ".png", false},            // the main name is case-sensitive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAnnotationSidecarName(c.name, main), c.accepted) << c.name.toStdString();
    }
}

} // namespace

TEST(FileRules, InsideManagedLibraryMeansStrictlyBelowTheResolvedFolder) {
    QTemporaryDir root;
    const QString library = root.filePath("library");
    ASSERT_TRUE(QDir().mkpath(library + "/sub"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("library-other")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("desk")));
    // The temporary QFile creates the file and closes it at the end of the statement, leaving it
    // empty; just its presence matters here.
    QFile(library + "/shot.png").open(QIODevice::WriteOnly);
    QFile(root.filePath("desk/out.png")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(library + "/shot.png", root.filePath("desk/into.png")));
    ASSERT_TRUE(QFile::link(library, root.filePath("librarylink")));
    ASSERT_TRUE(QFile::link(root.filePath("desk/out.png"), library + "/outward.png"));
    ASSERT_TRUE(QFile::link(root.filePath("nowhere"), library + "/dangling.png"));

    struct Case {
        QString path;
        QString folder;
        bool inside;
    };
    // Both path and folder are resolved before the comparison, so links into the library count as
    // inside and links out of it do not. The folder itself is not inside, however it is written:
    // "library/sub/.." is the library again. "library-other" shows that a shared text prefix is
    // not enough; the match has to end at a path separator.
    const Case cases[] = {
        {library + "/shot.png", library, true},
        {library + "/sub/new.png", library, true},        // need not exist
        {library + "/sub/deeper/new.png", library, true},
        {root.filePath("desk/into.png"), library, true},  // a link that resolves into it
        {root.filePath("librarylink/shot.png"), library, true},
        {library + "/shot.png", root.filePath("librarylink"), true},
        {library + "/dangling.png", library, true},       // judged as written
        {library, library, false},
        {library + "/", library, false},
        {library + "/sub/..", library, false},
        {root.path(), library, false},
        {root.filePath("library-other/a.png"), library, false}, // same prefix, other folder
        {library + "/../desk/out.png", library, false},
        {library + "/outward.png", library, false},       // a link that leads out of it
        {"relative/shot.png", library, false},
        {root.filePath("librarylink/new.png"), library, true}, // in a folder that is a link into it
        {root.filePath("desk/new.png"), library, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideManagedLibrary(c.path, c.folder), c.inside) << c.path.toStdString() << " in "
                                                                      << c.folder.toStdString();
    // One folder test for many paths, which resolves each folder holding them once, judges
    // every one as a test of its own does, whatever came before it.
    const ManagedLibraryFolder inLibrary(library), inLink(root.filePath("librarylink"));
    // The table names two folders, library and librarylink, and each has its own test object. The
    // first round meets the paths fresh; the second asks the same objects again, so a wrongly
    // remembered folder would show up as a changed answer.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ((c.folder == library ? inLibrary : inLink).contains(c.path), c.inside)
                << c.path.toStdString() << " in " << c.folder.toStdString() << ", round " << round;
}

TEST(FileRules, InsideManagedLibraryReadsTheSaveFolderAtEveryCall) {
    QTemporaryDir root;
    Cfg& cfg = Cfg::shared();
    // The configuration is shared by the process, so the old save folder is put back at the end.
    // The checks between are EXPECTs, which let the test go on to that line even when one fails.
    const QString before = cfg.saveDirectory();
    cfg.setSaveDirectory(root.filePath("one"));
    // The form with one argument takes the configured save folder as the library. Neither "one"
    // nor "two" is created on disk, so the verdict cannot depend on the folder existing.
    EXPECT_TRUE(isInsideManagedLibrary(root.filePath("one/a.png")));
    cfg.setSaveDirectory(root.filePath("two"));
    EXPECT_FALSE(isInsideManagedLibrary(root.filePath("one/a.png")));
    EXPECT_TRUE(isInsideManagedLibrary(root.filePath("two/a.png")));
    cfg.setSaveDirectory(before);
}

// The UUID of a valid text is Qt's reading of it; every other text has none.
TEST(FileRules, UuidTextsReadAsQtReadsThem) {
    for (int i = 0; i < 50; ++i) {
        const QUuid id = QUuid::createUuid();
        // toString() writes lower-case digits, so both cases of the same UUID are tried.
        for (const QString& text : {id.toString(QUuid::WithoutBraces), id.toString(QUuid::WithoutBraces).toUpper()}) {
            const auto parsed = parseUuidText(text);
            ASSERT_TRUE(parsed) << text.toStdString();
            EXPECT_EQ(*parsed, QUuid::fromString(text));
            EXPECT_EQ(*parsed, id);
        }
    }
    // The all-zero text is valid and yields a null QUuid inside a filled optional. Callers must
    // therefore test the optional, not isNull(), to learn whether the text was accepted.
    EXPECT_EQ(parseUuidText(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    // Near misses: empty, in braces, one digit short, one too many, a hyphen moved to the end, the
    // non-hex letter "g", and a space in place of the first digit. The last three are still 36
    // characters long, so length alone does not decide.
    for (const char* text : {"", "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f",
                             "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f00", "0f1e2d3c4b5a-6978-8796-a5b4c3d2e1f0-",
                             "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg", " f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})
        EXPECT_EQ(parseUuidText(QString::fromLatin1(text)), std::nullopt) << text;
}
