// The canvas container's video pages on screen: the video editor and the plain movie
// player with its bar and toolbar, how they replace each other, and the overlays over them.
#include "PatternMovie.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"
#include "editor/canvas/hosts/VideoPageFactory.h"
#include "foundation/Cfg.h"
#include "media/IPlayer.h"
#include "platform/dbus/FileManagerReveal.h"
#include "support/CountingBeeper.h"
#include "support/LogLines.h"
#include "support/PrivateSessionBus.h"
#include "support/RecordingMainWindowPort.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "video/model/EditorBackgroundWork.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VideoPlaybackBarView.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoViewPageFactory.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// A file manager on the test's bus that records what it was asked to show.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
    int calls = 0;

public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        shownUris = uris;
        ++calls;
    }
};

// A 4 s, 320 × 240 pattern movie whose frames carry their number.
struct PlayerMovie {
    QTemporaryDir dir;
    QString path;
    PlayerMovie() : path(dir.filePath(QStringLiteral("movie.mp4"))) {
        PatternMovieSettings clip;
        clip.seconds = 4;
        clip.size = QSize(320, 240);
        clip.keyFrameInterval = 30;
        if (auto failure = writePatternMovie(path, clip))
            ADD_FAILURE() << "the pattern movie cannot be written: " << failure->toStdString();
    }
};

const PlayerMovie& playerMovie() {
    static const PlayerMovie movie;
    return movie;
}

class ContainerVideoPages : public VideoModelTest {
protected:
    void SetUp() override {
        installVideoPageFactory(std::make_shared<VideoViewPageFactory>());
        portInstalled.emplace(port);
        window = std::make_unique<QWidget>();
        window->setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        container = new CanvasContainerView(window.get(), clock);
        layout->addWidget(container);
        window->setGeometry(40, 40, 1000, 720);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    }
    void TearDown() override {
        window.reset();
        models.clear();
        portInstalled.reset();
        installVideoPageFactory(nullptr);
        EXPECT_TRUE(videowork::waitForBackgroundWork(60'000));
    }

    VideoEditorVM& newModel() {
        models.push_back(makeModel());
        return *models.back();
    }
    VideoPlaybackBarView* bar() const { return qobject_cast<VideoPlaybackBarView*>(container->videoPlaybackBar()); }
    QToolButton* toolbarButton(const QString& label) const {
        for (auto* button : container->videoToolbar()->findChildren<QToolButton*>())
            if (button->accessibleName() == label)
                return button;
        return nullptr;
    }
    // Clicks `widget` as a hand does: moves over it first, and presses no sooner than a
    // double-click interval after the last click. A press the loaded display never handed
    // to the widget is made again; what the click then does is the test's to check.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        const QPointF centre = widget->mapToGlobal(QPointF(widget->rect().center()));
        input.moveTo(centre);
        input.sync();
        ASSERT_TRUE(waitUntil([&] { return widget->underMouse(); }));
        struct PressSeen : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                    seen = true;
                return false;
            }
        } press;
        widget->installEventFilter(&press);
        for (int attempt = 0; attempt < 2 && !press.seen; ++attempt) {
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
            if (lastClick.isValid() && lastClick.elapsed() < interval)
                waitUntil([] { return false; }, std::chrono::milliseconds(interval - lastClick.elapsed()));
            input.click(centre);
            input.sync();
            lastClick.start();
            waitUntil([&] { return press.seen; }, 2s);
        }
        widget->removeEventFilter(&press);
        EXPECT_TRUE(press.seen) << "the press never reached " << widget->accessibleName().toStdString();
    }
    // The frame number the plain player shows, read from the screen inside the fitted
    // picture.
    std::optional<int> shownFrame() {
        QWidget* view = container->playerView();
        const QSize picture = QSize(320, 240).scaled(view->size(), Qt::KeepAspectRatio);
        const QPointF topLeft((view->width() - picture.width()) / 2.0, (view->height() - picture.height()) / 2.0);
        return patternFrameIndex(grab.grabLogical(QRectF(view->mapToGlobal(topLeft), QSizeF(picture))));
    }
    // Until `object` is gone: the switches delete what they replace later, which only an
    // event loop does on its own.
    template <typename T>
    static bool gone(const QPointer<T>& object) {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        });
    }
    QList<CopyConfirmationOverlay*> notices() const { return container->findChildren<CopyConfirmationOverlay*>(); }
    // Waits until the page has had its second fit and the window has painted.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        input.sync();
    }

    RecordingMainWindowPort port;
    std::optional<ScopedMainWindowPort> portInstalled;
    ScopedAppBeeper beeps;
    std::unique_ptr<QWidget> window;
    CanvasContainerView* container = nullptr;
    std::vector<std::unique_ptr<VideoEditorVM>> models;
    XTestInput input;
    ScreenGrab grab;
    QElapsedTimer lastClick;
};

