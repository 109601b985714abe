// The video panel's commands as a user meets them in real windows on X: the save dialog
// typed into and answered with Return, the progress sheets, the failure alert, the text
// recognition window, and a file manager on a session bus of the test's own that records
// what it was asked to show.
#include "PatternMovie.h"
#include "analysis/view/OcrResultWindowController.h"
#include "capture/ClipboardSvc.h"
#include "export/view/ExportProgressSheet.h"
#include "inspector/view/VideoPanelActionBindings.h"
#include "media/IPlayer.h"
#include "media/MediaReader.h"
#include "media/MediaWriter.h"
#include "platform/dbus/FileManagerReveal.h"
#include "support/CountingBeeper.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "ui/SystemBeeper.h"
#include "video/effects/model/QuickRegion.h"

#include <QApplication>
#include <QDBusContext>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QPointer>
#include <QPromise>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Stands in for the desktop's file manager on the test bus. The class info gives its slots the
// D-Bus interface name callers address; without it Qt would export them under a name derived from
// the class, and calls to FileManager1 would not match.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Holds the list from the latest call only, so tests check it together with the call count.
    QStringList shownUris;
    int calls = 0;

public slots:
    // D-Bus delivers this through the test's own event loop, so a test has to wait for the count
    // to change rather than read it right after an action.
    void ShowItems(const QStringList& uris, const QString&) {
        shownUris = uris;
        ++calls;
    }
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A movie of `seconds` whose every frame shows `text` (none: a blank frame) in big black
// letters on white, written with our own writer.
void writeTextMovie(const QString& path, const QString& text, double seconds) {
    using namespace std::chrono;
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
    // with whatever file is there.
    auto created = media::MediaWriter::create(path, {});
    ASSERT_TRUE(created) << created.error().description.toStdString();
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = 640;
    video.height = 360;
    video.averageBitRate = 2'000'000;
    video.expectedFrameRate = 10;
    // Ten frames a second, with any fraction of a frame dropped: 2 s gives 20 frames.
    const int frames = int(seconds * 10);
    // One slot more than there are frames, 21 for a 2 s movie, so the loop below can append them
    // all without filling the queue.
    video.queueCapacity = frames + 1;
    auto input = writer.addVideoInput(video);
    ASSERT_TRUE(input);
    ASSERT_TRUE(writer.startWriting());
    // Frame times count from this origin, and the session starts at the same value, so the first
    // frame sits at the session's very start.
    const nanoseconds origin = std::chrono::seconds(1000);
    writer.startSession(origin);
    QImage frame(640, 360, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    // The block ends the painter before the image is handed to the writer. The picture is drawn
    // once and appended again for every frame.
    if (!text.isEmpty()) {
        QPainter painter(&frame);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(72);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(frame.rect(), Qt::AlignCenter, text);
    }
    // Frames are 100 ms apart: the last of 20 is stamped 1.9 s after the origin.
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.appendVideoFrame(*input, frame, origin + nanoseconds(i * 100'000'000LL)));
    // Finishing is waited for separately, so the file may be opened only after the completed
    // status has been seen.
    writer.finishWriting();
    ASSERT_TRUE(writer.waitForCompletion(std::chrono::seconds(60)));
    ASSERT_EQ(writer.status(), media::MediaWriterStatus::completed);
}

