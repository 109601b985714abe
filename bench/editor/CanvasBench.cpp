// The canvas on an X display: one step of a drag, from the model change until the X
// server holds the new pixels (a synchronous repaint, then a round trip), on the 5K
// screenshot with the thirty layers of EditorBench (and one box under the first Gaussian
// blur), in a 1920 x 1080 viewport. Beside it, in the same run: the model's drag step
// with a full composite (BM_DragStep), and the same drag in a QGraphicsView given the same
// work (the box under a blur, shadows, text; see GraphicsWindow), with the lighter
// workload of thirty plain rectangles beside it, labelled as such.
//
// Every figure is per step: the counters median_ms and p95_ms are the median and the
// 95th percentile of the steps measured (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "layers/EllipseLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/TextLayer.h"
#include "support/EditorDocument.h"
#include "support/Quick.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using Clock = bench::StepClock;
using bench::roundTrip;
using bench::Steps;
using bench::timeSteps;

constexpr QSize kViewport(1920, 1080);

// Paints what is pending now and waits for the server.
void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

// The document: EditorBench's thirty layers with one box under the first blur.
struct Document {
    EditorVM vm{bench::screenshot(5120, 2880)};
    std::size_t boxIndex = 0;
    Document() {
        RectLayer::Fields f;
        f.rect = QRectF(500, 550, 300, 200);
        f.color = CodableColor{0.9, 0.5, 0.1, 1};
        f.strokeWidth = 6;
        f.fillColor = CodableColor{1, 0.9, 0.6, 1};
        LayerList layers{RectLayer::make(f, {ShadowStyle::soft, 1})};
        for (const LayerPtr& layer : bench::mixedLayers())
            layers.push_back(layer);
        vm.setLayers(layers);
    }
};

// Made once and never destroyed: the windows must not outlive the application object,
// which goes first at exit.
Document& document() {
    static Document* doc = new Document;
    return *doc;
}

// A window with the canvas, made once.
struct CanvasWindow {
    QWidget window;
    CanvasScrollArea* area = nullptr;
    CanvasView* view = nullptr;
    double fit = 1;

    CanvasWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new CanvasScrollArea(&window);
        view = new CanvasView(document().vm);
        area->setCanvas(view);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(area);
        window.resize(kViewport);
        window.move(0, 0);
        window.show();
        // A loaded machine can take seconds to map the window, which paints nothing until then.
        const QDeadlineTimer deadline(10000);
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        const QSizeF c = view->documentSize();
        fit = std::min(1.0, 0.95 * std::min(kViewport.width() / c.width(), kViewport.height() / c.height()));
    }
    void zoom(double m) {
        area->setMagnification(m, QPointF(0, 0));
        // The whole view, drawn once before anything is measured.
        view->syncNow();
        flushToScreen();
    }
};

CanvasWindow& canvas() {
    static CanvasWindow* w = new CanvasWindow;
    return *w;
}

// One drag step of layer `index`: the model changes, the canvas takes the change in and
// repaints, the server gets the pixels.
void dragSteps(benchmark::State& state, std::size_t index, double zoom, QPointF show) {
    CanvasWindow& w = canvas();
    EditorVM& vm = document().vm;
    w.zoom(zoom);
    w.area->scrollDocumentPointTo(show, QPointF(kViewport.width() / 2.0, kViewport.height() / 2.0));
    w.view->syncNow();
    flushToScreen();
    double dx = 1;
    timeSteps(state, [&] {
        vm.replaceLayer(vm.layers()[index], vm.layers()[index]->offsetBy(dx, 0));
        w.view->syncNow(); // the queued handler, run now
        flushToScreen();
        dx = -dx;
    });
}

double zoomOf(const benchmark::State& state) { return state.range(0) == 1 ? 1.0 : canvas().fit; }

