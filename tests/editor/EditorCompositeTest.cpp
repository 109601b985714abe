#include "EditorFixtures.h"

#include "documents/LayerCodec.h"
#include "editor/EditorAlertPresenter.h"
#include "foundation/AppLogger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The composite as first built: a work bitmap of the whole drawing surface (the image,
// the canvas and every layer's bounds), every layer drawn on it and every effect layer
// sampling a copy of all of it. The model renders far less and must match it.
QImage referenceComposite(EditorVM& vm) {
    const QRectF canvas = vm.canvasRect();
    const QPoint shift(canvas.x() <= 0 ? int(std::ceil(-canvas.x())) : 0,
                       canvas.y() <= 0 ? int(std::ceil(-canvas.y())) : 0);
    double right = std::max(double(vm.baseImage().width()), canvas.right());
    double bottom = std::max(double(vm.baseImage().height()), canvas.bottom());
    for (const LayerPtr& layer : vm.layers()) {
        right = std::max(right, layer->bounds().right());
        bottom = std::max(bottom, layer->bounds().bottom());
    }
    QImage work(int(std::ceil(right)) + shift.x(), int(std::ceil(bottom)) + shift.y(),
                QImage::Format_ARGB32_Premultiplied);
    work.fill(Qt::transparent);
    const QImage base = *vm.erasedBaseImage();
    QPainter painter(&work);
    painter.drawImage(shift, base);
    painter.translate(shift);
    for (const LayerPtr& layer : vm.layers()) {
        if (layer->kind() == LayerKind::eraserStroke)
            continue;
        if (isEffectLayer(*layer)) {
            const QImage snapshot = work.copy();
            const QPointF origin(-shift.x(), -shift.y());
            if (layer->kind() == LayerKind::magnify)
                static_cast<const MagnifyLayer&>(*layer).render(painter, snapshot, origin);
            else
                static_cast<const MosaicLayer&>(*layer).render(painter, snapshot, origin);
        } else {
            layer->draw(painter, base);
        }
    }
    painter.end();
    const QRect crop(QPoint(int(std::floor(canvas.left())), int(std::floor(canvas.top()))) + shift,
                     QPoint(int(std::ceil(canvas.right())) - 1, int(std::ceil(canvas.bottom())) - 1) + shift);
    return work.copy(crop);
}

std::shared_ptr<const ArrowLayer> shadowedArrow(QPointF start, QPointF end, double width) {
    ArrowLayer::Fields f = arrow(start, end, width)->fields();
    return ArrowLayer::make(f, {ShadowStyle::hard, 0.8});
}

// The sample arrow of the layer codec's fuzzing corpus: a dotted curve with a shadow
// whose end lies a third of a million pixels to the right.
constexpr char kSampleArrow[] =
    R"({"base":{"opacity":0.7,"shadow":"hard"},"color":{"a":0.5,"b":0.30000000000000004,"g":0.2,"r":0.1},)"
    R"("controlPoint":[50,60],"controlPoint2":[-70,80.5],"end":[333333.3333333333,0.1],"endSize":1.75,)"
    R"("headColor":{"a":1,"b":0,"g":0,"r":1},"headOutline":true,"headOutlineColor":{"a":0.75,"b":0.5,"g":1.5,"r":-0.25},)"
    R"("headOutlineStyle":"dashed","headOutlineWidth":2,"headSize":18,"headStyle":"both","lineCap":"square",)"
    R"("lineStyle":"dotted","start":[10.25,-3],"startSize":0.5,"strokeWidth":4.5})";

int pixelsUnlike(const QImage& image, QColor color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) != color;
    return count;
}

