// The main window as users meet it: where it first shows, its smallest size, its frame
// kept across closes and runs, the editor surviving a close, the panes following the
// model, the recording notice, and the focus after a capture.
#include "MainWindowViewFixture.h"

#include "app/view/MainToolbarView.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/CaptureWarningBanner.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "support/ManualClock.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using test::ManualClock;

class MainWindowWindow : public test::MainWindowViewFixture {
public:
    CanvasContainerView& container() { return *window->canvasContainer(); }
    std::optional<QString> bannerText() {
        CaptureWarningBanner* banner = container().captureWarningBanner();
        return banner && banner->isVisible() ? std::optional(banner->message()) : std::nullopt;
    }
};

TEST_F(MainWindowWindow, FirstShowsCentredOnThePointersScreenAndKeepsItsSmallestSize) {
    startWindow();
    // The pointer on the right-hand monitor of the test display.
    QScreen* right = QGuiApplication::screenAt(QPoint(2880, 1080));
    ASSERT_NE(right, nullptr);
    ASSERT_NE(right, QGuiApplication::primaryScreen());
    test::XTestInput().moveTo(QPointF(2880, 1080));
    ASSERT_TRUE(waitUntil([] { return QCursor::pos().x() > 1920; }));
    showWindow();

    // The right-hand monitor is 1920 x 2160 at x = 1920.
    const QRect expected(1920 + (1920 - 1280) / 2, (2160 - 820) / 2, 1280, 820);
    EXPECT_TRUE(waitUntil([&] { return x.rootGeometry(windowId()) == test::XTestInput::toNative(QRectF(expected)); }))
        << "at " << x.rootGeometry(windowId()).x() << "," << x.rootGeometry(windowId()).y();
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Vesk"));

    // What the window manager is told, and what it makes of a request for less.
    EXPECT_EQ(x.minimumSize(windowId()), QSize(1024, 640));
    x.requestSize(windowId(), QSize(600, 400));
    EXPECT_TRUE(waitUntil([&] { return x.rootGeometry(windowId()).size() == QSize(1024, 640); }))
        << x.rootGeometry(windowId()).width() << "x" << x.rootGeometry(windowId()).height();
}

TEST_F(MainWindowWindow, CloseKeepsTheEditorAndTheNextShowRestoresTheFrame) {
    startWindow({imageEntryFor(0, "a.png")});
    ASSERT_NE(image(), nullptr);
    edit();
    EditorVM* editor = image();
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return container().canvas() && &container().canvas()->vm() == editor; }));

    const QRect moved(300, 200, 1100, 700);
    window->window()->setGeometry(moved);
    ASSERT_TRUE(waitUntil([&] { return x.rootGeometry(windowId()) == moved; }));
    closeWindow();
    EXPECT_EQ(window->canvasContainer(), nullptr);
    EXPECT_EQ(window->toolbarView(), nullptr);
    EXPECT_EQ(image(), editor) << "the model keeps its editor";
    EXPECT_EQ(editor->layers().size(), 1u);
    EXPECT_TRUE(Cfg::shared().defaults().string(QString::fromLatin1(MainWindow::kFrameKey)).has_value());

    // A new window around the same editor, where the old one was.
    showWindow();
    EXPECT_TRUE(waitUntil([&] { return x.rootGeometry(windowId()) == moved; }));
    ASSERT_NE(container().canvas(), nullptr);
    EXPECT_EQ(&container().canvas()->vm(), editor);
    EXPECT_EQ(container().canvas()->vm().layers().size(), 1u);

    // So does the next run's first window.
    closeWindow();
    window.reset();
    window = std::make_unique<MainWindow>(*vm, services());
    showWindow();
    EXPECT_TRUE(waitUntil([&] { return x.rootGeometry(windowId()) == moved; }));
}

