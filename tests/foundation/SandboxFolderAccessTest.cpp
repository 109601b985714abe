/*
 * Checks how SandboxFolderAccess lets the user choose a save folder, where it opens the picker,
 * which "save as" folder it recalls, and whether a path lies inside a folder. The
 * ChooseSaveDirectory fixture uses a picker that answers only when told to, and writes
 * notifications and completions into one list so that their order can be compared. A choice always
 * goes through choose() first and m_picker.answer() second. The path tests build real files and
 * links in a temporary folder, because the answer depends on what is on disk.
 */
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/NotificationHub.h"
#include "foundation/SandboxFolderAccess.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Answers the folder chooser the way a user would, later, when the test says so.
class ScriptedPicker : public FolderPicker {
public:
    QString prompt;
    std::optional<QString> startDirectory;
    // Kept after an answer, so a test can take a copy and call it again. It is set by
    // pickFolder(), so answer() must come after that.
    Completion pending;

    void pickFolder(const QString& p, const std::optional<QString>& start, Completion done) override {
        prompt = p;
        startDirectory = start;
        pending = std::move(done);
    }
    void answer(const std::optional<QString>& folder) { pending(folder); }
};

class ChooseSaveDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_access.setFolderPicker(&m_picker);
        // The connection has no context object, so it lasts as long as m_hub, which is a member
        // like everything the lambda touches.
        QObject::connect(&m_hub, &NotificationHub::notified, [this](const QString& name, const QVariant& object) {
            m_events << name + "=" + object.toString();
        });
    }
    // Starts a choice and records what it reports.
    void choose() {
        m_access.chooseSaveDirectory([this](bool picked) {
            m_results.push_back(picked);
            // Goes into the same list as the notifications; this is what lets a test prove that
            // the change was announced before the completion.
            m_events << QStringLiteral("done");
        });
    }

    // A folder of the test's, made on the spot: only folders that exist and take files can
    // become the save folder.
    QString folder(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The order of the members is their order of construction: folder() needs m_dir, m_cfg needs
    // m_defaults and m_current, and m_access needs m_cfg and m_hub. Moving m_dir down would make
    // the folder calls use an object not yet built.
    QTemporaryDir m_dir;
    QString m_current = folder(QStringLiteral("current"));
    QString m_new = folder(QStringLiteral("new"));
    Defaults m_defaults{m_dir.filePath(QStringLiteral("defaults.json"))};
    // m_current is the save folder as long as the defaults hold none, which is why tests can
    // expect it while nothing is stored.
    Cfg m_cfg{m_defaults, m_current};
    NotificationHub m_hub;
    SandboxFolderAccess m_access{m_cfg, m_hub};
    ScriptedPicker m_picker;
    std::vector<bool> m_results;
    QStringList m_events;
};

TEST_F(ChooseSaveDirectory, WaitsForThePickerWithoutBlocking) {
    choose();
    EXPECT_EQ(m_picker.prompt, "Choose a new folder for Vesk");
    // choose() has returned and nothing is reported yet, so the call did not wait for the user.
    EXPECT_TRUE(m_results.empty());
    m_picker.answer(m_new);
    EXPECT_EQ(m_results, std::vector<bool>{true});
}

TEST_F(ChooseSaveDirectory, CancelChangesNothing) {
    choose();
    m_picker.answer(std::nullopt);
    EXPECT_EQ(m_results, std::vector<bool>{false});
    EXPECT_EQ(m_cfg.saveDirectory(), m_current);
    // m_current was never written to the defaults, so a stored value here could only come from the
    // cancelled choice.
    EXPECT_FALSE(m_defaults.object("vesk.saveDirectory"));
    EXPECT_EQ(m_events, QStringList{"done"});
}

TEST_F(ChooseSaveDirectory, PickingTheCurrentFolderPostsNothing) {
    choose();
    // The trailing slash makes the text differ while the folder is the same. The choice still
    // counts as picked, but nothing is stored or announced.
    m_picker.answer(m_current + u'/');
    EXPECT_EQ(m_results, std::vector<bool>{true});
    EXPECT_FALSE(m_defaults.object("vesk.saveDirectory"));
    EXPECT_EQ(m_events, QStringList{"done"});
}