void BM_CanvasDragTopArrow(benchmark::State& state) {
    const std::size_t top = document().vm.layers().size() - 1;
    const QRectF bounds = document().vm.layers()[top]->bounds();
    dragSteps(state, top, zoomOf(state), bounds.center() + canvas().view->drawOrigin());
}
BENCHMARK(BM_CanvasDragTopArrow)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(200, 40))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CanvasDragBoxUnderBlur(benchmark::State& state) {
    const QRectF bounds = document().vm.layers()[document().boxIndex]->bounds();
    dragSteps(state, document().boxIndex, zoomOf(state), bounds.center() + canvas().view->drawOrigin());
}
BENCHMARK(BM_CanvasDragBoxUnderBlur)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(100, 30))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Scrolling by 200 pixels at zoom 1: the pixels on screen move, the uncovered strip is
// painted.
void BM_CanvasScroll200(benchmark::State& state) {
    CanvasWindow& w = canvas();
    w.zoom(1);
    w.area->scrollDocumentPointTo(QPointF(2000, 1000), QPointF(0, 0));
    w.view->syncNow();
    flushToScreen();
    int direction = 1;
    timeSteps(state, [&] {
        QScrollBar* bar = w.area->verticalScrollBar();
        bar->setValue(bar->value() + 200 * direction);
        flushToScreen();
        direction = -direction;
    });
}
BENCHMARK(BM_CanvasScroll200)->Iterations(bench::runs(100, 30))->UseManualTime()->Unit(benchmark::kMillisecond);

// Zoom In (× 1.2 about the centre of the view) from fit; each step starts from fit again.
void BM_CanvasZoomIn(benchmark::State& state) {
    CanvasWindow& w = canvas();
    timeSteps(
        state,
        [&] {
            w.area->setMagnification(w.fit * 1.2);
            flushToScreen();
        },
        [&] { w.zoom(w.fit); });
}
BENCHMARK(BM_CanvasZoomIn)->Iterations(bench::runs(40, 20))->UseManualTime()->Unit(benchmark::kMillisecond);

// The model's drag step with a full composite, as EditorBench measures it, on the same
// document.
void BM_DragStep(benchmark::State& state) {
    EditorVM& vm = document().vm;
    double dx = 1;
    timeSteps(state, [&] {
        vm.replaceLastLayer(vm.layers().back()->offsetBy(dx, 0));
        dx = -dx;
        auto image = vm.renderComposite();
        benchmark::DoNotOptimize(image);
    });
}
BENCHMARK(BM_DragStep)->Iterations(bench::runs(30, 20))->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain-Qt way, with the same work: a QGraphicsView over the screenshot (a pixmap
// item) with the document's layers as items in the same order. Each mosaic is an item
// that renders what lies below it in the scene and blurs it through a
// QGraphicsBlurEffect (radius 20, quality hint); the loupe renders the area it enlarges
// the same way, clipped to its circle; the spotlight dims everything outside its area;
// boxes, ellipses, texts (outlined, bold) and arrows are path and text items with a
// QGraphicsDropShadowEffect of the canvas's soft shadow (offset 2, 4, blur 8, black at
// 0.3). The box under the first blur is dragged: it moves by a pixel, the items that show
// what lies below it there are told to repaint, and the view repaints.
//
// Beside it, the lighter workload this reference used to be, labelled as such: thirty
// plain rounded rectangles cached in device coordinates, no effect, shadow or text, the
// top one dragged.

// While an item renders what lies below it: its z (items from there up paint nothing).
double g_renderingBelow = -1;

template <typename Item>
class Shape final : public Item {
public:
    using Item::Item;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        if (g_renderingBelow >= 0 && this->zValue() >= g_renderingBelow)
            return;
        Item::paint(painter, option, widget);
    }
};

