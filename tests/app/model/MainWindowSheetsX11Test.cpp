// The Save As, open, export and copy sheets of the main window model as Qt shows them,
// answered with real keys and clicks on the display.
#include "MainWindowFixture.h"

#include "PatternMovie.h"
#include "app/alerts/SheetMainWindowPanels.h"
#include "export/view/ExportProgressSheet.h"
#include "export/view/ImageSavePanel.h"
#include "export/view/Mp4ProgressView.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SandboxFolderAccess.h"
#include "platform/dbus/FileManagerReveal.h"
#include "support/LogLines.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QDBusContext>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

// A file manager on the session bus that records what it was asked to show.
class RecordingFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
    int calls = 0;

public slots:
    // The slot's name and its two arguments form the D-Bus method that callers look up, so neither
    // can change. The second argument is not recorded.
    void ShowItems(const QStringList& uris, const QString&) {
        shownUris = uris;
        ++calls;
    }
};

// What the clipboard offers as `type` to another X client.
QByteArray clipboardOfAnotherClient(const char* type) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                          QStringLiteral("-t"), QString::fromLatin1(type)});
    if (!xclip.waitForStarted())
        return {};
    // This process may own the clipboard and must then answer xclip from its event loop. Blocking
    // until xclip ends would leave both waiting for each other.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    // A type that nobody offers makes xclip fail, which gives the same empty result as a missing
    // xclip.
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// Puts the real sheets in place of the panels that the other tests answer in code. A test starts
// the model, calls showHost(), asks the model for a panel, finds the sheet with waitForSheet() and
// answers it through X input events. Those events go to whatever window has the focus, so the
// helpers wait for visibility, activation and focus before they send any.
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
        // The model must exist by now, so start() comes before showHost(). From here on its
        // requests open real dialogs over hostWindow.
        vm->setPanels(&sheets);
    }
    template <typename Dialog>
    Dialog* waitForSheet() {
        Dialog* dialog = nullptr;
        waitUntil([&] {
            // The cast gives null while another kind of dialog is modal, so the wait goes on until
            // the wanted type is up. If it does not come, the caller gets null and has to check.
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        if (dialog && !waitUntil([&] { return dialog->isActiveWindow(); }, std::chrono::seconds(3))) {
            const QRect frame = dialog->frameGeometry();
            // A sheet that is not activated within three seconds is clicked in its title bar, 4
            // pixels below the top of the frame: with the top at 100 the click lands at 104, clear
            // of the buttons and fields inside.
            test::XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
            waitUntil([&] { return dialog->isActiveWindow(); });
        }
        return dialog;
    }
    // Replaces the text of the focused name field by `text` and confirms it with Return.
    static void typeAndConfirm(QLineEdit& field, const QString& text) {
        field.setFocus();
        field.selectAll();
        // Keys sent before the field has the focus would go elsewhere. The wait for the full text
        // serves the same end: Return must not overtake characters still on their way.
        waitUntil([&] { return field.hasFocus(); });
        test::XTestInput input;
        input.type(text);
        waitUntil([&] { return field.text() == text; });
        input.key(XK_Return);
    }

    // A recording of `seconds` at 320×240 in the library as entry 1, open in the editor.
    void openRecording(double seconds) {
        test::PatternMovieSettings clip;
        clip.seconds = seconds;
        clip.fps = 30;
        const QString movie = path(QStringLiteral("rec.mp4"));
        // A failed assertion leaves this helper but not the test that called it, so the caller's
        // next steps still run.
        ASSERT_EQ(test::writePatternMovie(movie, clip), std::nullopt);
        const HistoryEntry entry = test::videoEntry(test::testId(1), movie);
        start({entry});
        showHost();
        vm->openEntry(entry, true);
        waitForVideoLoad();
        ASSERT_NE(video(), nullptr);
    }
    QDialog* progressSheet() const { return hostWindow.findChild<QDialog*>(QStringLiteral("exportProgressSheet")); }
    // Waits until the export sheet shows on the display and keeps a picture of it.
    bool grabProgressSheet(const QString& file) {
        QDialog* sheet = nullptr;
        const bool shown = waitUntil([&] {
            sheet = progressSheet();
            // Visible is not enough for a picture from the display: the window must also be
            // exposed, and it is repainted before the grab so that its contents are there.
            return sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
        });
        if (shown) {
            sheet->repaint();
            QCoreApplication::processEvents();
            const QImage picture = test::ScreenGrab().grabWidget(*sheet);
            EXPECT_FALSE(picture.isNull());
            picture.save(file);
        }
        return shown;
    }
    // This is the name Qt's own file dialog gives its field. A native dialog has no such child,
    // and the result would be null.
    static QLineEdit* nameField(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    QString m_outside;
    QWidget hostWindow;
    // Declared after hostWindow, so the window is built before the sheets and outlives them. The
    // function hands out the parent each time it is asked.
    SheetMainWindowPanels sheets{[this] { return &hostWindow; }};
};

TEST_F(MainWindowSheets, SaveAsSheetWritesTheNamedFile) {
    start({imageEntryFor(1, "a.png")});
    showHost();
    // Set before the panel opens, as the panel takes its folder from this value; the typed name
    // below has no folder of its own.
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
    // The mode leaves image first and becomes video once the movie has loaded, which is why the
    // load is awaited before the final check.
    ASSERT_TRUE(waitUntil([&] { return vm->mode() != MainWindowMode::image; })) << field->text().toStdString();
    waitForVideoLoad();
    EXPECT_EQ(vm->mode(), MainWindowMode::video);
}

TEST_F(MainWindowSheets, RecordingSaveAsThroughThePanelAndTheProgressSheet) {
    openRecording(3);
    ASSERT_TRUE(video()->addTrimRegion(0, 1).has_value());
    Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), m_outside);
    vm->saveAs();
    auto* dialog = waitForSheet<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->parentWidget(), &hostWindow);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("MPEG-4 movie (*.mp4)")});
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), m_outside);
    ASSERT_NE(nameField(*dialog), nullptr);
    EXPECT_EQ(nameField(*dialog)->text(), QStringLiteral("rec.mp4"));
    test::ScreenGrab().grabWidget(*dialog).save(QStringLiteral("/tmp/vesk-movie-save-panel.png"));

    // Typed without its extension, with dots of its own: the movie gets ".mp4".
    typeAndConfirm(*nameField(*dialog), QStringLiteral("take.v1"));
    EXPECT_TRUE(grabProgressSheet(QStringLiteral("/tmp/vesk-exporting-video-sheet.png")));
    // The export may already have finished and taken the sheet away. An empty title then fails the
    // comparison instead of reading through a null pointer.
    EXPECT_EQ(progressSheet() ? progressSheet()->windowTitle() : QString(), QStringLiteral("Exporting Video…"));
    // The part after the last dot, v1, must not be taken for an extension: take.v1 becomes
    // take.v1.mp4, not take.mp4.
    const QString movie = m_outside + QStringLiteral("/take.v1.mp4");
    ASSERT_TRUE(waitUntil([&] { return activeExportSheetCount() == 0; }, std::chrono::minutes(3)));
    ASSERT_EQ(vm->userSavedURL(), movie);
    // Three seconds less the trimmed first one leave 2.0; the tolerance of 0.15 allows for a
    // length that does not end exactly on the cut.
    EXPECT_NEAR(videos->duration(movie).result(), 2.0, 0.15) << "the first second is trimmed away";
}

