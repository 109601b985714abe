#include "video/view/VideoPreviewContainerView.h"

#include "video/view/VideoToolOverlayView.h"

#include <QPainter>

namespace vesk {
namespace {

QList<QWidget*> childViews(const QWidget& container) {
    // children() lists the views bottom to top, as they are stacked.
    return container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

} // namespace

VideoPreviewContainerView::VideoPreviewContainerView(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time: black, or the canvas's picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPreviewContainerView::setContentPainter(std::function<void(QPainter&)> painter) {
    m_painter = std::move(painter);
    update();
}

void VideoPreviewContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_painter)
        m_painter(painter);
    else
        painter.fillRect(rect(), Qt::black);
}

QWidget* VideoPreviewContainerView::mouseTarget(QPoint point) const {
    const QList<QWidget*> views = childViews(*this);
    // The tool overlay first: a press on an annotation is its own even under a view
    // stacked above it.
    for (QWidget* view : views) {
        auto* overlay = qobject_cast<VideoToolOverlayView*>(view);
        if (overlay && !overlay->isHidden() && overlay->shouldHandleMouse(QPointF(overlay->mapFromParent(point))))
            return overlay;
    }
    for (auto it = views.crbegin(); it != views.crend(); ++it) {
        QWidget* view = *it;
        if (view->isHidden() || !view->geometry().contains(point))
            continue;
        const QPoint inner = view->mapFromParent(point);
        if (auto* container = qobject_cast<VideoPreviewContainerView*>(view)) {
            if (QWidget* target = container->mouseTarget(inner))
                return target;
            continue;
        }
        if (view->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        QWidget* deepest = view->childAt(inner);
        return deepest ? deepest : view;
    }
    return nullptr;
}

} // namespace vesk

#include "moc_VideoPreviewContainerView.cpp"