// Counts the inspectors the pane makes, as the inspector module's factory would make them.
struct CountingInspectors {
    std::vector<QString> made;
    CountingInspectors() {
        ToolPropertiesHostContainer::installInspectorFactory([this](const EditorMode& mode) {
            made.push_back(ToolPropertiesHostContainer::modeKey(mode));
            return new QWidget;
        });
    }
    ~CountingInspectors() { ToolPropertiesHostContainer::installInspectorFactory({}); }
};

TEST_F(MainWindowWindow, PanesFollowTheModeAndOnlyTheLastOfTwoQuickChangesGetsAnInspector) {
    CountingInspectors inspectors;
    startWindow({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png"), imageEntryFor(2, "c.png")});
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return inspectors.made.size() == 1; }));
    EXPECT_EQ(inspectors.made.back(), ToolPropertiesHostContainer::modeKey(vm->editorMode()));

    // Two changes within one turn of the event loop: the canvas follows each (the first
    // editor is gone before the loop runs), the inspector only the last.
    // The style's pixmaps of the inspector that goes are let go with it.
    const QString marker = QStringLiteral("vesk-test-marker");
    const auto cachedMarker = [&] {
        QPixmap found;
        return QPixmapCache::find(marker, &found);
    };
    QPixmapCache::insert(marker, QPixmap(8, 8));
    QPointer<CanvasView> first = container().canvas();
    ASSERT_TRUE(vm->openHistoryEntry(1));
    ASSERT_TRUE(vm->openHistoryEntry(2));
    EXPECT_TRUE(first.isNull() || first->isRetired());
    EXPECT_EQ(&container().canvas()->vm(), image());
    ASSERT_TRUE(waitUntil([&] { return inspectors.made.size() == 2; }));
    settleWindow();
    EXPECT_EQ(inspectors.made.size(), 2u);
    EXPECT_EQ(inspectors.made.back(), ToolPropertiesHostContainer::modeKey(vm->editorMode()));
    EXPECT_EQ(window->sidebarContainer()->host()->parentWidget(), window->sidebarContainer());
    EXPECT_FALSE(cachedMarker());

    // The same editor announced again keeps its canvas and its inspector (and the style's
    // pixmaps).
    CanvasView* canvas = container().canvas();
    QWidget* inspector = window->sidebarContainer()->host();
    QPixmapCache::insert(marker, QPixmap(8, 8));
    emit vm->modeChanged();
    settleWindow();
    EXPECT_TRUE(cachedMarker());
    EXPECT_EQ(inspectors.made.size(), 2u);
    EXPECT_EQ(container().canvas(), canvas);
    EXPECT_EQ(window->sidebarContainer()->host(), inspector);
    EXPECT_FALSE(canvas->isRetired());
}

TEST_F(MainWindowWindow, RecordingNoticeBelongsToTheEntryItWasRaisedFor) {
    startWindow({videoEntryFor(0, "a.mp4"), videoEntryFor(1, "b.mp4")});
    waitForVideoLoad();
    ASSERT_EQ(vm->currentEntryId(), test::testId(0));
    showWindow();
    const QString notice = QStringLiteral("The recording stopped early: the disk is full.");
    window->showRecordingNotice(notice);
    EXPECT_EQ(bannerText(), notice);

    vm->openEntry(store->entries()[1], false);
    waitForVideoLoad();
    ASSERT_EQ(vm->currentEntryId(), test::testId(1));
    EXPECT_EQ(bannerText(), std::nullopt);

    vm->openEntry(store->entries()[0], false);
    waitForVideoLoad();
    ASSERT_EQ(vm->currentEntryId(), test::testId(0));
    EXPECT_EQ(bannerText(), notice);

    // A window built later shows it too, while the entry is on screen.
    closeWindow();
    showWindow();
    EXPECT_EQ(bannerText(), notice);
}