TEST_F(ChooseSaveDirectory, NewFolderIsStoredAndAnnouncedBeforeCompletion) {
    choose();
    m_picker.answer(m_new);
    EXPECT_EQ(m_cfg.saveDirectory(), m_new);
    // A second Defaults object reads the file again, so this checks what reached the disk and not
    // what is in memory.
    EXPECT_EQ(Defaults(m_defaults.filePath()).string("vesk.saveDirectory"), m_new);
    EXPECT_EQ(m_events, (QStringList{"veskSaveDirectoryChanged=" + m_new, "done"}));
    // The write check leaves nothing behind.
    EXPECT_TRUE(QDir(m_new).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A folder no file can be made in would take every later capture down with it: it is
// refused with the reason, and the old folder stays.
TEST_F(ChooseSaveDirectory, FolderWithoutWriteAccessIsRefused) {
    QStringList alerts;
    m_access.setRefusalAlert([&alerts](const QString& folder, const QString& reason) { alerts << folder + ": " + reason; });
    // Missing, a file, and (below, as an ordinary user) a folder of someone else's.
    QFile file(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both paths are refused through the normal course of a choice: the completion reports false
    // and no change is announced.
    for (const QString& refused : {m_dir.filePath(QStringLiteral("gone")), file.fileName()}) {
        choose();
        m_picker.answer(refused);
    }
    EXPECT_EQ(m_results, (std::vector<bool>{false, false}));
    EXPECT_EQ(m_cfg.saveDirectory(), m_current);
    EXPECT_EQ(m_events, (QStringList{"done", "done"}));
    // Fatal, because the next line reads alerts[0].
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].startsWith(m_dir.filePath(QStringLiteral("gone")) + ": "));

    // The sandbox folder is open to others for reading only: "nobody" may see it, not
    // write into it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                        QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The parent was opened first, since a QTemporaryDir is private to its owner and others could
    // not even reach this folder. Others may now list and enter it, but not create files in it.
    ASSERT_TRUE(QFile::setPermissions(m_new, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString target = m_new;
    // Permission bits do not hold root back, so the attempt has to run without its privileges. The
    // outcome comes back as a single bool that joins all the conditions.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        bool refusedWithReason = false;
        choose();
        // Set while the choice is pending, which is early enough because the check runs only when
        // the picker answers. It replaces the alert from above, so alerts keeps its two entries.
        m_access.setRefusalAlert([&](const QString& folder, const QString& reason) {
            refusedWithReason = folder == target && !reason.isEmpty();
        });
        m_picker.answer(target);
        return refusedWithReason && m_results.back() == false && m_cfg.saveDirectory() == m_current;
    }));
}

TEST_F(ChooseSaveDirectory, CompletesOnceEvenWhenThePickerAnswersTwice) {
    choose();
    // A copy of the completion, called twice below. The second call brings a valid new folder, so
    // only the rule of completing once can keep it from being stored.
    const FolderPicker::Completion first = m_picker.pending;
    first(std::nullopt);
    first(m_new);
    EXPECT_EQ(m_results, std::vector<bool>{false});
    EXPECT_EQ(m_cfg.saveDirectory(), m_current);
}

TEST_F(ChooseSaveDirectory, WithoutAPickerItReportsCancel) {
    m_access.setFolderPicker(nullptr);
    choose();
    // No answer() was needed: without a picker the completion runs inside choose() itself.
    EXPECT_EQ(m_results, std::vector<bool>{false});
}

TEST(SandboxFolderAccess, StartsInTheVeskPicturesFolderWhenItExists) {
    // The test main points HOME at a sandbox that has a Pictures folder.
    const QString pictures = QDir::homePath() + "/Pictures";
    ASSERT_TRUE(QFileInfo(pictures).isDir());
    // Clears what an earlier run may have left, as the first check needs the folder to be absent.
    QDir(pictures + "/vesk").removeRecursively();
    EXPECT_EQ(SandboxFolderAccess::startDirectory(), pictures);

    // A file named "vesk" is not a folder to start in.
    QFile file(pictures + "/vesk");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(SandboxFolderAccess::startDirectory(), pictures);
    // The file has to go before mkpath() can make a folder of the same name.
    QFile::remove(pictures + "/vesk");

    ASSERT_TRUE(QDir().mkpath(pictures + "/vesk"));
    EXPECT_EQ(SandboxFolderAccess::startDirectory(), pictures + "/vesk");
    // Other tests share this home folder, so it is left as it was found.
    QDir(pictures + "/vesk").removeRecursively();
}

