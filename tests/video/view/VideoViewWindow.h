#pragma once

#include "VideoModelFixture.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"
#include "video/view/ChapterPreviewOverlayView.h"
#include "video/view/VideoChapterProgressBar.h"
#include "video/view/VideoToolOverlayView.h"

#include <QWidget>

#include <memory>

namespace vesk::test {

// The picture the overlays lie over: an even grey, so every darkening and colour on top
// of it can be read back; it counts the presses that fall through to it.
class PictureFrame : public QWidget {
public:
    explicit PictureFrame(QWidget* parent) : QWidget(parent) {}
    static QColor grey() { return QColor(128, 128, 128); }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A window as the editor stacks its preview: the picture, the tool overlay and the chapter
// overlay at 640 × 360, the progress bar at 640 × 44 under them, over the model of a
// 60 s movie played by the real player.
class VideoViewTest : public VideoModelTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override;
    void TearDown() override;

    // Global logical point of a point in the overlay.
    QPointF at(QPointF overlayPoint) const;
    QPointF at(double x, double y) const { return at(QPointF(x, y)); }
    // The colour on screen at a point of the overlay.
    QRgb screenAt(double x, double y);
    // Waits until the screen at the point satisfies `test`.
    bool waitForPixel(double x, double y, const std::function<bool(QRgb)>& test);
    // Lets the window process input and paint.
    void spin();
    // One annotation at the playhead, straight into the list (no undo step).
    QUuid add(AnnotationRegion annotation);
    void commitAnnotations();
    // An annotation from 0 s to 5 s over `viewRect` (overlay pixels).
    AnnotationRegion annotation(AnnotationKind kind, const QRectF& viewRect, double fontSize = 10,
                                CodableColor colour = {1, 0, 0, 1}) const;
    const AnnotationRegion* find(const QUuid& id) const;

    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<QWidget> window;
    PictureFrame* frame = nullptr;
    VideoToolOverlayView* overlay = nullptr;
    ChapterPreviewOverlayView* chapters = nullptr;
    VideoChapterProgressBar* progress = nullptr;
    std::vector<AnnotationRegion> pending;
    XTestInput input;
    ScreenGrab grab;
};

bool near(QRgb a, QColor b, int tolerance = 12);

} // namespace vesk::test
