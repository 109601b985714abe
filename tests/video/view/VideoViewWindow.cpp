/*
 * Stacks the picture, the overlays and the progress bar in one window over a model, and reads the
 * result back as screen pixels. SetUp returns only when the window is exposed, active and visibly
 * painted, so tests can click and grab at once. Annotations take two steps: add gathers them in
 * pending, and commitAnnotations puts them into the model.
 */
#include "VideoViewWindow.h"

#include "support/WaitUntil.h"

#include <QPainter>
#include <QWindow>

namespace vesk::test {

void PictureFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), grey());
}

// The tolerance is inclusive for each channel and alpha is ignored: with 2, grey 128 accepts 126
// to 130.
bool near(QRgb a, QColor b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

void VideoViewTest::SetUp() {
    model = makeModel();
    window = std::make_unique<QWidget>();
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 20));
    window->setPalette(palette);
    window->setGeometry(60, 60, kWidth, kHeight + 44);
    frame = new PictureFrame(window.get());
    frame->setGeometry(0, 0, kWidth, kHeight);
    overlay = new VideoToolOverlayView(model.get(), frame, frame);
    overlay->setGeometry(0, 0, kWidth, kHeight);
    chapters = new ChapterPreviewOverlayView(model.get(), frame, frame);
    chapters->setGeometry(0, 0, kWidth, kHeight);
    progress = new VideoChapterProgressBar(model.get(), window.get());
    progress->setGeometry(0, kHeight, kWidth, 44);
    // No chapters unless a test adds them, so the bar stays out of the pictures.
    model->setChapterSegments({});
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    // Clicks reach an active window without the window manager stepping in first.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // The centre of the 640 × 360 picture turning grey shows that painting has reached the screen;
    // exposure alone does not.
    ASSERT_TRUE(waitForPixel(320, 180, [](QRgb p) { return near(p, PictureFrame::grey(), 2); }));
}

void VideoViewTest::TearDown() {
    // The child views were given the raw model pointer, so they must go before the model.
    window.reset();
    model.reset();
}

QPointF VideoViewTest::at(QPointF p) const { return overlay->mapToGlobal(p); }

QRgb VideoViewTest::screenAt(double x, double y) { return grab.pixelAt(at(x, y)); }

bool VideoViewTest::waitForPixel(double x, double y, const std::function<bool(QRgb)>& test) {
    // Grabs the screen anew on each try, as a repaint may arrive later than the change that caused
    // it.
    return waitUntil([&] { return test(screenAt(x, y)); }, std::chrono::seconds(30));
}

// Several rounds let events posted by one round be handled in the next. 20 ms is a limit for each,
// not a delay, so an idle queue returns sooner.
void VideoViewTest::spin() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The model does not see the annotation until commitAnnotations is called. The id is copied first
// because the annotation is moved away.
QUuid VideoViewTest::add(AnnotationRegion annotation) {
    const QUuid id = annotation.id;
    pending.push_back(std::move(annotation));
    return id;
}

AnnotationRegion VideoViewTest::annotation(AnnotationKind kind, const QRectF& viewRect, double fontSize,
                                           CodableColor colour) const {
    // The stored y counts up from the bottom edge. A view rectangle at (64, 36) of 128 × 72 has
    // its bottom at 108, so it is stored as x 0.1, y (360 − 108) / 360 = 0.7, width 0.2 and height
    // 0.2.
    AnnotationRegion a;
    a.kind = kind;
    a.startSec = 0;
    a.endSec = 5;
    // The view rectangle in the stored y-up fractions.
    a.rect = QRectF(viewRect.x() / kWidth, (kHeight - viewRect.bottom()) / kHeight, viewRect.width() / kWidth,
                    viewRect.height() / kHeight);
    a.fontSize = fontSize;
    a.colorRGBA = colour;
    return a;
}

// Gives null for an unknown id. Look the annotation up again after the list changes instead of
// keeping the pointer.
const AnnotationRegion* VideoViewTest::find(const QUuid& id) const {
    for (const AnnotationRegion& a : model->annotationRegions())
        if (a.id == id)
            return &a;
    return nullptr;
}

void VideoViewTest::commitAnnotations() {
    // Works on a copy that keeps the existing annotations, then replaces the list in one call,
    // however many are pending.
    std::vector<AnnotationRegion> list = model->annotationRegions();
    list.insert(list.end(), pending.begin(), pending.end());
    pending.clear();
    model->setAnnotationRegions(std::move(list));
}

} // namespace vesk::test