// Shows the scene below it within `source`, drawn into `rect` (larger for a loupe), clipped
// to `clip` when one is given.
class BelowItem final : public QGraphicsItem {
public:
    BelowItem(QRectF rect, QRectF source, QPainterPath clip = {}) : m_rect(rect), m_source(source), m_clip(std::move(clip)) {}
    QRectF boundingRect() const override { return m_rect; }
    QRectF source() const { return m_source; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (g_renderingBelow >= 0)
            return;
        QImage below(m_rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        below.fill(Qt::transparent);
        {
            QPainter p(&below);
            g_renderingBelow = zValue();
            scene()->render(&p, QRectF(below.rect()), m_source, Qt::IgnoreAspectRatio);
            g_renderingBelow = -1;
        }
        painter->save();
        if (!m_clip.isEmpty())
            painter->setClipPath(m_clip);
        painter->drawImage(m_rect, below);
        painter->restore();
    }

private:
    QRectF m_rect, m_source;
    QPainterPath m_clip;
};

QGraphicsDropShadowEffect* softShadow() {
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(2, 4);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 77));
    return shadow;
}

struct GraphicsWindow {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    QGraphicsItem* dragged = nullptr;
    std::vector<BelowItem*> below;
    double fit = 1;

    explicit GraphicsWindow(bool sameWork) {
        const QImage base = document().vm.baseImage();
        scene.addItem(new QGraphicsPixmapItem(QPixmap::fromImage(base)));
        if (sameWork)
            addLayers(base.rect());
        else
            addPlainRects();
        scene.setSceneRect(QRectF(base.rect()));
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        view.resize(kViewport);
        view.move(0, 0);
        view.show();
        // A loaded machine can take seconds to map the window, which paints nothing until then.
        const QDeadlineTimer deadline(10000);
        while (!(view.windowHandle() && view.windowHandle()->isExposed()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        fit = std::min(1.0, 0.95 * std::min(kViewport.width() / double(base.width()), kViewport.height() / double(base.height())));
    }

    void addPlainRects() {
        for (const LayerPtr& layer : bench::mixedLayers()) {
            QPainterPath path;
            path.addRoundedRect(layer->bounds(), 12, 12);
            auto* item = scene.addPath(path, QPen(QColor(220, 30, 30), 8), QBrush(QColor(250, 200, 40, 120)));
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
            dragged = item;
        }
    }

    template <typename Item>
    Item* add(Item* item, bool shadowed) {
        item->setZValue(double(scene.items().size()));
        if (shadowed)
            item->setGraphicsEffect(softShadow());
        scene.addItem(item);
        return item;
    }

    QPen pen(const CodableColor& c, double width) { return QPen(c.toQColor(), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin); }

    void addLayers(QRectF imageRect) {
        for (const LayerPtr& layer : document().vm.layers()) {
            if (const auto* mosaic = dynamic_cast<const MosaicLayer*>(layer.get())) {
                const QRectF r = mosaic->fields().rect;
                auto* item = add(new BelowItem(r, r), false);
                auto* blur = new QGraphicsBlurEffect;
                blur->setBlurRadius(mosaic->fields().intensity);
                blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
                item->setGraphicsEffect(blur);
                below.push_back(item);
            } else if (const auto* loupe = dynamic_cast<const MagnifyLayer*>(layer.get())) {
                const auto& f = loupe->fields();
                const QRectF r(f.center - QPointF(f.size.width(), f.size.height()) / 2, f.size);
                const QSizeF read = f.size / f.zoomLevel;
                const QPointF from = f.center + QPointF(f.sourceOffset.width(), f.sourceOffset.height());
                QPainterPath circle;
                circle.addEllipse(r);
                below.push_back(add(new BelowItem(r, QRectF(from - QPointF(read.width(), read.height()) / 2, read), circle), false));
                auto* border = add(new Shape<QGraphicsEllipseItem>(r), true);
                border->setPen(pen(f.borderColor, f.borderWidth));
            } else if (const auto* spot = dynamic_cast<const SpotlightLayer*>(layer.get())) {
                QPainterPath dim;
                dim.addRect(imageRect);
                dim.addRect(spot->fields().rect);
                auto* item = add(new Shape<QGraphicsPathItem>(dim), false);
                item->setPen(Qt::NoPen);
                item->setBrush(QColor(0, 0, 0, int(255 * spot->fields().dimAlpha)));
            } else if (const auto* rect = dynamic_cast<const RectLayer*>(layer.get())) {
                auto* item = add(new Shape<QGraphicsRectItem>(rect->fields().rect), true);
                item->setPen(pen(rect->fields().color, rect->fields().strokeWidth));
                if (rect->fields().fillColor)
                    item->setBrush(rect->fields().fillColor->toQColor());
                if (!dragged)
                    dragged = item;
            } else if (const auto* ellipse = dynamic_cast<const EllipseLayer*>(layer.get())) {
                auto* item = add(new Shape<QGraphicsEllipseItem>(ellipse->fields().rect), true);
                item->setPen(pen(ellipse->fields().color, ellipse->fields().strokeWidth));
            } else if (const auto* text = dynamic_cast<const TextLayer*>(layer.get())) {
                const auto& f = text->fields();
                auto* item = add(new Shape<QGraphicsSimpleTextItem>(f.text), true);
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(int(f.fontSize));
                font.setBold(true);
                item->setFont(font);
                item->setBrush(f.color.toQColor());
                item->setPen(QPen(f.outlineColor.toQColor(), 6));
                item->setPos(f.position);
            } else if (const auto* arrow = dynamic_cast<const ArrowLayer*>(layer.get())) {
                const auto& f = arrow->fields();
                const QLineF line(f.start, f.end);
                const QLineF back = QLineF(f.end, f.start).unitVector();
                const QPointF along = (back.p2() - back.p1()) * f.headSize;
                const QPointF across(-along.y() / 2, along.x() / 2);
                QPainterPath path(f.start);
                path.lineTo(f.end + along);
                path.addPolygon(QPolygonF{f.end, f.end + along + across, f.end + along - across, f.end});
                auto* item = add(new Shape<QGraphicsPathItem>(path), true);
                item->setPen(pen(f.color, f.strokeWidth));
                item->setBrush(f.color.toQColor());
            }
        }
    }

    // The dragged item moved by `dx`: whatever shows what lay or lies below it repaints.
    void moveDragged(double dx) {
        const QRectF before = dragged->sceneBoundingRect();
        dragged->moveBy(dx, 0);
        const QRectF changed = (before | dragged->sceneBoundingRect()).adjusted(-12, -12, 12, 12);
        for (BelowItem* item : below)
            if (item->source().intersects(changed))
                item->update();
    }
};

void graphicsDragSteps(benchmark::State& state, GraphicsWindow& g, const char* label) {
    const double zoom = state.range(0) == 1 ? 1.0 : g.fit;
    g.view.resetTransform();
    g.view.scale(zoom, zoom);
    g.view.centerOn(g.dragged);
    QCoreApplication::processEvents();
    flushToScreen();
    double dx = 1;
    timeSteps(state, [&] {
        g.moveDragged(dx);
        QCoreApplication::processEvents(); // the scene's queued change processing
        flushToScreen();
        dx = -dx;
    });
    state.SetLabel(label);
}

void BM_QGraphicsViewDragStep(benchmark::State& state) {
    static GraphicsWindow& g = *new GraphicsWindow(true);
    graphicsDragSteps(state, g, "same work: box under a blur, shadows, text");
}
BENCHMARK(BM_QGraphicsViewDragStep)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(100, 30))
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QGraphicsViewPlainRectsDragStep(benchmark::State& state) {
    static GraphicsWindow& g = *new GraphicsWindow(false);
    graphicsDragSteps(state, g, "lighter: 30 plain rounded rects, no blur, shadow or text");
}
BENCHMARK(BM_QGraphicsViewPlainRectsDragStep)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")
    ->Iterations(bench::runs(200, 40))->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
