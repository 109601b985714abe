// The Qt forms of the main window's dialogs, answered through real input on the display.
#include "app/alerts/FileDialogExportedFilePicker.h"
#include "app/alerts/MessageBoxMainWindowAlerts.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::waitUntil;

// Returns the application's active modal widget if it is a visible Dialog, or null if none turned
// up in time. It must run while the modal call is blocking, so the tests below call it from a zero
// timer. The result may still lack the focus if the click did not help either; callers check only
// for null.
template <typename Dialog>
Dialog* waitForActiveDialog() {
    Dialog* dialog = nullptr;
    // The lambda writes to the outer pointer on each poll, so after a timeout it still tells a
    // dialog without focus from no dialog at all.
    waitUntil([&] {
        dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() && dialog->isActiveWindow();
    });
    if (dialog && !dialog->isActiveWindow()) {
        // A busy window manager may not pass the focus on; a click on the title bar does.
        test::XTestInput input;
        const QRect frame = dialog->frameGeometry();
        // The frame geometry includes the window manager's decoration, so four pixels below its
        // top edge is title bar and not dialog content.
        input.click(QPointF(frame.center().x(), frame.top() + 4));
        waitUntil([&] { return dialog->isActiveWindow(); });
    }
    return dialog;
}

// Finds a visible button at any depth whose text matches exactly, or null. The visibility check
// matters because a dialog may own buttons it does not show.
QAbstractButton* buttonTitled(QWidget* dialog, const QString& title) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible())
            return button;
    }
    return nullptr;
}

TEST(MainWindowDialogs, DiscardPromptIsAWarningAnsweredByAClick) {
    MessageBoxMainWindowAlerts alerts;
    QStringList titles;
    bool iconIsWarning = false;
    QString informative;
    // Queued before the blocking call below and run by the dialog's own event loop. The locals
    // captured by reference outlive it, since they belong to the test body.
    QTimer::singleShot(0, [&] {
        auto* box = waitForActiveDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        iconIsWarning = box->icon() == QMessageBox::Warning;
        informative = box->informativeText();
        for (QAbstractButton* button : box->buttons())
            titles << button->text();
        QAbstractButton* discard = buttonTitled(box, QStringLiteral("Discard"));
        ASSERT_NE(discard, nullptr);
        // The display takes screen positions, so the button's centre is mapped out of its own
        // coordinates first.
        test::XTestInput().click(QPointF(discard->mapToGlobal(discard->rect().center())));
    });
    EXPECT_EQ(alerts.askToDiscard(QStringLiteral("Unsaved annotations"), QStringLiteral("Switch?")),
              MainWindowAlerts::SwitchAnswer::discard);
    EXPECT_TRUE(iconIsWarning);
    EXPECT_EQ(informative, QStringLiteral("Switch?"));
    // Checks that both titles are present and leaves their order and any further buttons open.
    EXPECT_TRUE(titles.contains(QStringLiteral("Discard")) && titles.contains(QStringLiteral("Cancel")));

    // Escape is "Cancel"; Return answers the warning's one "OK".
    QTimer::singleShot(0, [&] {
        ASSERT_NE(waitForActiveDialog<QMessageBox>(), nullptr);
        test::XTestInput().key(XK_Escape);
    });
    EXPECT_EQ(alerts.askToDiscard(QStringLiteral("Unsaved annotations"), QStringLiteral("Switch?")),
              MainWindowAlerts::SwitchAnswer::cancel);
    // showWarning returns nothing to compare, so this flag shows that the lambda got past its
    // ASSERT and sent the key.
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* box = waitForActiveDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->text(), QStringLiteral("File not found"));
        test::XTestInput().key(XK_Return);
        answered = true;
    });
    alerts.showWarning(QStringLiteral("File not found"), QStringLiteral("a.png no longer exists at the expected location."));
    EXPECT_TRUE(answered);
}

TEST(MainWindowDialogs, OpenPanelStartsAtTheRecordedCopyAndReturnsTheChoice) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("shot-copy.png"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a real PNG: this test goes by the file's name and place, not its content.
    file.write("png");
    file.close();

    ExportedFilePicker::Request request;
    request.types = {{QStringLiteral("PNG"), {QStringLiteral("png")}}, {QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}}};
    request.message = QStringLiteral("Choose the exported file for this item");
    request.prompt = QStringLiteral("Choose");
    request.directory = folder.path();
    request.fileName = QStringLiteral("shot-copy.png");

    FileDialogExportedFilePicker picker;
    QString title;
    QString typed;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = waitForActiveDialog<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        // The object name of the name field in Qt's own file dialog; a native platform dialog
        // would have no such child.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The field may be filled after the dialog becomes active, so it is read only once it
        // holds text.
        waitUntil([&] { return !name->text().isEmpty(); });
        typed = name->text();
        EXPECT_NE(buttonTitled(dialog, QStringLiteral("Choose")), nullptr);
        // Nothing is typed, so the returned path can only come from the request: its directory
        // plus "shot-copy.png", which is the file made above.
        test::XTestInput().key(XK_Return);
    });
    EXPECT_EQ(picker.chooseExportedFile(request), copy);
    EXPECT_EQ(title, request.message);
    EXPECT_EQ(typed, QStringLiteral("shot-copy.png"));
    // Both types end up in one filter: the labels PNG and JPEG joined by a comma, then the three
    // extensions as patterns.
    EXPECT_EQ(filters, QStringList{QStringLiteral("PNG, JPEG (*.png *.jpg *.jpeg)")});

    QTimer::singleShot(0, [&] {
        ASSERT_NE(waitForActiveDialog<QFileDialog>(), nullptr);
        test::XTestInput().key(XK_Escape);
    });
    // The same request with its name already suggested must still give no path after Escape.
    EXPECT_EQ(picker.chooseExportedFile(request), std::nullopt);
}

} // namespace
} // namespace vesk
