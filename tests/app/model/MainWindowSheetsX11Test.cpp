// The Save As and open sheets of the main window model as Qt shows them, answered with
// real keys on the display.
#include "MainWindowFixture.h"

#include "app/alerts/SheetMainWindowPanels.h"
#include "export/view/ImageSavePanel.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

class MainWindowSheets : public test::MainWindowFixture {
public:
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_outside = m_root.path() + QStringLiteral("/exports");
        ASSERT_TRUE(QDir().mkpath(m_outside));
        hostWindow.setWindowTitle(QStringLiteral("Vesk"));
        hostWindow.setGeometry(80, 80, 1000, 700);
    }
    void showHost() {
        hostWindow.show();
        ASSERT_TRUE(waitUntil([&] { return hostWindow.isVisible(); }));
        vm->setPanels(&sheets);
    }
    template <typename Dialog>
    Dialog* waitForSheet() {
        Dialog* dialog = nullptr;
        waitUntil([&] {
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        if (dialog && !waitUntil([&] { return dialog->isActiveWindow(); }, std::chrono::seconds(3))) {
            const QRect frame = dialog->frameGeometry();
            test::XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
            waitUntil([&] { return dialog->isActiveWindow(); });
        }
        return dialog;
    }
    // Replaces the text of the focused name field by `text` and confirms it with Return.
    static void typeAndConfirm(QLineEdit& field, const QString& text) {
        field.setFocus();
        field.selectAll();
        waitUntil([&] { return field.hasFocus(); });
        test::XTestInput input;
        input.type(text);
        waitUntil([&] { return field.text() == text; });
        input.key(XK_Return);
    }

    QString m_outside;
    QWidget hostWindow;
    SheetMainWindowPanels sheets{[this] { return &hostWindow; }};
};

TEST_F(MainWindowSheets, SaveAsSheetWritesTheNamedFile) {
    start({imageEntryFor(1, "a.png")});
    showHost();
    Cfg::shared().defaults().set(QStringLiteral("vesk.lastSaveAsDirectoryPath"), m_outside);
    vm->saveAsImage();
    auto* panel = waitForSheet<ImageSavePanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->parentWidget(), &hostWindow);
    EXPECT_EQ(panel->nameFieldText(), QStringLiteral("a.png"));
    test::ScreenGrab().grabWidget(*panel).save(QStringLiteral("/tmp/vesk-save-as-sheet.png"));

    typeAndConfirm(*panel->nameField(), QStringLiteral("sheet.png"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(m_outside + QStringLiteral("/sheet.png")); }));
    EXPECT_EQ(vm->userSavedURL(), m_outside + QStringLiteral("/sheet.png"));
}

TEST_F(MainWindowSheets, OpenVideoSheetOffersMoviesAndOpensTheChosenOne) {
    start({imageEntryFor(1, "a.png")});
    writeMovie(m_outside + QStringLiteral("/clip.mp4"));
    showHost();
    vm->presentOpenVideoPanel();
    auto* dialog = waitForSheet<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->nameFilters().constFirst().contains(QStringLiteral("*.mp4")));
    EXPECT_TRUE(dialog->nameFilters().constFirst().contains(QStringLiteral("*.mov")));
    test::ScreenGrab().grabWidget(*dialog).save(QStringLiteral("/tmp/vesk-open-video-sheet.png"));

    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    typeAndConfirm(*field, m_outside + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(waitUntil([&] { return vm->mode() != MainWindowMode::image; })) << field->text().toStdString();
    waitForVideoLoad();
    EXPECT_EQ(vm->mode(), MainWindowMode::video);
}

} // namespace
} // namespace vesk