TEST_F(ContainerVideoPages, TheEditorPageIsKeptForItsModelAndStopsWhenReplaced) {
    VideoEditorVM& first = newModel();
    VideoEditorVM& second = newModel();

    container->showVideoEditor(first);
    QPointer<QWidget> page = container->videoEditorView();
    ASSERT_TRUE(page);
    EXPECT_EQ(container->content(), CanvasContainerView::Content::videoEditor);
    EXPECT_EQ(container->videoEditorModel(), &first);
    // The whole pages' area at 100 %, the keyboard in the editor, no zoom.
    EXPECT_EQ(page->geometry().size(), container->pagesGeometry().size());
    EXPECT_EQ(container->magnification(), 1.0);
    EXPECT_FALSE(container->validate(EditorCommand::zoomIn));
    EXPECT_FALSE(container->validate(EditorCommand::actualSize));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page; }));

    // The same model again: the same page, refitted after the window grew.
    first.setIsPlaybackPlaying(true);
    window->resize(1100, 760);
    ASSERT_TRUE(waitUntil([&] { return container->pagesGeometry().size() == QSize(1100, 760); }));
    container->showVideoEditor(first);
    EXPECT_EQ(container->videoEditorView(), page.data());
    EXPECT_EQ(page->geometry().size(), QSize(1100, 760));
    EXPECT_TRUE(first.isPlaybackPlaying());

    // Another model: a new page, and the first one's playback stops and its page goes.
    container->showVideoEditor(second);
    EXPECT_NE(container->videoEditorView(), page.data());
    EXPECT_EQ(container->videoEditorModel(), &second);
    EXPECT_FALSE(first.isPlaybackPlaying());
    EXPECT_EQ(first.player().rate(), 0.0f);
    ASSERT_TRUE(gone(page));

    // The loading placeholder removes the video page and stops it as well.
    page = container->videoEditorView();
    second.setIsPlaybackPlaying(true);
    container->showLoadingVideo();
    EXPECT_EQ(container->content(), CanvasContainerView::Content::loadingVideo);
    EXPECT_EQ(container->videoEditorView(), nullptr);
    EXPECT_NE(container->placeholder(), nullptr);
    EXPECT_EQ(second.player().rate(), 0.0f);
    ASSERT_TRUE(gone(page));
}