TEST_F(MainWindowWindow, AfterACaptureTheCanvasHasTheKeyboardEvenWhenAnotherWindowTakesItBack) {
    // The hand-over's tries on the test's clock, so that the other window comes between
    // them however busy the machine is.
    ManualClock clock;
    timers = &clock;
    startWindow();
    showWindow();
    writePicture(path("c.png"), QSize(300, 200));
    CaptureResult capture;
    capture.image = picture(QSize(300, 200), Qt::magenta);
    vm->beginCapture(true);
    vm->showCapturedEntry(capture, path("c.png"), QStringLiteral("CAPTURE"));
    clock.advance(300ms); // the tries at 0 and 150 ms

    // Another application's window appears 300 ms after the capture and takes the focus;
    // the tries at 450 and 750 ms bring the keyboard back to the canvas.
    const xcb_window_t other = x.show(QRect(100, 100, 400, 300), 0xff30a040, QStringLiteral("Another application"));
    ASSERT_TRUE(x.activate(other)) << "active " << x.activeWindow();
    clock.advance(150ms);
    ASSERT_TRUE(waitUntil([&] { return x.activeWindow() == windowId(); })) << "active " << x.activeWindow();
    clock.advance(300ms);
    ASSERT_NE(container().canvas(), nullptr);
    EXPECT_EQ(&container().canvas()->vm(), image());
    // The X server's keyboard goes to our window, and in it to the canvas (or the widget
    // the canvas hands its focus to).
    EXPECT_TRUE(waitUntil([&] { return x.inputFocus() == windowId(); })) << "X focus " << x.inputFocus();
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focus = window->window()->focusWidget();
        return focus == container().canvas() || focus == container().scrollArea();
    }));
}

TEST_F(MainWindowWindow, AWindowHiddenRightAfterACaptureStaysHidden) {
    ManualClock clock;
    timers = &clock;
    startWindow();
    showWindow();
    writePicture(path("c.png"), QSize(300, 200));
    CaptureResult capture;
    capture.image = picture(QSize(300, 200), Qt::magenta);
    vm->beginCapture(true);
    vm->showCapturedEntry(capture, path("c.png"), QStringLiteral("CAPTURE"));
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(windowId()); }, 30s));
    // Ctrl+Q while the window still takes the keyboard back for the canvas: none of the
    // tries shows it again.
    window->window()->hide();
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(windowId()); }));
    clock.advance(1s);
    // A try that showed it again would have asked the window manager by now.
    settleWindow();
    ASSERT_TRUE(x.settleWindowManager());
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_FALSE(x.isViewable(windowId()));
}

TEST_F(MainWindowWindow, ShowsACaptureInTheCanvasBetweenTheToolbarAndTheStrip) {
    startWindow({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png"), imageEntryFor(2, "c.png")});
    writePicture(path("c.png"), QSize(600, 400), QColor(200, 60, 40));
    CaptureResult capture;
    capture.image = picture(QSize(600, 400), QColor(200, 60, 40));
    vm->showCapturedEntry(capture, path("c.png"), test::testId(2));
    ASSERT_TRUE(window->exists());
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(windowId()) && container().canvas() &&
                                       container().canvas()->frameCount() > 0; }, 30s));
    // The strip's three thumbnails, built off the GUI thread.
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::all_of(store->entries(), [&](const HistoryEntry& e) { return thumbnailCache->hasMemoryPicture(e.id); });
    }, 30s));
    settleWindow();
    test::ScreenGrab grab;
    const QImage shot = grab.grabWidget(*window->window());
    if (const char* keep = std::getenv("VESK_KEEP_GRABS"))
        shot.save(QString::fromLocal8Bit(keep) + QStringLiteral("/main-window.png"));
    // The capture in the middle of the canvas, the toolbar's colour across the top, the
    // inspector pane's on the right.
    const QWidget& canvas = *container().canvas();
    const QPoint centre = canvas.mapTo(window->window(), QPoint(canvas.width() / 2, canvas.height() / 2));
    const auto near = [](QRgb a, QColor b) {
        return std::abs(qRed(a) - b.red()) <= 6 && std::abs(qGreen(a) - b.green()) <= 6 && std::abs(qBlue(a) - b.blue()) <= 6;
    };
    const double ratio = double(shot.width()) / window->window()->width();
    const auto at = [&](QPoint p) { return shot.pixel(int(p.x() * ratio), int(p.y() * ratio)); };
    EXPECT_TRUE(near(at(centre), QColor(200, 60, 40)));
    EXPECT_TRUE(near(at(QPoint(4, 4)), ToolKinds::toolbarBackground()));
    EXPECT_TRUE(near(at(QPoint(window->window()->width() - 4, 300)), ToolKinds::toolbarBackground()));
    // The strip along the bottom, the capture's thumbnail selected in it.
    const ThumbnailStripView& strip = *window->thumbnailStrip();
    EXPECT_EQ(strip.height(), ThumbnailStripView::kStripHeight);
    EXPECT_EQ(strip.mapTo(window->window(), QPoint(0, strip.height())).y(), window->window()->height());
    EXPECT_EQ(strip.currentEntryId(), test::testId(2));
    const QRect third = strip.itemRect(2);
    ASSERT_FALSE(third.isEmpty());
    EXPECT_TRUE(near(at(strip.viewport()->mapTo(window->window(), third.center())), QColor(200, 60, 40)));
}

