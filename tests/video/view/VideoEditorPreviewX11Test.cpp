// The video editor's preview on screen: where the canvas and the picture lie and what the
// grab shows there, the webcam picture, which view a press reaches, and scrubbing.
#include "VideoEditorWindow.h"

#include "foundation/Cfg.h"
#include "support/WaitUntil.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/ChapterPreviewOverlayView.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoChapterProgressBar.h"
#include "video/view/VideoPlaybackBarView.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoToolOverlayView.h"
#include "video/view/WebcamPreviewView.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace vesk::test {
namespace {

using EditorPreview = VideoEditorWindowTest;

const QColor kGreen(0, 200, 0);

TEST_F(EditorPreview, CanvasAndPictureFillTheHostAsTheModelSays) {
    open();
    model->setSourceVideoSize(QSizeF(1920, 1080));
    model->setBackgroundColor(kGreen);
    model->setBackgroundPadding(40);
    model->setShowBackground(true);
    // Three changes in one turn are one layout pass.
    const int passes = editor->previewLayoutPasses();
    model->setCanvasAspectRatio(1.0);
    waitForLayout();
    ASSERT_TRUE(waitUntil([&] { return editor->previewCanvasView()->geometry() == QRect(100, 0, 800, 800); }));
    EXPECT_EQ(editor->previewLayoutPasses(), passes + 1);
    EXPECT_EQ(editor->playerView()->geometry(), QRect(16, 184, 768, 432));
    EXPECT_EQ(editor->toolOverlayView()->geometry(), QRect(16, 184, 768, 432));
    EXPECT_EQ(editor->chapterOverlayView()->geometry(), QRect(16, 184, 768, 432));

    // On screen: black around the canvas, its colour in the padding, the movie's frame 0
    // in the picture.
    ASSERT_TRUE(waitUntil([&] { return nearColor(screenAtHost(110, 400), kGreen); }));
    EXPECT_TRUE(nearColor(screenAtHost(50, 400), Qt::black, 4));
    EXPECT_TRUE(nearColor(screenAtHost(500, 170), kGreen));
    EXPECT_EQ(shownFrame(), 0);
    grab.grabWidget(*editor).save(QStringLiteral("/tmp/vesk-video-editor.png"));

    // Without the background the canvas is the picture, black, whatever the padding.
    model->setCanvasAspectRatio(std::nullopt);
    model->setShowBackground(false);
    ASSERT_TRUE(waitUntil([&] { return editor->previewCanvasView()->geometry() == QRect(0, 118, 1000, 564); }));
    EXPECT_EQ(editor->previewCanvasColor(), QColor(Qt::black));
    EXPECT_EQ(editor->playerView()->geometry(), QRect(0, 0, 1000, 564));
    ASSERT_TRUE(waitUntil([&] { return shownFrame() == 0; }));
}

TEST_F(EditorPreview, RelaysOutWithTheWindowAndAsksThePlayerForFramesOfItsSize) {
    open();
    // A host of 1 pixel leaves everything where it was.
    const QRect canvas = editor->previewCanvasView()->geometry();
    const int passes = editor->previewLayoutPasses();
    window->resize(kHostWidth, kTopRow + 1 + VideoEditorView::kPlaybackBarHeight + VideoEditorView::kToolbarHeight +
                           VideoEditorView::kTimelineHeight);
    ASSERT_TRUE(waitUntil([&] { return editor->previewHostView()->height() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->previewCanvasView()->geometry(), canvas);
    EXPECT_EQ(editor->previewLayoutPasses(), passes);

    // A wide padding makes the picture smaller than the movie: the player's frames come at
    // the picture's size.
    window->resize(kHostWidth, kTopRow + kHostHeight + VideoEditorView::kPlaybackBarHeight + VideoEditorView::kToolbarHeight +
                           VideoEditorView::kTimelineHeight);
    ASSERT_TRUE(waitUntil([&] { return editor->previewHostView()->height() == kHostHeight; }));
    model->setSourceVideoSize(QSizeF(320, 180));
    model->setBackgroundPadding(600);
    model->setShowBackground(true);
    waitForLayout();
    const QSize picture = editor->playerView()->size();
    ASSERT_LT(picture.width(), 320);
    model->seek(2.0);
    settle(*model);
    ASSERT_TRUE(waitUntil([&] {
        const QSize frame = model->player().currentFrame().size();
        return std::abs(frame.width() - picture.width()) <= 1 && std::abs(frame.height() - picture.height()) <= 1;
    })) << model->player().currentFrame().width();
    ASSERT_TRUE(waitUntil([&] { return shownFrame() == 60; }));
}

TEST_F(EditorPreview, WebcamPictureFollowsTheLayoutAndHiddenRanges) {
    open(true);
    ASSERT_TRUE(editor->webcamOverlay());
    model->setSourceVideoSize(QSizeF(1920, 1080));
    model->setBackgroundPadding(40);
    model->setShowBackground(true);
    model->setCanvasAspectRatio(1.0);
    ASSERT_TRUE(waitUntil([&] { return editor->playerView()->geometry() == QRect(16, 184, 768, 432); }));

    const auto layout = [](WebcamMaskShape shape, double scale, std::optional<WebcamLayoutPreset> preset,
                           std::optional<WebcamSizePreset> size = {}, WebcamAnchor anchor = WebcamAnchor::bottomRight,
                           std::optional<double> x = {}, std::optional<double> y = {}) {
        WebcamLayout l;
        l.maskShape = shape;
        l.scale = scale;
        l.layoutPreset = preset;
        l.sizePreset = size;
        l.anchor = anchor;
        l.x = x;
        l.y = y;
        return l;
    };
    struct Row {
        const char* what;
        WebcamLayout layout;
        QRect frame; // in the canvas: the picture is at (16, 184), 768 × 432
        double radius;
    };
    const Row rows[] = {
        {"default: bottom right, a fifth, rounded", WebcamLayout::defaultLayout(), QRect(614, 484, 154, 116), 12},
        {"scale 0.01 is 5 %, circle, top left", layout(WebcamMaskShape::circle, 0.01, WebcamLayoutPreset::topLeft),
         QRect(32, 200, 39, 39), 19.5},
        {"scale 1.5 is the whole width, rect, centre", layout(WebcamMaskShape::rect, 1.5, WebcamLayoutPreset::center),
         QRect(16, 112, 768, 576), 0},
        {"size preset over scale, custom centre unclamped",
         layout(WebcamMaskShape::rounded, 0.9, std::nullopt, WebcamSizePreset::small, WebcamAnchor::custom, 1.0, 0.0),
         QRect(730, 575, 108, 82), 12},
        {"layout preset over the anchor",
         layout(WebcamMaskShape::rect, 0.2, WebcamLayoutPreset::topRight, {}, WebcamAnchor::bottomLeft),
         QRect(16 + 598, 184 + 16, 154, 116), 0},
    };
    WebcamPreviewView* webcam = editor->webcamOverlay();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model->setWebcamLayout(row.layout);
        ASSERT_TRUE(waitUntil([&] { return webcam->geometry() == row.frame && webcam->isVisible(); }))
            << webcam->geometry().x() << "," << webcam->geometry().y() << " " << webcam->width() << "x" << webcam->height();
        EXPECT_DOUBLE_EQ(webcam->cornerRadius(), row.radius);
    }

    // A hidden range blinks it off while playback passes through it; it comes back in its
    // place.
    model->setWebcamLayout(WebcamLayout::defaultLayout());
    ASSERT_TRUE(waitUntil([&] { return webcam->isVisible(); }));
    TrackDisabledRegion hidden;
    hidden.startSec = 0.2;
    hidden.endSec = 0.4;
    model->setWebcamHiddenRegions({hidden});
    model->togglePlayback();
    settle(*model);
    play(*model, 0.3);
    ASSERT_TRUE(waitUntil([&] { return !webcam->isVisible(); })) << model->playheadPosition();
    play(*model, 0.3);
    ASSERT_TRUE(waitUntil([&] { return webcam->isVisible(); })) << model->playheadPosition();
    EXPECT_EQ(webcam->geometry(), QRect(614, 484, 154, 116));
    // A visible layout switched off hides it whatever the presets say.
    WebcamLayout off = WebcamLayout::defaultLayout();
    off.visible = false;
    model->setWebcamLayout(off);
    ASSERT_TRUE(waitUntil([&] { return !webcam->isVisible(); }));
}

TEST_F(EditorPreview, PressesReachTheOverlayFirstThenWhatLiesBelow) {
    open(true);
    model->setSourceVideoSize(QSizeF(1920, 1080));
    waitForLayout();
    VideoPreviewContainerView* host = editor->previewHostView();

    // The webcam picture never takes a press: the player beneath does.
    WebcamPreviewView* webcam = editor->webcamOverlay();
    ASSERT_TRUE(waitUntil([&] { return webcam->isVisible(); }));
    const QPoint onWebcam = webcam->geometry().center() + editor->previewCanvasView()->pos();
    EXPECT_EQ(host->mouseTarget(onWebcam), editor->playerView());
    // Outside the canvas nothing in the host takes it: it goes to the editor.
    model->setCanvasAspectRatio(1.0);
    waitForLayout();
    EXPECT_EQ(host->mouseTarget(QPoint(5, 400)), nullptr);

    // An annotation under the chapter bar is the overlay's, even though the chapter
    // overlay lies above it.
    model->setCanvasAspectRatio(std::nullopt);
    waitForLayout();
    const QRect movie = editor->playerView()->geometry();
    AnnotationRegion note;
    note.kind = AnnotationKind::shape;
    note.text = QStringLiteral("rect");
    note.startSec = 0;
    note.endSec = 5;
    note.rect = QRectF(0.4, 0.0, 0.2, 0.08); // along the bottom edge, where the chapter bar runs
    note.fontSize = 4;
    note.colorRGBA = CodableColor{1, 0, 0, 1};
    model->setAnnotationRegions({note});
    model->setSelectedRegionId(std::nullopt);
    const QPointF noteCentre(movie.width() * 0.5, movie.height() * 0.96);
    ASSERT_FALSE(editor->chapterOverlayView()->isHidden());
    input.click(movieAt(noteCentre.x(), noteCentre.y()));
    ASSERT_TRUE(waitUntil([&] {
        return model->selectedRegionId() == RegionRef{RegionKind::annotation, note.id};
    }));

    // The arrow tool's letter, then a drag over the movie draws an arrow there.
    model->setSelectedRegionId(std::nullopt);
    model->setAnnotationRegions({});
    editor->setFocus();
    const std::optional<QString> arrowLetter = Cfg::shared().shortcut(ToolKind::arrow);
    ASSERT_TRUE(arrowLetter);
    key(arrowLetter->toLower().at(0).unicode()); // a letter's keysym is its code
    ASSERT_EQ(model->currentTool(), ToolKind::arrow);
    const QRgb before = grab.pixelAt(movieAt(movie.width() * 0.45, movie.height() * 0.55));
    input.drag(movieAt(movie.width() * 0.3, movie.height() * 0.7), movieAt(movie.width() * 0.6, movie.height() * 0.4));
    ASSERT_TRUE(waitUntil([&] { return model->annotationRegions().size() == 1 && !editor->toolOverlayView()->isDragging(); }));
    EXPECT_EQ(model->annotationRegions()[0].kind, AnnotationKind::arrow);
    // The stroke crosses the middle of the drag.
    ASSERT_TRUE(waitUntil([&] {
        const QImage around = grab.grabLogical(QRectF(movieAt(movie.width() * 0.45 - 6, movie.height() * 0.55 - 6), QSizeF(12, 12)));
        for (int y = 0; y < around.height(); ++y)
            for (int x = 0; x < around.width(); ++x)
                if (!nearColor(around.pixel(x, y), QColor(before), 40))
                    return true;
        return false;
    }));

    // A press on the black area around the canvas gives the editor the keys.
    model->setCanvasAspectRatio(1.0);
    waitForLayout();
    focus(field);
    input.click(hostAt(5, 400));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    key(XK_space);
    EXPECT_TRUE(waitUntil([&] { return model->isPlaybackPlaying(); }));
}

TEST_F(EditorPreview, ScrubbingTheProgressBarMovesThePlayheadTheTimelineAndThePicture) {
    open();
    model->setSourceVideoSize(QSizeF(320, 180));
    waitForLayout();
    VideoChapterProgressBar* progress = editor->playbackBar()->progressBar();
    const QRectF bar = progress->barRect(false);
    const double targetTime = 6.5;
    const double x = progress->xForTime(targetTime, bar);
    const QPointF from = progress->mapToGlobal(QPointF(progress->xForTime(1.0, bar), bar.center().y()));
    const QPointF to = progress->mapToGlobal(QPointF(x, bar.center().y()));
    // A drag the loaded display delivered before the bar could take it is dragged again,
    // as a user would.
    const auto reached = [&] { return std::abs(model->playheadPosition() - targetTime) <= 10.0 / kHostWidth * 10; };
    for (int attempt = 0; attempt < 3 && !reached(); ++attempt) {
        settleInput();
        input.moveTo(from);
        input.drag(from, to);
        settleInput();
        settle(*model);
        waitUntil(reached, std::chrono::seconds(5));
    }
    EXPECT_NEAR(model->playheadPosition(), targetTime, 10.0 / kHostWidth * 10);
    const double time = model->playheadPosition();
    // The timeline's playhead line stands at that time.
    TimelineEditorView* timeline = editor->timelineView();
    const double lineX = timelineX(time, model->duration(), timeline->contentWidth()) - timeline->scrollX() + 60;
    EXPECT_NEAR(timeline->playheadView()->geometry().center().x(), lineX, 2.0);
    // The preview shows the frame at that time.
    const int expected = static_cast<int>(std::floor(model->player().currentTime() * kFps + 1e-6));
    ASSERT_TRUE(waitUntil([&] { return shownFrame() == expected; })) << expected << " " << shownFrame().value_or(-1);
}

TEST_F(EditorPreview, AMovieThePlayerCannotOpenShowsBlackAndStaysSafe) {
    const QString broken = path(QStringLiteral("Demo.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    openWith(broken, 0);
    ASSERT_TRUE(model->player().error());
    EXPECT_EQ(editor->playbackBar()->currentLabel()->text(), QStringLiteral("0:00/0:00"));
    const QRect picture = editor->playerView()->geometry();
    ASSERT_TRUE(waitUntil([&] { return nearColor(grab.pixelAt(movieAt(picture.width() / 2.0, picture.height() / 2.0)), Qt::black, 2); }));
    // Keys and commands do nothing harmful.
    const std::vector<ChapterSegment> chapters = model->chapterSegments();
    focus(editor);
    key(XK_space);
    key(XK_b, Qt::ControlModifier);
    EXPECT_FALSE(editor->validate(EditorCommand::splitChapter));
    editor->perform(EditorCommand::splitChapter);
    editor->perform(EditorCommand::undo);
    EXPECT_EQ(model->chapterSegments(), chapters);
}

} // namespace
} // namespace vesk::test