TEST(SandboxFolderAccess, PickerIsOpenedInTheStartDirectory) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, std::nullopt);
    NotificationHub hub;
    SandboxFolderAccess access(cfg, hub);
    ScriptedPicker picker;
    access.setFolderPicker(&picker);
    // The callback stays empty because the picker is never answered; only what it was asked
    // matters here.
    access.pickFolder("Pick", [](const std::optional<QString>&) {});
    EXPECT_EQ(picker.prompt, "Pick");
    EXPECT_EQ(picker.startDirectory, SandboxFolderAccess::startDirectory());
}

TEST(SandboxFolderAccess, LastSaveAsDirectory) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(defaults), std::nullopt);
    defaults.set("vesk.lastSaveAsDirectoryPath", QString(""));
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(defaults), std::nullopt);
    // The folder does not exist and is returned all the same, so a caller cannot take its
    // existence for granted.
    defaults.set("vesk.lastSaveAsDirectoryPath", QStringLiteral("/not/there/yet"));
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(defaults), "/not/there/yet");
    // A relative path is resolved against the current directory of the process, so the result is
    // absolute.
    defaults.set("vesk.lastSaveAsDirectoryPath", QStringLiteral("relative"));
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(defaults), QDir::currentPath() + "/relative");
}

// Paths relative to a temporary root holding:
//   shots/sub/a.png, shots-old/, link-to-shots -> shots, sub-link -> shots/sub,
//   and links in shots that lead nowhere yet: escape.png -> elsewhere/new.png,
//   escape-dir -> elsewhere (a file saved through them would land outside shots)
struct InsideCase {
    // Both paths are relative to the temporary root and may hold "..", "." or a trailing slash.
    const char* file;
    const char* folder;
    bool inside;
};

class IsInside : public ::testing::TestWithParam<InsideCase> {};

TEST_P(IsInside, ComparesResolvedComponents) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + "/shots/sub"));
    ASSERT_TRUE(QDir().mkpath(root + "/shots-old"));
    QFile file(root + "/shots/sub/a.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // QFile::link() takes the target first and the name of the link second.
    ASSERT_TRUE(QFile::link(root + "/shots", root + "/link-to-shots"));
    ASSERT_TRUE(QFile::link(root + "/shots/sub", root + "/sub-link"));
    // The target is never created, so this link and the next one dangle. The code under test has
    // to follow them by what they point to, as there is no file at the end to resolve.
    ASSERT_TRUE(QFile::link(root + "/elsewhere/new.png", root + "/shots/escape.png"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/shots/escape-dir"));

    const InsideCase& c = GetParam();
    // The paths are joined as plain text, so dots, slashes and links reach isURL() unresolved.
    EXPECT_EQ(SandboxFolderAccess::isURL(root + "/" + c.file, root + "/" + c.folder), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsInside,
    ::testing::Values(InsideCase{"shots", "shots", true},
                      InsideCase{"shots/", "shots", true},
                      InsideCase{"shots/sub/a.png", "shots", true},
                      InsideCase{"shots/sub/not-yet.png", "shots", true},
                      InsideCase{"shots/new/deeper/not-yet.png", "shots", true},
                      InsideCase{"shots-old", "shots", false},
                      InsideCase{"shots-old/x.png", "shots", false},
                      InsideCase{"Shots/sub/a.png", "shots", false},
                      InsideCase{"shots", "shots/sub", false},
                      InsideCase{"link-to-shots/sub/a.png", "shots", true},
                      InsideCase{"link-to-shots/new.png", "shots", true},
                      InsideCase{"shots/sub/a.png", "link-to-shots", true},
                      InsideCase{"sub-link/a.png", "shots", true},
                      InsideCase{"sub-link/../a.png", "shots", true}, // ".." of the link's target
                      InsideCase{"shots/../shots-old/x.png", "shots", false},
                      InsideCase{"shots/./sub/../sub/a.png", "shots/sub", true},
                      InsideCase{"shots/missing/../../shots-old", "shots", false},
                      InsideCase{"shots/escape.png", "shots", false},
                      InsideCase{"shots/escape-dir/new.png", "shots", false}));

} // namespace