TEST_F(MainWindowSheets, CancelInTheProgressSheetKeepsTheOldMovie) {
    openRecording(10);
    const QString old = m_outside + QStringLiteral("/old.mp4");
    writeFile(old, "the movie saved before");
    Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), m_outside);
    vm->saveAs();
    auto* dialog = waitForSheet<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // The panel asks before it replaces a file, in a loop of its own: the answer is given
    // from a timer, which runs inside that loop.
    bool asked = false;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The key goes to the active window, so the timer keeps trying until the question box is
        // the one that receives it.
        if (!box || !box->isVisible() || !box->isActiveWindow())
            return;
        asked = true;
        answer.stop();
        test::XTestInput().key(XK_y);
    });
    answer.start();
    typeAndConfirm(*nameField(*dialog), QStringLiteral("old.mp4"));

    ASSERT_TRUE(waitUntil([&] {
        auto* view = progressSheet() ? progressSheet()->findChild<Mp4ProgressView*>() : nullptr;
        // More than 5 % of the bar shows that encoding is under way, so the cancel meets a running
        // export and not one that has yet to start.
        return view && view->barValue() > 0.05;
    }, std::chrono::minutes(2))) << "the export did not get under way";
    EXPECT_TRUE(asked);
    QPushButton* cancel = progressSheet()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    test::XTestInput().click(QPointF(cancel->mapToGlobal(cancel->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return activeExportSheetCount() == 0; }, std::chrono::minutes(2)));
    EXPECT_EQ(readFile(old), "the movie saved before");
    // Hidden files are listed too, so a partial movie left behind under a temporary name would be
    // noticed.
    EXPECT_EQ(QDir(m_outside).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("old.mp4")});
    EXPECT_TRUE(alerts.shown.empty()) << "a cancel is not a failure";
    EXPECT_TRUE(video()->isAutosavePending());
}