// Puts a real window, a private session bus with the fake file manager, a counting beeper and
// synthetic X input around one set of panel actions. A test binds a model, calls an action and
// then waits for its visible effect, since exports, recognition and D-Bus calls finish later in
// the event loop.
class VideoPanelActionsTest : public test::VideoModelTest {
protected:
    void SetUp() override {
        setAppBeeper(&appBeeps);
        ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
        // The file manager gets a connection of its own, apart from the one bind() hands to the
        // actions, so a reveal request really crosses the bus.
        service = bus.connect(QStringLiteral("file-manager"));
        ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::kService)));
        ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::kPath), &fileManager,
                                           QDBusConnection::ExportAllSlots));
        window = std::make_unique<QWidget>();
        window->setGeometry(60, 60, 700, 500);
        window->show();
        // Exposure is required, because synthetic clicks and keys reach only windows that are on
        // the screen.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        // Not asserted: whether the window becomes active is up to the window manager, and
        // answerSaveDialog() clicks its way to the focus if need be.
        waitUntil([&] { return window->isActiveWindow(); }, 5s);
        // Modal boxes run loops of their own, inside whatever the test waits in: a timer
        // answers them from in there. The file dialog's "replace it?" gets Yes; the
        // export's failure alert is noted and closed.
        answerer.setInterval(50);
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                if (box->objectName() == QStringLiteral("veskExportFailedAlert")) {
                    // Title and details are joined by a newline, which lets a test check the start
                    // and the end of one string.
                    alerts << box->text() + QStringLiteral("\n") + box->informativeText();
                    box->accept();
                } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    yes->click();
                }
            }
        });
        answerer.start();
    }
    // The timer stops first so it no longer touches boxes while things are torn down. The beeper
    // is taken out last, because it is a member and dies with the fixture.
    void TearDown() override {
        answerer.stop();
        // The recognition window is shared by the whole process and would stay open into the next
        // test; it is null if no recognition has run yet.
        if (QWidget* ocr = OcrResultWindowController::shared().window())
            ocr->hide();
        window.reset();
        setAppBeeper(nullptr);
    }
    // May be called again within a test: the new model and actions replace the old ones. The
    // window is passed as a getter, so it is looked up when an action needs it.
    void bind(std::shared_ptr<VideoEditorVM> model) {
        vm = std::move(model);
        actions = makeVideoPanelActions(vm, [this] { return window.get(); }, bus.connect(QStringLiteral("app")));
    }
    // 3 s of numbered frames, opened in the editor.
    std::shared_ptr<VideoEditorVM> openPatternMovie(const QString& name) {
        const QString movie = path(name);
        test::PatternMovieSettings clip;
        clip.seconds = 3;
        // The writer's result is false on success, hence the inverted check.
        EXPECT_FALSE(test::writePatternMovie(movie, clip));
        return openModel(movie, std::nullopt, std::nullopt, 3.0);
    }
    // Looks the dialog up afresh on each call and gives null when none is visible, so callers can
    // poll it while the dialog is still opening.
    QFileDialog* saveDialog() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Waits for the save dialog, types `name` over the proposed one and presses Return.
    void answerSaveDialog(const QString& name) {
        ASSERT_TRUE(waitUntil([&] { return saveDialog() && saveDialog()->windowHandle()->isExposed(); }, 10s));
        // The dialog may be deleted once it is accepted; the guarded pointer then turns null,
        // which the last wait below counts as closed.
        QPointer<QFileDialog> dialog = saveDialog();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        // The window manager may leave the focus where it was (under a running sheet, say):
        // the user clicks into the name then.
        // A click may come before the window manager has placed the dialog: click again
        // until the dialog holds the keyboard.
        for (int attempt = 0; attempt < 5 && !waitUntil([&] { return field->hasFocus() && dialog->isActiveWindow(); }, 2s);
             ++attempt)
            input.click(field->mapToGlobal(QPointF(field->width() / 2.0, field->height() / 2.0)));
        // Keys go to whichever window has the focus, so typing must not begin before the name
        // field holds it.
        ASSERT_TRUE(field->hasFocus() && dialog->isActiveWindow());
        // Selects the proposed name, so that the typed one replaces it instead of being added to
        // it.
        input.key(XK_a, Qt::ControlModifier);
        input.type(name);
        // Keystrokes travel through the X server and arrive later; Return is sent only when the
        // field shows the whole name.
        ASSERT_TRUE(waitUntil([&] { return field->text() == name; }, 5s)) << field->text().toStdString();
        input.key(XK_Return);
        // If the file already exists, Return first brings up the question whether to replace it.
        // The timer answers that from inside this wait, and only then does the dialog close.
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, 10s));
    }
    test::CountingBeeper appBeeps;
    QTimer answerer;
    QStringList alerts;
    // Declared before the connection and the actions that use it, so it is destroyed after them.
    test::PrivateSessionBus bus;
    // QDBusConnection has no default constructor; this one is unconnected until SetUp assigns the
    // real one.
    QDBusConnection service{QString()};
    FakeFileManager fileManager;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<VideoEditorVM> vm;
    VideoPanelActions actions;
    test::XTestInput input;
};

