// Where clicks land and what the canvas shows, read back from the X server.
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QMouseEvent>
#include <QPainter>

#include <set>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Catches the presses that reach the canvas.
struct PressProbe : QObject {
    CanvasView& view;
    std::optional<QPointF> imagePoint;
    explicit PressProbe(CanvasView& v) : view(v) { v.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            imagePoint = view.imagePoint(*static_cast<QMouseEvent*>(event));
        return false;
    }
};

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST(CanvasMapping, ClicksMapToImagePointsAtEveryZoomScrolledAndCentred) {
    EditorVM vm(filledImage(400, 300, QColor(90, 120, 160)));
    vm.setCanvasRect(QRectF(-30, -10, 430, 310)); // grown left and up: the origin moves in
    CanvasWindow window(vm, QSize(640, 480));
    window.show();
    PressProbe probe(window.view());
    XTestInput input;
    struct Case {
        double zoom;
        QPoint scroll; // scroll bar values, where the document scrolls
        QPointF target;
    };
    const Case cases[] = {
        {1, {0, 0}, {123.5, 45.5}},     // centred on both axes
        {0.5, {0, 0}, {300.5, 250.5}},  // centred, small
        {2, {150, 90}, {200.5, 150.5}}, // scrolled
        {2, {0, 0}, {-20.5, -5.5}},     // in the grown part of the canvas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
        window.area().setMagnification(c.zoom, QPointF(0, 0));
        window.area().scrollDocumentPointTo(QPointF(c.scroll) / c.zoom, QPointF(0, 0));
        window.settle();
        probe.imagePoint.reset();
        input.click(window.globalOf(c.target));
        ASSERT_TRUE(waitUntil([&] { return probe.imagePoint.has_value(); }));
        // Within the pointer's precision, in image units: the pointer moves by whole
        // device pixels, and at a fractional ratio Qt keeps window positions in whole
        // logical pixels, each up to one device pixel off.
        const double tolerance = 2.0 / (c.zoom * window.view().devicePixelRatioF()) + 0.01;
        EXPECT_NEAR(probe.imagePoint->x(), c.target.x(), tolerance);
        EXPECT_NEAR(probe.imagePoint->y(), c.target.y(), tolerance);
    }
}

TEST(CanvasPainting, BaseImageIsPixelExactAtZoomOne) {
    EditorVM vm(splitImage(160, 120, 70, QColor(200, 40, 40), QColor(30, 90, 220)));
    QImage base = vm.baseImage();
    QPainter(&base).fillRect(20, 20, 3, 1, QColor(10, 250, 10)); // single-pixel detail
    EditorVM detailed(base);
    CanvasWindow window(detailed, QSize(400, 300));
    window.show();
    if (window.view().devicePixelRatioF() != 1)
        GTEST_SKIP() << "one image pixel per device pixel needs a ratio of 1";
    const QImage shown = window.grab();
    const QPoint origin = window.view().transform().toViewport(QPointF(0, 0)).toPoint();
    // The outermost pixels carry the canvas's resize outline.
    for (int y = 1; y < base.height() - 1; ++y)
        for (int x = 1; x < base.width() - 1; ++x)
            ASSERT_EQ(shown.pixel(origin.x() + x, origin.y() + y) | 0xFF000000u, base.pixel(x, y) | 0xFF000000u)
                << x << "," << y;
}

TEST(CanvasPainting, CheckerboardAroundAGrownCanvasAndDimmingOutsideACroppedOne) {
    const QColor colour(120, 180, 60);
    EditorVM vm(filledImage(200, 150, colour));
    vm.setCanvasRect(QRectF(-40, -30, 240, 180));
    CanvasWindow window(vm, QSize(400, 320));
    window.show();
    // Left of and above the image, inside the canvas: both greys of the checkerboard.
    std::set<QRgb> greys;
    for (int x = -38; x < -2; x += 3)
        greys.insert(window.pixelAt(QPointF(x + 0.5, 50.5)) | 0xFF000000u);
    EXPECT_EQ(greys, (std::set<QRgb>{0xFFEDEDEDu, 0xFFD4D4D4u}));
    // The canvas covers the whole content: nothing is dimmed.
    EXPECT_EQ(channelDistance(window.pixelAt(QPointF(100.5, 75.5)), colour.rgb()), 0);

    vm.setCanvasRect(QRectF(50, 40, 100, 60));
    window.settle();
    const QRgb inside = window.pixelAt(QPointF(100.5, 70.5));
    const QRgb outside = window.pixelAt(QPointF(10.5, 10.5));
    EXPECT_EQ(channelDistance(inside, colour.rgb()), 0);
    const QRgb dimmed = qRgb(qRound(colour.red() * 0.6), qRound(colour.green() * 0.6), qRound(colour.blue() * 0.6));
    EXPECT_LE(channelDistance(outside, dimmed), 1) << std::hex << outside;
}

// A mosaic whose source could never be made (larger than all sources may take) still
// hides what is under it, as a block of its solid colour.
TEST(CanvasPainting, PixelateMosaicWithoutASourceShowsAsASolidBlock) {
    EditorVM vm(splitImage(100, 80, 50, Qt::white, Qt::black));
    MosaicLayer::Fields f;
    f.rect = QRectF(0, 0, 12000, 12000);
    f.style = MosaicStyle::pixelate;
    f.intensity = 8;
    f.solidColor = CodableColor{0.2, 0.6, 0.3, 1};
    vm.setLayers({MosaicLayer::make(f)});
    vm.growCanvasToFitLayers(); // nothing dimmed
    CanvasWindow window(vm, QSize(400, 300));
    window.show();
    window.area().scrollDocumentPointTo(QPointF(0, 0), QPointF(0, 0));
    window.settle();
    const QRgb block = f.solidColor.toQColor().rgb();
    for (QPointF p : {QPointF(10.5, 10.5), QPointF(70.5, 40.5), QPointF(200.5, 150.5)})
        EXPECT_EQ(channelDistance(window.pixelAt(p), block), 0) << p.x();
}

TEST(CanvasPainting, ZeroWidthMarqueeDrawsItsLineAndNoEraserRingWithoutAPointer) {
    const QColor grey(128, 128, 128);
    EditorVM vm(filledImage(300, 200, grey));
    CanvasWindow window(vm, QSize(420, 320));
    window.show();
    const QImage before = window.grab();

    vm.setCurrentTool(ToolKind::eraser);
    window.settle();
    EXPECT_TRUE(samePixels(window.grab(), before)) << "a ring without a pointer";

    vm.setCurrentTool(ToolKind::selection);
    window.view().gesture().marqueeOrigin = QPointF(100.5, 40);
    window.view().gesture().marqueeCurrent = QPointF(100.5, 160);
    window.view().gestureChanged();
    window.settle();
    int marked = 0;
    for (int y = 45; y < 155; y += 2)
        if (channelDistance(window.pixelAt(QPointF(100.5, y + 0.5)), grey.rgb()) > 20)
            ++marked;
    EXPECT_GT(marked, 30); // a dashed line: most samples fall on a dash
    // Zero width and zero height: nothing.
    window.view().gesture().marqueeCurrent = QPointF(100.5, 40);
    window.view().gestureChanged();
    EXPECT_TRUE(samePixels(window.grab(), before));
}