bool sameRGB(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(ErasedBase, IsTheBaseItselfWithoutEraserStrokes) {
    EditorVM vm(filledImage(40, 40));
    vm.addLayer(box({0, 0, 10, 10}));
    EXPECT_EQ(vm.erasedBaseImage()->cacheKey(), vm.baseImage().cacheKey());
}

TEST(ErasedBase, StrokesClearBasePixelsOnly) {
    EditorVM vm(filledImage(60, 60));
    // A box under a stroke that crosses it, and a dot; a stroke of width 0 clears nothing.
    vm.setLayers({box({0, 25, 60, 10}, Qt::blue), eraser({{5, 30}, {55, 30}}, 6), eraser({{30, 50}}, 10),
                  eraser({{30, 10}}, 0)});
    const auto erased = vm.erasedBaseImage();
    ASSERT_TRUE(erased);
    EXPECT_EQ(qAlpha(erased->pixel(30, 50)), 0);   // the dot's centre
    EXPECT_EQ(qAlpha(erased->pixel(31, 53)), 0);   // well inside its radius of 5
    EXPECT_EQ(qAlpha(erased->pixel(30, 57)), 255); // outside it
    EXPECT_EQ(qAlpha(erased->pixel(30, 10)), 255); // the zero-width stroke

    const auto composite = vm.renderComposite();
    ASSERT_TRUE(composite);
    EXPECT_EQ(pixel(*composite, 30, 30), QColor(Qt::blue)); // the box stays whole
    EXPECT_EQ(qAlpha(composite->pixel(30, 50)), 0);
}

TEST(Composite, GuardsTheCanvasOriginAndSize) {
    EditorVM vm(filledImage(50, 40));
    vm.setCanvasRect(QRectF(-262145, 0, 10, 10));
    EXPECT_FALSE(vm.renderComposite());
    vm.setCanvasRect(QRectF(0, 0, 0, 40));
    EXPECT_FALSE(vm.renderComposite());
    vm.setCanvasRect(QRectF(0, 0, 300000, 40));
    EXPECT_FALSE(vm.renderComposite());
}

TEST(Composite, CoversTheCanvasWithTransparencyBeyondTheImage) {
    EditorVM vm(filledImage(50, 40, Qt::green));
    vm.setCanvasRect(QRectF(-100, 0, 150, 40));
    const auto wide = vm.renderComposite();
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(150, 40));
    EXPECT_EQ(qAlpha(wide->pixel(99, 20)), 0);
    EXPECT_EQ(pixel(*wide, 100, 20), QColor(Qt::green));

    // A fractional canvas gives the outward-rounded pixels.
    vm.setCanvasRect(QRectF(10.5, 5.25, 20, 10));
    const auto fractional = vm.renderComposite();
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->size(), QSize(21, 11));
    EXPECT_EQ(fractional->format(), QImage::Format_ARGB32_Premultiplied);
}