TEST_F(ContainerVideoPages, ThePlayerPlaysLearnsItsLengthAndStopsOnASwitch) {
    ASSERT_TRUE(container->showVideoPlayer(playerMovie().path));
    EXPECT_EQ(container->content(), CanvasContainerView::Content::player);
    EXPECT_EQ(container->currentVideoURL(), playerMovie().path);
    QPointer<media::IPlayer> player = container->moviePlayer();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isMuted());
    EXPECT_EQ(player->volume(), 1.0f);
    EXPECT_GT(player->rate(), 0.0f);

    // The stack: the picture stretches above the 44-px bar and the 40-px toolbar.
    settle();
    const QRect pages = container->pagesGeometry();
    EXPECT_EQ(container->videoPage()->size(), pages.size());
    EXPECT_EQ(container->videoPlaybackBar()->height(), CanvasContainerView::kPlayerBarHeight);
    EXPECT_EQ(container->videoToolbar()->height(), CanvasContainerView::kVideoToolbarHeight);
    EXPECT_EQ(container->playerView()->height(), pages.height() - 44 - 40);

    // The length arrives from the reader and the frames on screen advance.
    ASSERT_TRUE(waitUntil([&] { return bar()->duration() > 3.9; }, 10s));
    EXPECT_NEAR(bar()->duration(), 4.0, 0.1);
    std::optional<int> before;
    ASSERT_TRUE(waitUntil([&] { return (before = shownFrame()).has_value(); }, 10s));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = shownFrame();
        return now && *now > *before;
    }, 10s)) << "the player's frames did not advance from " << *before;

    // A switch away pauses the player before its page goes.
    container->rebuildCanvas(nullptr);
    EXPECT_EQ(container->content(), CanvasContainerView::Content::empty);
    EXPECT_EQ(container->playerView(), nullptr);
    EXPECT_EQ(container->currentVideoURL(), std::nullopt);
    if (player) {
        EXPECT_EQ(player->rate(), 0.0f);
    }
    ASSERT_TRUE(gone(player));
}

TEST_F(ContainerVideoPages, OnlyALocalRegularFileIsPlayed) {
    VideoEditorVM& model = newModel();
    container->showVideoEditor(model);
    QWidget* page = container->videoEditorView();

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& refused : {QStringLiteral("movie.mp4"), dir.filePath(QStringLiteral("missing.mp4")), dir.path(),
                                   fifo, QString()}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(container->showVideoPlayer(refused));
        EXPECT_EQ(container->content(), CanvasContainerView::Content::videoEditor);
        EXPECT_EQ(container->videoEditorView(), page);
        EXPECT_EQ(container->playerView(), nullptr);
    }

    // A file the player cannot read: a black player at 0:00/0:00 whose toolbar still works.
    const QString broken = dir.filePath(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    ASSERT_TRUE(container->showVideoPlayer(broken));
    EXPECT_EQ(container->videoEditorView(), nullptr);
    settle();
    EXPECT_EQ(bar()->currentLabel()->text(), QStringLiteral("0:00/0:00"));
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = grab.grabWidget(*container->playerView());
        return !shown.isNull() && shown.pixel(shown.width() / 2, shown.height() / 2) == qRgb(0, 0, 0);
    }));
    click(toolbarButton(QStringLiteral("Trim")));
    ASSERT_TRUE(waitUntil([&] { return port.calls.contains(QStringLiteral("trimCurrentVideo")); }));
}

