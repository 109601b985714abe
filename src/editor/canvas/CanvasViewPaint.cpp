// The canvas view's paint: what lies under the chrome comes from the composer (the
// backdrop, the cut-out bands and the cached layer pass, scaled to the device), then the
// chrome is drawn over it, then the resize chrome, all clipped to the exposed region.

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/ViewportComposer.h"
#include "editor/canvas/NearRectGroups.h"
#include "editor/canvas/hosts/CanvasResizeChromeView.h"
#include "foundation/ScratchImages.h"
#include "layers/CutOutLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/ThisThread.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {
namespace {

constexpr qsizetype kKeptFrameBytes = 4 * 1024 * 1024;

// The device pixels that hold a viewport rectangle.
QRect toDevice(const QRect& viewport, double dpr) {
    const int left = int(std::floor(viewport.left() * dpr)), top = int(std::floor(viewport.top() * dpr));
    const int right = int(std::ceil((viewport.left() + viewport.width()) * dpr));
    const int bottom = int(std::ceil((viewport.top() + viewport.height()) * dpr));
    return QRect(left, top, right - left, bottom - top);
}

// A few rectangles covering the region: many small ones would each cost a cache read.
std::vector<QRect> coveringRects(const QRegion& region) {
    if (region.rectCount() <= 8)
        return {region.begin(), region.end()};
    return {region.boundingRect()};
}

// The region in clusters of rectangles that lie near one another, each composed and its
// chrome's layers drawn apart: a layer draws what reaches the area it is clipped to, and a
// text preview changed at its end, whose frame's handles moved in its middle, would
// otherwise be drawn from the one to the other. A region in many scattered pieces stays
// whole.
std::vector<QRegion> clusters(const QRegion& region) {
    constexpr int kNear = 24;
    constexpr std::size_t kMostRects = 64, kMostClusters = 6;
    const std::vector<QRect> rects(region.begin(), region.end());
    if (rects.size() <= 1 || rects.size() > kMostRects)
        return {region};
    std::vector<QRegion> out;
    for (const std::vector<QRect>& group : nearRectGroups(rects, kNear)) {
        QRegion cluster;
        for (const QRect& r : group)
            cluster += r;
        out.push_back(std::move(cluster));
    }
    if (out.size() > kMostClusters)
        return {region};
    return out;
}

} // namespace

void CanvasView::drawLayerPassAndBackdrop(QPainter& painter, const QRegion& region) {
    const double dpr = devicePixelRatioF();
    ComposeScene scene;
    scene.transform = transform();
    scene.devicePixelRatio = dpr;
    scene.documentSize = m_documentSize;
    scene.imageRect = QRectF(QPointF(0, 0), QSizeF(m_vm.baseImage().size()));
    scene.canvasRect = standardized(shownCanvasRect());
    scene.hasLayerPass = !m_renderer.erasedBase().isNull();
    for (const LayerPtr& layer : m_painted) {
        if (layer->kind() != LayerKind::cutOut)
            continue;
        const QPainterPath& mask = static_cast<const CutOutLayer&>(*layer).maskPath();
        scene.bands.push_back({mask, mask.boundingRect().adjusted(-2, -2, 2, 2)});
    }
    const QRect deviceBounds = toDevice(rect(), dpr);
    painter.save();
    // Device pixels, one to one.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& viewportRect : coveringRects(region)) {
        const QRect device = toDevice(viewportRect, dpr).intersected(deviceBounds);
        if (device.isEmpty())
            continue;
        QImage composed = ViewportComposer::compose(device, scene, m_cache);
        ThisThread::drawImage(painter, QPointF(device.topLeft()), composed);
        // A whole view's pixels serve the next whole frame; the many sizes of the small
        // repaints of a drag would only crowd out the bitmaps worth keeping.
        if (composed.sizeInBytes() >= kKeptFrameBytes)
            ScratchImages::shared().give(std::move(composed));
    }
    painter.restore();
}

void CanvasView::paintEvent(QPaintEvent* event) {
    ++m_frames;
    const QRegion region = event->region();
    for (const QRect& r : region)
        m_paintedArea += qint64(r.width()) * r.height();

    QPainter painter(this);
    const std::vector<QRegion> parts = clusters(region);
    for (const QRegion& part : parts)
        drawLayerPassAndBackdrop(painter, part);
    painter.setClipRegion(region);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_renderer.erasedBase().isNull()) {
        painter.save();
        painter.setWorldTransform(transform().imageToViewport());
        PainterChromeSink sink(painter, parts.size() > 1 ? parts : std::vector<QRegion>{});
        CanvasChrome::draw(sink, chromeInput());
        painter.restore();
    }
    if (const auto chrome = resizeChromeRect())
        CanvasResizeChromeView::paint(painter, *chrome, QRectF(rect()), devicePixelRatioF());
    painter.end();
    m_cache.trim();
    emit frameDrawn();
}

} // namespace vesk