TEST_F(VideoPanelActionsTest, ProposedNameIsTheMovieNameWithEditedBesideIt) {
    EXPECT_EQ(proposedExportPath(QStringLiteral("/home/u/Movies/Clip.mp4")), QStringLiteral("/home/u/Movies/Clip-edited.mp4"));
    // Only the last extension is cut off, so the dot inside "Take.final" survives, and a .mov
    // movie is still proposed as .mp4.
    EXPECT_EQ(proposedExportPath(QStringLiteral("/r/Take.final.mov")), QStringLiteral("/r/Take.final-edited.mp4"));
}

TEST_F(VideoPanelActionsTest, QuickRegionsPlayPauseAndClearAll) {
    bind(makeModel(Setup().withDuration(60)));
    vm->seek(58);
    settle(*vm);
    // At 58 s only 2 s remain, so the region moves back to 55–60 s and spans 5 s instead of being
    // cut short.
    actions.addTrim();
    ASSERT_EQ(vm->trimRegions().size(), 1u);
    EXPECT_DOUBLE_EQ(vm->trimRegions()[0].startSec, 55);
    EXPECT_DOUBLE_EQ(vm->trimRegions()[0].endSec, 60);
    vm->seek(10);
    settle(*vm);
    actions.addSpeed();
    ASSERT_EQ(vm->speedRegions().size(), 1u);
    EXPECT_DOUBLE_EQ(vm->speedRegions()[0].startSec, 10);
    EXPECT_DOUBLE_EQ(vm->speedRegions()[0].speed, 2.0);

    // Clearing both kinds of region adds a single undo step, so one undo brings back the trim and
    // the speed region together.
    const std::size_t steps = vm->undoStack().size();
    actions.clearAll();
    EXPECT_TRUE(vm->trimRegions().empty());
    EXPECT_TRUE(vm->speedRegions().empty());
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    vm->undo();
    EXPECT_EQ(vm->trimRegions().size(), 1u);
    EXPECT_EQ(vm->speedRegions().size(), 1u);

    // A movie of 0.05 s is too short for either region: each action beeps once, which makes two,
    // and adds nothing.
    bind(makeModel(Setup().withDuration(0.05)));
    actions.addTrim();
    actions.addSpeed();
    EXPECT_EQ(appBeeps.count, 2);
    EXPECT_TRUE(vm->trimRegions().empty());
}

TEST_F(VideoPanelActionsTest, PlayPauseWhilePlayingPausesTheWebcamPlayerToo) {
    const QString movie = copyOfMovie(QStringLiteral("Take.mp4"));
    // The second file, named after the movie with ".webcam" before the extension, has to exist
    // before the model is opened for it to get a webcam player.
    copyOfMovie(QStringLiteral("Take.webcam.mp4"));
    bind(openModel(movie, std::nullopt, std::nullopt));
    ASSERT_TRUE(vm->webcamPlayer());
    actions.playPause();
    settle(*vm);
    ASSERT_TRUE(vm->isPlaybackPlaying());
    ASSERT_NE(vm->webcamPlayer()->rate(), 0.0f);
    // There is no settling after this call: both players must already be at rate zero when it
    // returns.
    actions.playPause();
    EXPECT_FALSE(vm->isPlaybackPlaying());
    EXPECT_EQ(vm->player().rate(), 0.0f);
    EXPECT_EQ(vm->webcamPlayer()->rate(), 0.0f);
}