TEST_F(ContainerVideoPages, TheToolbarReachesThePortTheClipboardAndTheFileManager) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    FakeFileManager fileManager;
    ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::kService)));
    ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::kPath), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    FileManagerReveal reveal(bus.connect(QStringLiteral("app")));
    container->setFileManagerReveal(&reveal);

    ASSERT_TRUE(container->showVideoPlayer(playerMovie().path));
    container->moviePlayer()->pause();
    settle();
    // Four buttons, centred, 20 px apart.
    const QStringList labels{QStringLiteral("Trim"), QStringLiteral("Copy"), QStringLiteral("Export GIF"),
                             QStringLiteral("Show in Folder")};
    std::vector<QToolButton*> buttons;
    for (const QString& label : labels) {
        buttons.push_back(toolbarButton(label));
        ASSERT_NE(buttons.back(), nullptr) << label.toStdString();
        EXPECT_FALSE(buttons.back()->icon().isNull()) << label.toStdString();
    }
    for (size_t i = 1; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->geometry().left() - buttons[i - 1]->geometry().right() - 1, 20);
    const int left = buttons.front()->geometry().left();
    const int right = container->videoToolbar()->width() - 1 - buttons.back()->geometry().right();
    EXPECT_LE(std::abs(left - right), 1);

    click(buttons[0]);
    click(buttons[2]);
    ASSERT_TRUE(waitUntil([&] { return port.calls.size() == 2; })) << port.calls.join(u',').toStdString();
    EXPECT_EQ(port.calls, (QStringList{QStringLiteral("trimCurrentVideo"), QStringLiteral("exportCurrentVideoAsGIF")}));

    // Nothing copied: one beep, one "Nothing to copy".
    port.copyResult = false;
    click(buttons[1]);
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 1; }));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(notices()[0]->content().message, QStringLiteral("Nothing to copy"));
    // A failure the main window has reported already: the beep, but no second notice, and
    // the flag is spent.
    port.setCopyFailureReported(true);
    click(buttons[1]);
    ASSERT_TRUE(waitUntil([&] { return beeps.count() == 2 && !port.copyFailureReported(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices().size(), 1);

    click(buttons[3]);
    ASSERT_TRUE(waitUntil([&] { return fileManager.calls == 1; }));
    EXPECT_EQ(fileManager.shownUris, QStringList{QUrl::fromLocalFile(playerMovie().path).toString()});
}

TEST_F(ContainerVideoPages, TheBannerAndTheBadgeKeepTheirPlaceOverAVideoPage) {
    VideoEditorVM& model = newModel();
    container->showVideoEditor(model);
    settle();
    const int height = container->height();
    EXPECT_EQ(container->videoEditorView()->height(), height);

    // A recording saved outside the save folder shows the badge: the page ends 11 higher.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("saved.mp4"));
    ASSERT_TRUE(QFile::copy(moviePath(), target));
    port.setMode(MainWindowMode::video);
    port.setApprovedSaveTargetURL(target);
    ASSERT_TRUE(waitUntil([&] { return container->videoEditorView()->height() == height - 11; }));
    container->setCaptureWarning(QStringLiteral("The recording stopped early."));
    settle();
    EXPECT_EQ(container->videoEditorView()->mapTo(container, QPoint(0, 0)).y(), CanvasContainerView::kBannerTopInset);
    EXPECT_EQ(container->videoEditorView()->height(), height - 11 - CanvasContainerView::kBannerTopInset);
    container->setCaptureWarning(QString());
    settle();
    EXPECT_EQ(container->videoEditorView()->height(), height - 11);
}

// A pages area of one pixel (the window squeezed to the banner's inset): the page follows
// it, the preview keeps its last layout rather than laying the movie out in nothing, and
// the next real size lays it out again.
TEST_F(ContainerVideoPages, AOnePixelPagesAreaLeavesThePreviewAsItWas) {
    VideoEditorVM& model = newModel();
    container->showVideoEditor(model);
    auto* page = qobject_cast<VideoEditorView*>(container->videoEditorView());
    ASSERT_NE(page, nullptr);
    container->setCaptureWarning(QStringLiteral("The recording stopped early."));
    const auto laidOut = [&] {
        settle();
        const auto& layout = page->previewLayoutResult();
        return layout && page->size() == container->pagesGeometry().size() &&
               page->previewCanvasView()->geometry() == layout->canvas;
    };
    ASSERT_TRUE(waitUntil(laidOut));
    const PreviewLayout before = *page->previewLayoutResult();
    const int passes = page->previewLayoutPasses();

    window->resize(1000, CanvasContainerView::kBannerTopInset + 1);
    ASSERT_TRUE(waitUntil([&] { return container->pagesGeometry().height() == 1 && page->height() == 1; }));
    settle();
    EXPECT_EQ(page->width(), 1000);
    ASSERT_TRUE(page->previewLayoutResult());
    EXPECT_EQ(page->previewLayoutResult()->canvas, before.canvas);
    EXPECT_EQ(page->previewLayoutResult()->player, before.player);
    EXPECT_GE(page->previewLayoutPasses(), passes);

    window->resize(1000, 720);
    ASSERT_TRUE(waitUntil([&] { return container->pagesGeometry().height() == 720 - CanvasContainerView::kBannerTopInset; }));
    ASSERT_TRUE(waitUntil(laidOut));
    const QRect host = page->previewHostView()->rect();
    const QRect canvas = page->previewLayoutResult()->canvas;
    EXPECT_TRUE(host.contains(canvas)) << canvas.width() << "x" << canvas.height();
    EXPECT_TRUE(canvas.width() == host.width() || canvas.height() == host.height()) << "the movie fits the host again";
}

// The application installs no page factory: nothing is shown for a recording or a movie,
// each refusal says so once, and nothing plays.
TEST_F(ContainerVideoPages, WithoutAFactoryNothingIsShownAndTheLogSaysWhy) {
    installVideoPageFactory(nullptr);
    VideoEditorVM& model = newModel();
    AppLogger::shared().setRecentLogs({});
    container->showVideoEditor(model);
    EXPECT_EQ(container->videoEditorView(), nullptr);
    EXPECT_EQ(container->videoPage(), nullptr);
    EXPECT_NE(container->content(), CanvasContainerView::Content::videoEditor);
    EXPECT_FALSE(container->showVideoPlayer(playerMovie().path));
    EXPECT_EQ(container->moviePlayer(), nullptr);
    EXPECT_EQ(container->currentVideoURL(), std::nullopt);
    EXPECT_EQ(loggedLines().filter(QStringLiteral("[CanvasContainer]")),
              (QStringList{
                  QStringLiteral("[CanvasContainer] No video page factory installed; the video editor is not shown"),
                  QStringLiteral("[CanvasContainer] No video page factory installed; the movie is not played"),
              }));
    EXPECT_FALSE(model.isPlaybackPlaying());
}

// A recording whose model has no length: its page is shown and takes the keys, the
// timeline places nothing at a time it cannot compute, and Space and Ctrl+B leave it at
// the start without a chapter.
TEST_F(ContainerVideoPages, ARecordingWithoutLengthGetsAQuietPage) {
    models.push_back(makeModel(Setup().withDuration(0)));
    VideoEditorVM& model = *models.back();
    const std::size_t chapters = model.chapterSegments().size();
    container->showVideoEditor(model);
    auto* page = qobject_cast<VideoEditorView*>(container->videoEditorView());
    ASSERT_NE(page, nullptr);
    settle();
    EXPECT_EQ(page->size(), container->pagesGeometry().size());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page; }));
    for (const RowKind kind : RowKinds::allCases()) {
        for (const auto& span : page->timelineView()->row(kind)->spanContainer()->spans()) {
            const QRectF frame = span->frame();
            EXPECT_TRUE(std::isfinite(frame.x()) && std::isfinite(frame.width())) << RowKinds::toRaw(kind).toStdString();
        }
    }
    // A lone Shift after the keys: once it has arrived, so have they (the server keeps the
    // order), and nothing here acts on Shift.
    struct ShiftSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            seen = seen || (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift);
            return false;
        }
    } shift;
    qApp->installEventFilter(&shift);
    input.key(XK_b, Qt::ControlModifier);
    input.key(XK_space);
    input.key(XK_Shift_L);
    input.sync();
    EXPECT_TRUE(waitUntil([&] { return shift.seen; }, 20s));
    qApp->removeEventFilter(&shift);
    settle();
    EXPECT_EQ(model.chapterSegments().size(), chapters);
    EXPECT_EQ(page->playbackBar()->currentLabel()->text().left(4), QStringLiteral("0:00"));
}

} // namespace
} // namespace vesk::test

#include "ContainerVideoPagesX11Test.moc"