// A screenshot comes as RGB32 and is read where it lies, not converted: what the pass
// gives is what it gives over the converted picture, and it stays good without the editor.
TEST(Composite, AnRGB32ScreenshotGivesThePixelsOfItsPremultipliedCopy) {
    QImage shot(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    for (const bool withArrow : {false, true}) {
        SCOPED_TRACE(withArrow ? "with an arrow" : "the base alone");
        const auto render = [&](const QImage& base) {
            EditorVM vm(base);
            if (withArrow)
                vm.setLayers({arrow({10, 10}, {80, 50})});
            return vm.renderComposite();
        };
        const auto inPlace = render(shot);
        const auto converted = render(shot.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        ASSERT_TRUE(inPlace && converted);
        EXPECT_EQ(inPlace->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(*inPlace, *converted);
    }
}

TEST(Composite, LayersFarBeyondTheCanvasNeitherStopNorEnlargeTheRender) {
    const auto sample = LayerCodec::decode(QStringLiteral("arrow"), QByteArray(kSampleArrow));
    ASSERT_TRUE(sample);
    const std::pair<const char*, LayerPtr> cases[] = {
        {"arrow to (11000, 11000)", arrow({10, 20}, {11000, 11000})},
        {"arrow to (12000, 12000)", arrow({10, 20}, {12000, 12000})},
        {"sample arrow to x = 333,333", *sample},
    };
    for (const auto& [name, layer] : cases) {
        SCOPED_TRACE(name);
        EditorVM vm(filledImage(120, 80));
        vm.setLayers({layer});
        // Nothing beyond the canvas is drawn: the work bitmap is the canvas itself.
        const auto geometry = CompositeGeometry::of(vm.canvasRect(), vm.baseImage().size(), vm.layers());
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->workSize, QSize(120, 80));
        const auto composite = vm.renderComposite();
        ASSERT_TRUE(composite);
        EXPECT_EQ(composite->size(), QSize(120, 80));
        EXPECT_GT(pixelsUnlike(*composite, Qt::white), 100); // the part of the arrow on the canvas
    }
}

TEST(Composite, RendersOnlyWhatTheCanvasNeedsWithThePixelsOfAWholeSurfaceRender) {
    const QImage split = splitImage(200, 150, 100, Qt::red, Qt::blue);
    struct Case {
        const char* name;
        QImage image;
        QRectF canvas;
        LayerList layers;
        QSize work;
    };
    MagnifyLayer::Fields round = loupeFields({160, 100}, {40, 40}, 2, {-120, -60}); // beyond the canvas
    round.shape = MagnifyShape::circle;
    round.borderWidth = 4;
    round.borderColor = CodableColor{0, 1, 0, 1};
    const Case cases[] = {
        {"a shadowed arrow far past the image", filledImage(120, 80), QRectF(0, 0, 120, 80),
         {shadowedArrow({10, 20}, {2000, 1500}, 9)}, QSize(120, 80)},
        {"a loupe on the canvas enlarging a box beyond it", split, QRectF(0, 0, 100, 150),
         {box({150, 40, 30, 30}, Qt::green), loupe({60, 60}, {60, 60}, 2, {105, 0})}, QSize(180, 150)},
        {"a blur at the canvas edge over an arrow that crosses it", split, QRectF(0, 0, 100, 150),
         {shadowedArrow({40, 50}, {190, 60}, 12), mosaic({80, 20, 40, 40}, MosaicStyle::gaussian, 6)},
         QSize(138, 150)},
        {"a loupe enlarging a loupe beyond the canvas", split, QRectF(0, 0, 100, 150),
         {box({20, 20, 30, 30}, Qt::yellow), MagnifyLayer::make(round), loupe({50, 100}, {60, 60}, 1.5, {110, 0})},
         QSize(180, 150)},
        {"a canvas reaching left of and above the image", filledImage(120, 80, Qt::cyan),
         QRectF(-30.5, -20, 150, 120),
         {shadowedArrow({-20, -10}, {900, 700}, 5), mosaic({-25, -15, 40, 30}, MosaicStyle::pixelate, 7)},
         QSize(151, 120)},
        {"an effect layer wholly beyond the canvas", filledImage(120, 80), QRectF(0, 0, 120, 80),
         {box({300, 300, 60, 60}, Qt::blue), mosaic({290, 290, 80, 80}, MosaicStyle::pixelate, 9)}, QSize(120, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorVM vm(c.image);
        vm.setCanvasRect(c.canvas);
        vm.setLayers(c.layers);
        const auto geometry = CompositeGeometry::of(vm.canvasRect(), vm.baseImage().size(), vm.layers());
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->workSize, c.work);
        const auto composite = vm.renderComposite();
        ASSERT_TRUE(composite);
        EXPECT_EQ(*composite, referenceComposite(vm));
    }
}

TEST(Composite, IsCachedUntilTheNextStore) {
    EditorVM vm(filledImage(50, 40));
    vm.addLayer(box({5, 5, 10, 10}));
    const auto first = vm.renderComposite();
    ASSERT_TRUE(first);
    EXPECT_EQ(vm.renderComposite()->cacheKey(), first->cacheKey());
    vm.setCanvasRect(vm.canvasRect()); // the same value still counts
    EXPECT_NE(vm.renderComposite()->cacheKey(), first->cacheKey());
}

TEST(Composite, MagnifierOverBlurOverBaseShowsTheBlurredEdge) {
    // Red left of x = 100, blue right of it. A blur over the edge, a loupe that enlarges
    // the blurred edge (its source 80 to the left), and a box above the loupe.
    EditorVM vm(splitImage(300, 200, 100, Qt::red, Qt::blue));
    const auto blur = mosaic({60, 60, 80, 80}, MosaicStyle::gaussian, 12);
    const auto magnifier = loupe({180, 100}, {80, 80}, 2, {-80, 0});
    const LayerPtr above = box({170, 90, 20, 20}, Qt::green);
    vm.setLayers({blur, magnifier, above});

    const auto composite = vm.renderComposite();
    ASSERT_TRUE(composite);
    // Beside the blur the edge stays sharp; inside it the two colours mix.
    EXPECT_EQ(pixel(*composite, 99, 20), QColor(Qt::red));
    EXPECT_EQ(pixel(*composite, 100, 20), QColor(Qt::blue));
    const QColor mixed = pixel(*composite, 100, 100);
    EXPECT_GT(mixed.red(), 60);
    EXPECT_GT(mixed.blue(), 60);
    // The loupe shows the blurred edge enlarged (its centre at the edge), not the sharp
    // base: lens pixel (185, 130) shows source point (102.5, 115), just right of the edge.
    const QColor lens = pixel(*composite, 185, 130);
    EXPECT_GT(lens.red(), 30);
    EXPECT_GT(lens.blue(), 30);
    // The box above the loupe is drawn over it, not inside it.
    EXPECT_EQ(pixel(*composite, 180, 100), QColor(Qt::green));

    // The magnifier's own source holds the blur and not the box.
    const auto source = vm.effectSource(*magnifier);
    ASSERT_TRUE(source);
    const QPoint probe = (QPointF(100, 100) - source->canvasOrigin).toPoint();
    EXPECT_TRUE(sameRGB(pixel(source->image, probe.x(), probe.y()), mixed));

    EXPECT_EQ(*composite, referenceComposite(vm));
}

TEST(Composite, LoupeAboveLoupeShowsTheLowerOneAndCroppedSourcesMatchWholeCopies) {
    EditorVM vm(splitImage(400, 300, 200, Qt::yellow, Qt::darkCyan));
    vm.setCanvasRect(QRectF(-30, -20, 440, 330));
    MagnifyLayer::Fields ring = loupeFields({100, 100}, {60, 60}, 2, {100, 0});
    ring.shape = MagnifyShape::circle;
    ring.borderColor = CodableColor{1, 0, 1, 1};
    ring.borderWidth = 6;
    const auto lower = MagnifyLayer::make(ring);
    const auto upper = loupe({300, 220}, {120, 120}, 1.5, {-200, -120});
    vm.setLayers({lower, mosaic({150, 150, 90, 60}, MosaicStyle::pixelate, 9), upper,
                  mosaic({250, 10, 100, 100}, MosaicStyle::gaussian, 30)});
    const auto composite = vm.renderComposite();
    ASSERT_TRUE(composite);
    // The upper loupe enlarges the area around the lower one, magenta border included.
    int magenta = 0;
    for (int y = 170; y < 270; ++y)
        for (int x = 250; x < 350; ++x)
            magenta += sameRGB(pixel(*composite, x + 30, y + 20), QColor(255, 0, 255), 8);
    EXPECT_GT(magenta, 50);
    EXPECT_EQ(*composite, referenceComposite(vm));
}

TEST(Composite, SourcesOverTheBudgetFailClosed) {
    // A small image on a large canvas: three blurs over the whole canvas would need three
    // sources of 256,000,000 bytes.
    EditorVM vm(filledImage(100, 100));
    vm.setCanvasRect(QRectF(0, 0, 8000, 8000));
    const QRectF all(0, 0, 8000, 8000);
    vm.setLayers({mosaic(all, MosaicStyle::gaussian, 5), mosaic(all, MosaicStyle::pixelate, 5),
                  mosaic(all, MosaicStyle::gaussian, 5)});
    EXPECT_FALSE(vm.renderComposite());
    EXPECT_FALSE(vm.effectSource(*vm.layers().front()));
}

TEST(EffectSources, PreviewsAndSolidMosaicsSampleTheErasedBase) {
    EditorVM vm(filledImage(80, 60, Qt::white));
    const auto solid = mosaic({10, 10, 20, 20}, MosaicStyle::solid, 0);
    vm.setLayers({box({0, 0, 80, 60}, Qt::red), solid, mosaic({40, 10, 20, 20}, MosaicStyle::pixelate, 4)});
    EXPECT_FALSE(isEffectLayer(*solid));
    const auto preview = mosaic({0, 0, 10, 10}, MosaicStyle::gaussian, 3);
    for (const DrawingLayer* layer : {static_cast<const DrawingLayer*>(preview.get()), static_cast<const DrawingLayer*>(solid.get())}) {
        const auto source = vm.effectSource(*layer);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->canvasOrigin, QPointF(0, 0));
        EXPECT_EQ(source->image.cacheKey(), vm.baseImage().cacheKey());
    }
    // The pixelate mosaic's own source holds the red box under it.
    const auto own = vm.effectSource(*vm.layers().back());
    ASSERT_TRUE(own);
    EXPECT_EQ(pixel(own->image, 0, 0), QColor(Qt::red));
}

TEST(EffectSources, LayersBeyondTheCanvasStillSampleWhatLiesBelowThem) {
    EditorVM vm(filledImage(100, 80));
    vm.setCanvasRect(QRectF(0, 0, 50, 80));
    const auto magnifier = loupe({80, 40}, {20, 20}, 2, {0, 0}); // wholly right of the canvas
    vm.setLayers({box({70, 30, 20, 20}, Qt::blue), magnifier});
    ASSERT_TRUE(vm.renderComposite()); // the canvas alone, which leaves the loupe out
    const auto source = vm.effectSource(*magnifier);
    ASSERT_TRUE(source);
    const QPoint probe = (QPointF(80, 40) - source->canvasOrigin).toPoint();
    EXPECT_EQ(pixel(source->image, probe.x(), probe.y()), QColor(Qt::blue));
}

TEST(EffectSources, FollowTheLayersBelowAndIgnoreTheLayersAbove) {
    EditorVM vm(filledImage(200, 100, Qt::white));
    const auto magnifier = loupe({150, 50}, {60, 60}, 2, {-100, 0}); // enlarges (35..65, 35..65)
    vm.setLayers({box({40, 40, 10, 10}, Qt::blue), magnifier, arrow({100, 20}, {190, 20})});
    const auto first = vm.effectSource(*magnifier);
    ASSERT_TRUE(first);

    // Moving the arrow above the loupe keeps its source as it was.
    vm.replaceLastLayer(vm.layers().back()->offsetBy(0, -5));
    EXPECT_EQ(vm.effectSource(*magnifier)->image.cacheKey(), first->image.cacheKey());

    // Moving the box under it, step by step (each step's box replaces and frees the last
    // one), shows the box where it is at every step.
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        vm.replaceLayer(vm.layers().front(), box({40.0 + 2 * step, 40, 10, 10}, Qt::blue));
        const auto source = vm.effectSource(*magnifier);
        ASSERT_TRUE(source);
        const QPoint inside = (QPointF(41.0 + 2 * step, 45) - source->canvasOrigin).toPoint();
        const QPoint left = (QPointF(37.0 + 2 * step, 45) - source->canvasOrigin).toPoint();
        EXPECT_EQ(pixel(source->image, inside.x(), inside.y()), QColor(Qt::blue));
        EXPECT_EQ(pixel(source->image, left.x(), left.y()), QColor(Qt::white));
        EXPECT_EQ(*vm.renderComposite(), referenceComposite(vm));
    }
}

namespace {

struct RecordingPresenter : EditorAlertPresenter {
    void showWarning(const QString& message, const QString& informative, const QString& button) override {
        shown.push_back({message, informative, button});
    }
    std::vector<std::array<QString, 3>> shown;
};

} // namespace

TEST(Composite, RenderFailureIsLoggedAndShown) {
    EditorVM vm(filledImage(10, 10));
    auto presenter = std::make_shared<RecordingPresenter>();
    vm.setAlertPresenter(presenter);
    vm.reportCompositeRenderFailure(QStringLiteral("copy"));
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0][0], "Couldn't render the image");
    EXPECT_EQ(presenter->shown[0][1],
              "The edited image could not be rendered. Try reducing the canvas size or freeing up memory, then try again.");
    EXPECT_EQ(presenter->shown[0][2], "OK");
    ASSERT_FALSE(AppLogger::shared().recentLogs().empty());
    EXPECT_EQ(AppLogger::shared().recentLogs().back().msg, "[Editor] Composite render failed for user action: copy");
}