TEST_F(MainWindowWindow, AClickOnAThumbnailOpensItsEntryAndGivesTheCanvasTheKeyboard) {
    startWindow({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    showWindow();
    ASSERT_EQ(vm->currentEntryId(), test::testId(0));
    ThumbnailStripView& strip = *window->thumbnailStrip();
    ASSERT_TRUE(waitUntil([&] { return !strip.itemRect(1).isEmpty(); }));
    EXPECT_EQ(strip.currentEntryId(), test::testId(0));

    test::XTestInput().click(strip.viewport()->mapToGlobal(QPointF(strip.itemRect(1).center())));
    ASSERT_TRUE(waitUntil([&] { return vm->currentEntryId() == test::testId(1); }));
    EXPECT_EQ(strip.currentEntryId(), test::testId(1));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return container().canvas() && (focus == container().canvas() || focus == container().scrollArea());
    }));

    // Ctrl+1 from the canvas follows in the strip too.
    test::XTestInput().key(XK_1, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return strip.currentEntryId() == test::testId(0); }));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The application gives the model no alerts of its own: the window shows its warnings as
// message boxes, so a capture that could not be written is said on screen.
TEST_F(MainWindowWindow, ACaptureThatCouldNotBeSavedIsSaidInAWindow) {
    start();
    vm->setAlerts(nullptr);
    thumbnailCache = std::make_unique<ThumbnailCache>(*store, *videos);
    window = std::make_unique<MainWindow>(*vm, services());
    showWindow();

    QString said;
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        waitUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible() && x.isViewable(static_cast<xcb_window_t>(box->winId()));
        });
        if (!box)
            return;
        said = box->text() + QLatin1Char('\n') + box->informativeText();
        box->accept();
    });
    answer.start(0);
    CaptureResult capture;
    capture.image = picture(QSize(20, 20));
    vm->showUnsavedCapture(capture, QStringLiteral("This capture could not be saved to the library."));
    EXPECT_EQ(said, QStringLiteral("Capture not saved\nThis capture could not be saved to the library."));
}

// A project that cannot be written is said in the banner over the canvas until it is.
TEST_F(MainWindowWindow, AProjectThatCannotBeWrittenIsSaidInTheBanner) {
    startWindow({imageEntryFor(1, "a.png")});
    showWindow();
    // A folder where the project should be: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(path("a.vesk/inside")));
    edit();
    clock.advance(MainWindowVM::kAutosaveDelay);
    ASSERT_TRUE(vm->autosaveFailureMessage());
    EXPECT_EQ(bannerText(), vm->autosaveFailureMessage());

    ASSERT_TRUE(QDir(path("a.vesk")).removeRecursively());
    clock.advance(MainWindowVM::kAutosaveRetryInterval);
    EXPECT_TRUE(QFileInfo(path("a.vesk")).isFile());
    EXPECT_EQ(bannerText(), std::nullopt);
}

} // namespace
} // namespace vesk