TEST_F(VideoPanelActionsTest, TextRecognitionOfTheFrameUnderThePlayhead) {
    const QString hello = path(QStringLiteral("Hello.mp4"));
    writeTextMovie(hello, QStringLiteral("HELLO 42"), 2);
    bind(openModel(hello, std::nullopt, std::nullopt, 2.0));
    // Beyond the end: the frame at the duration.
    vm->setPlayheadPosition(50);
    actions.ocrFrame();
    OcrResultWindowController& ocr = OcrResultWindowController::shared();
    // Recognition runs in the background and its window appears only with the result, hence the
    // long limit.
    ASSERT_TRUE(waitUntil([&] { return ocr.window() && ocr.window()->isVisible(); }, 60s));
    EXPECT_TRUE(ocr.textView()->toPlainText().contains(QStringLiteral("HELLO 42")))
        << ocr.textView()->toPlainText().toStdString();
    EXPECT_EQ(appBeeps.count, 0);
    EXPECT_FALSE(ocr.regionButton()->isVisible());
    EXPECT_FALSE(ocr.overlayButton()->isVisible());
    // Hidden so that the check at the end proves the blank frame brings the window up again.
    ocr.window()->hide();

    const QString blank = path(QStringLiteral("Blank.mp4"));
    writeTextMovie(blank, QString(), 2);
    bind(openModel(blank, std::nullopt, std::nullopt, 2.0));
    actions.ocrFrame();
    // A frame without text beeps once and still shows the window, with nothing in it.
    ASSERT_TRUE(waitUntil([&] { return appBeeps.count == 1; }, 60s));
    EXPECT_TRUE(ocr.window()->isVisible());
    EXPECT_TRUE(ocr.textView()->toPlainText().isEmpty());
}

TEST_F(VideoPanelActionsTest, ExportThroughTheSaveDialogWritesTheEditAndShowsIt) {
    bind(openPatternMovie(QStringLiteral("Clip.mp4")));
    // Cuts the middle second of three, leaving 0–1 s and 2–3 s.
    vm->addTrimRegion(1, 2);
    actions.exportVideo();
    ASSERT_TRUE(waitUntil([&] { return saveDialog() != nullptr; }, 10s));
    EXPECT_EQ(saveDialog()->directory().absolutePath(), QFileInfo(vm->sourcePath()).absolutePath());
    EXPECT_EQ(saveDialog()->selectedFiles().value(0), path(QStringLiteral("Clip-edited.mp4")));
    // No extension typed: the dialog adds it.
    answerSaveDialog(QStringLiteral("Mine"));
    const QString out = path(QStringLiteral("Mine.mp4"));
    // The reveal request comes after the file is written, so it serves as the sign that the export
    // has finished.
    ASSERT_TRUE(waitUntil([&] { return fileManager.calls == 1; }, 5min));
    EXPECT_EQ(fileManager.shownUris, QStringList{QUrl::fromLocalFile(out).toString()});
    auto reader = media::MediaReader::open(out);
    ASSERT_TRUE(reader);
    int frames = 0;
    std::optional<int> afterCut;
    // The outer value is false on a read error, the inner one at the end of the movie. Either ends
    // the loop, and the frame count below tells a broken file from a whole one.
    while (auto frame = (*reader)->nextFrame()) {
        if (!*frame)
            break;
        // The movie has 30 frames a second, numbered from 0. Without frames 30 to 59, the export's
        // frame 30 is the source's frame 60.
        if (frames == 30)
            afterCut = test::patternFrameIndex((*frame)->image);
        ++frames;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(afterCut, 60) << "the trimmed second is gone";
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(VideoPanelActionsTest, ExportOverTheMovieItselfEndsInTheAlertAndLeavesItAlone) {
    bind(openPatternMovie(QStringLiteral("Clip.mp4")));
    const QByteArray before = bytesOf(vm->sourcePath());
    const QString link = path(QStringLiteral("Link.mp4"));
    // The link has another path but leads to the same file, so comparing path strings alone would
    // not notice that the export targets its own source.
    ASSERT_TRUE(QFile::link(vm->sourcePath(), link));
    for (const QString& name : {QStringLiteral("Clip.mp4"), QStringLiteral("Link.mp4")}) {
        SCOPED_TRACE(name.toStdString());
        // The loop runs twice on one fixture; an alert left from the first name would end the
        // second wait at once.
        alerts.clear();
        actions.exportVideo();
        answerSaveDialog(name);
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 5min));
        const QString text = alerts.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Export failed\n"))) << text.toStdString();
        ASSERT_TRUE(vm->lastExportFailureMessage());
        EXPECT_TRUE(text.endsWith(*vm->lastExportFailureMessage())) << text.toStdString();
        EXPECT_EQ(bytesOf(vm->sourcePath()), before);
    }
    EXPECT_EQ(fileManager.calls, 0);
}

