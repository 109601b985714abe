/*
 * Sets up a real, exposed and active window around the video editor and gives tests the means to
 * drive it with X input and read it back from the screen. open copies a shared pattern movie into
 * the test's directory and hands it to openWith, which builds the model first, lets its loads
 * finish, and only then creates the widgets that refer to it. Input goes through the X server, so
 * key ends with settleInput, which returns once the application has seen everything sent. TearDown
 * takes things apart in the reverse order: window, model, then port.
 */
#include "VideoEditorWindow.h"

#include "PatternMovie.h"
#include "support/WaitUntil.h"
#include "video/model/EditorBackgroundWork.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoPreviewContainerView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QFile>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>

namespace vesk::test {
namespace {

// The pattern movie, 300 frames (10 s at 30 fps), and the temporary directory that owns it. dir
// must stay declared before path, because path is initialised from it; the file is deleted with
// the directory.
struct EditorMovie {
    QTemporaryDir dir;
    QString path;
    double duration = 0;

    EditorMovie() : path(dir.filePath(QStringLiteral("pattern.mp4"))) {
        PatternMovieSettings clip;
        clip.seconds = 10;
        clip.fps = 30;
        clip.size = QSize(320, 180);
        clip.keyFrameInterval = 30;
        if (auto failure = writePatternMovie(path, clip))
            ADD_FAILURE() << "the pattern movie cannot be written: " << failure->toStdString();
        duration = clip.seconds;
    }
};

// The function-local static encodes the movie on first use and keeps it for the whole process, so
// tests must copy it rather than change it.
const EditorMovie& editorMovie() {
    static const EditorMovie movie;
    return movie;
}

} // namespace

// Compares channel by channel and ignores alpha; the tolerance is inclusive. With 12, a channel of
// 128 matches 140 but not 141.
bool nearColor(QRgb a, QColor b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

void VideoEditorWindowTest::open(bool withWebcam) {
    const QString movie = path(QStringLiteral("Demo.mp4"));
    ASSERT_TRUE(QFile::copy(editorMovie().path, movie));
    if (withWebcam) {
        // The webcam copy has to be in place before openWith opens the model. QFile::copy does not
        // overwrite, so a leftover file of that name fails the assertion.
        ASSERT_TRUE(QFile::copy(editorMovie().path, path(QStringLiteral("Demo.webcam.mp4"))));
    }
    openWith(movie, editorMovie().duration);
}

void VideoEditorWindowTest::openWith(const QString& movie, double duration) {
    model = openModel(movie, std::nullopt, std::nullopt, duration);
    // The opening's loads publish what they read (the movie's size among it) first: a
    // size a test sets must not be overwritten by a load that ends later.
    ASSERT_TRUE(videowork::waitForBackgroundWork(60'000));
    // Delivers what the finished loads have queued to this thread, before the autosave is
    // cancelled on the next line.
    QCoreApplication::processEvents();
    model->cancelPendingAutosave();
    portInstalled.emplace(port);

    window = std::make_unique<QWidget>();
    window->setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QWidget(window.get());
    row->setFixedHeight(kTopRow);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    field = new QLineEdit(row);
    button = new QPushButton(QStringLiteral("Button"), row);
    rowLayout->addWidget(field);
    rowLayout->addWidget(button);
    layout->addWidget(row);
    editor = new VideoEditorView(*model, window.get());
    layout->addWidget(editor, 1);
    // The height is the sum of the fixed rows plus kHostHeight, so the preview host comes out at
    // exactly 1000 × 800, as asserted below. A new row in the editor needs its height added here.
    window->setGeometry(40, 40, kHostWidth,
                        kTopRow + kHostHeight + VideoEditorView::kPlaybackBarHeight + VideoEditorView::kToolbarHeight +
                            VideoEditorView::kTimelineHeight);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_EQ(editor->previewHostView()->size(), QSize(kHostWidth, kHostHeight));
    waitForLayout();
}

void VideoEditorWindowTest::TearDown() {
    // The editor holds a reference to the model, so the window that owns it goes first.
    window.reset();
    model.reset();
    portInstalled.reset();
    EXPECT_TRUE(videowork::waitForBackgroundWork(60'000));
}

void VideoEditorWindowTest::waitForLayout() {
    // A pass requested before runs first.
    QCoreApplication::processEvents();
    // The layout result is empty until a pass has run, so it is tested before its canvas is read.
    ASSERT_TRUE(waitUntil([&] {
        const auto& layout = editor->previewLayoutResult();
        return layout && editor->previewCanvasView()->geometry() == layout->canvas &&
               editor->previewHostView()->size() == editor->previewHostView()->size();
    }));
}

QPointF VideoEditorWindowTest::hostAt(QPointF p) const { return editor->previewHostView()->mapToGlobal(p); }

QPointF VideoEditorWindowTest::movieAt(double x, double y) const {
    return editor->playerView()->mapToGlobal(QPointF(x, y));
}

QRgb VideoEditorWindowTest::screenAtHost(double x, double y) { return grab.pixelAt(hostAt(x, y)); }

// Reads the frame number from the pixels on screen, not from the player, so it tells what was
// really painted.
std::optional<int> VideoEditorWindowTest::shownFrame() {
    const QWidget* player = editor->playerView();
    const QImage picture = grab.grabLogical(QRectF(player->mapToGlobal(QPointF(0, 0)), QSizeF(player->size())));
    return patternFrameIndex(picture);
}

void VideoEditorWindowTest::settleInput() {
    // A lone Shift after the input: once the application has seen it, it has handled
    // everything sent before (the server keeps the order). Nothing here acts on Shift.
    struct Sentinel : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
                seen = true;
            // Returning false passes the event on, so the filter only watches.
            return false;
        }
    } sentinel;
    qApp->installEventFilter(&sentinel);
    input.keyDown(XK_Shift_L);
    input.keyUp(XK_Shift_L);
    input.sync();
    EXPECT_TRUE(waitUntil([&] { return sentinel.seen; }, std::chrono::seconds(20)));
    qApp->removeEventFilter(&sentinel);
    QCoreApplication::processEvents();
}

void VideoEditorWindowTest::key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
    input.key(keysym, modifiers);
    settleInput();
}

void VideoEditorWindowTest::focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == widget; }));
}

// The menu may run its own event loop, so the work is done from a timer that also fires inside it.
// The timer must be started before the click.
void VideoEditorWindowTest::withMenu(QPointF global, const std::function<void(QMenu&)>& inside) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (ran || !menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        // Set before inside runs: inside may process events itself, and a further tick must not
        // call it twice.
        ran = true;
        poll.stop();
        inside(*menu);
    });
    poll.start();
    input.click(global, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return ran && !QApplication::activePopupWidget(); }));
}

// Separators become "-", so a test can compare a menu's entries and grouping as one list.
QStringList VideoEditorWindowTest::texts(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

} // namespace vesk::test