TEST_F(MainWindowSheets, CopiedRecordingReachesAnotherApplicationAsAFile) {
    openRecording(1);
    // The call returns true while the movie is still being exported; the clipboard is read only
    // after the sheet has gone.
    ASSERT_TRUE(vm->copyCurrentMedia());
    EXPECT_TRUE(grabProgressSheet(QStringLiteral("/tmp/vesk-copying-video-sheet.png")));
    EXPECT_EQ(progressSheet() ? progressSheet()->windowTitle() : QString(), QStringLiteral("Copying Video…"));
    ASSERT_TRUE(waitUntil([&] { return activeExportSheetCount() == 0; }, std::chrono::minutes(3)));
    // Lines of a URI list end in a line break, which is trimmed so that the check on the ending
    // sees the file name.
    const QString uris = QString::fromUtf8(clipboardOfAnotherClient("text/uri-list")).trimmed();
    ASSERT_TRUE(uris.endsWith(QStringLiteral("/rec-edited.mp4"))) << uris.toStdString();
    EXPECT_GT(videos->duration(QUrl(uris).toLocalFile()).result(), 0.5);
}

TEST_F(MainWindowSheets, GifOfTheMovieIsShownInTheFileManager) {
    // A bus of its own keeps the request away from the desktop's file manager and leaves the
    // service name free for the recorder.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    RecordingFileManager fileManager;
    ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::kService)));
    // Exporting the slots makes ShowItems callable from the other connection. Both registrations
    // are done before the export can ask for the file to be shown.
    ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::kPath), &fileManager, QDBusConnection::ExportAllSlots));
    FileManagerReveal reveal(bus.connect(QStringLiteral("app")));
    sheets.setFileManagerReveal(&reveal);

    start();
    showHost();
    const QString movie = m_outside + QStringLiteral("/my.movie.v2.mp4");
    writeMovie(movie);
    vm->openExternalVideo(movie);
    waitForVideoLoad();
    vm->exportCurrentVideoAsGIF();
    auto* dialog = waitForSheet<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("GIF image (*.gif)")});
    // Only the last extension is exchanged: my.movie.v2.mp4 becomes my.movie.v2.gif, and the
    // earlier dots stay.
    EXPECT_EQ(nameField(*dialog)->text(), QStringLiteral("my.movie.v2.gif"));
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), m_outside);
    typeAndConfirm(*nameField(*dialog), QStringLiteral("my.movie.v2.gif"));

    QDialog* options = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        options = hostWindow.findChild<QDialog*>(QStringLiteral("gifOptionsSheet"));
        return options && options->isVisible() && options->windowHandle() && options->windowHandle()->isExposed();
    }));
    options->repaint();
    QCoreApplication::processEvents();
    test::ScreenGrab().grabWidget(*options).save(QStringLiteral("/tmp/vesk-gif-options-sheet.png"));
    QPushButton* exportButton = options->findChild<QPushButton*>(QStringLiteral("exportButton"));
    ASSERT_NE(exportButton, nullptr);
    // The file panel settles just the name; the export begins with this click in the options sheet
    // that follows it.
    test::XTestInput().click(QPointF(exportButton->mapToGlobal(exportButton->rect().center())));

    const QString gif = m_outside + QStringLiteral("/my.movie.v2.gif");
    // Waiting for the recorded call covers the whole chain, from the encoding to the request on
    // the bus. A second call would make the count differ from 1.
    ASSERT_TRUE(waitUntil([&] { return fileManager.calls == 1; }, std::chrono::minutes(2)));
    EXPECT_EQ(fileManager.shownUris, QStringList{QUrl::fromLocalFile(gif).toString()});
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] GIF export completed: my.movie.v2.gif")));
    EXPECT_TRUE(QImage(gif).width() > 0);
}

} // namespace
} // namespace vesk

#include "MainWindowSheetsX11Test.moc"
