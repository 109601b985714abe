/*
 * Checks a folder picker that shows a Qt file dialog and answers through a callback. The fixture's
 * pick() starts it on a temporary folder and gathers the answers in a list, so a test sees both
 * what was answered and how often. Each test then finds the open dialog among the application's
 * windows and ends it by cancelling, accepting or deleting it.
 */
#include "ui/FileDialogFolderPicker.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class FileDialogPicker : public ::testing::Test {
protected:
    void pick() {
        m_picker.pickFolder("Choose a new folder for Vesk", m_dir.path(), [this](const std::optional<QString>& folder) {
            m_answers.push_back(folder);
        });
    }
    QTemporaryDir m_dir;
    FileDialogFolderPicker m_picker;
    std::vector<std::optional<QString>> m_answers;
};

TEST_F(FileDialogPicker, ShowsAFolderChooserWithoutWaitingForIt) {
    pick();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(dialog->windowTitle(), "Choose a new folder for Vesk");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)); // folders can be created
    // Canonical paths are compared, since a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    // openDialog() takes the first visible file dialog, so one left open here could be mistaken
    // for the next test's.
    dialog->reject();
}

TEST_F(FileDialogPicker, CancelAnswersAbsentOnceAndClosesTheDialog) {
    pick();
    QPointer<QFileDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    // Waiting for the dialog to be gone, not for the first answer, lets a second answer sent on
    // the way show up in the list.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(m_answers, std::vector<std::optional<QString>>{std::nullopt});
}

TEST_F(FileDialogPicker, AcceptAnswersTheChosenFolderOnce) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("shots"));
    pick();
    QPointer<QFileDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->selectFile(m_dir.filePath("shots"));
    QMetaObject::invokeMethod(dialog, "accept"); // a protected slot, as the Choose button calls it
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    ASSERT_EQ(m_answers.size(), 1u);
    ASSERT_TRUE(m_answers[0].has_value());
    EXPECT_EQ(QDir(*m_answers[0]).canonicalPath(), QDir(m_dir.filePath("shots")).canonicalPath());
}

TEST_F(FileDialogPicker, DialogDestroyedWithoutAnAnswerStillAnswersOnce) {
    pick();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // No events are processed after this, so the answer has to come from within the destruction
    // itself.
    delete dialog;
    EXPECT_EQ(m_answers, std::vector<std::optional<QString>>{std::nullopt});
}

} // namespace