TEST_F(VideoPanelActionsTest, ExportWhileACopyRunsOnlyBeeps) {
    bind(openPatternMovie(QStringLiteral("Clip.mp4")));
    // A copy that runs until the test lets it finish.
    QPromise<ExportOutcome> copy;
    // A started but unfinished promise keeps its future running, and with it the sheet.
    copy.start();
    presentExportProgressSheet(window.get(), QStringLiteral("Copying Video…"),
                               [&](const ExportSheetHandle&) { return copy.future(); });
    ASSERT_EQ(activeExportSheetCount(), 1);
    actions.exportVideo();
    // Under the running sheet the X keyboard does not reliably reach the dialog on a
    // loaded display: the name is chosen through the dialog itself here (typing and
    // Return are covered by the export tests above).
    ASSERT_TRUE(waitUntil([&] { return saveDialog() != nullptr; }, 10s));
    saveDialog()->selectFile(path(QStringLiteral("Other.mp4")));
    // QFileDialog makes accept() protected while QDialog has it public; the call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(saveDialog())->accept();
    ASSERT_TRUE(waitUntil([&] { return appBeeps.count == 1; }, 10s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.isEmpty());
    copy.addResult(ExportOutcome::cancellation());
    copy.finish();
    // The sheet's callback refers to the local promise, so the test must not return before the
    // sheet is gone.
    ASSERT_TRUE(waitUntil([&] { return activeExportSheetCount() == 0; }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Other.mp4"))));
}

TEST_F(VideoPanelActionsTest, CopyLeavesTheEditedMovieOnTheClipboardForOtherClients) {
    const QString movie = path(QStringLiteral("Clip.mp4"));
    test::PatternMovieSettings clip;
    clip.seconds = 3;
    ASSERT_FALSE(test::writePatternMovie(movie, clip));
    // Connects the model to the real clipboard writer, so that another process can read the
    // result.
    bind(makeModel(Setup().withSource(movie).withDuration(3).withClipboard(&ClipboardSvc::writeFile)));
    vm->addTrimRegion(0, 1);
    actions.copyVideo();
    QString uris;
    ASSERT_TRUE(waitUntil([&] {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                              QStringLiteral("-t"), QStringLiteral("text/uri-list")});
        if (!xclip.waitForStarted())
            return false;
        // This process owns the clipboard and must answer xclip's request from its event loop. A
        // blocking wait for the process would stop that loop, and both would hang.
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
        uris = QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
        // Until the copy is done the clipboard holds something else or nothing, so xclip is
        // started again on each poll.
        return uris.endsWith(QStringLiteral("/Clip-edited.mp4"));
    }, 5min)) << uris.toStdString();
    // Lines of a URI list end in CR LF: splitting at the line feed leaves a carriage return, which
    // trimming removes.
    const QString copied = QUrl(uris.split(u'\n').front().trimmed()).toLocalFile();
    auto reader = media::MediaReader::open(copied);
    ASSERT_TRUE(reader);
    int frames = 0;
    while (auto frame = (*reader)->nextFrame()) {
        if (!*frame)
            break;
        ++frames;
    }
    EXPECT_EQ(frames, 60) << "two of the three seconds";
    EXPECT_EQ(appBeeps.count, 0);
}

TEST_F(VideoPanelActionsTest, ShowInFinderShowsTheMovie) {
    bind(makeModel(Setup().withDuration(60)));
    actions.showInFinder();
    ASSERT_TRUE(waitUntil([&] { return fileManager.calls == 1; }));
    // The movie itself is shown, by its source path, not an edited copy.
    EXPECT_EQ(fileManager.shownUris, QStringList{QUrl::fromLocalFile(vm->sourcePath()).toString()});
}

} // namespace
} // namespace vesk

#include "VideoPanelActionsX11Test.moc"
