// The canvas's arrow properties panel: made on first use, placed beside its arrow and
// kept there while the view scrolls, zooms and its window moves.

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "layers/LayerGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

// Makes the panel before asking for its place, because arrowPanelOriginFor yields nothing without
// a panel and needs its size. The arrow becomes the panel's target even when no place is found.
void CanvasView::showArrowPanel(const ArrowPtr& arrow) {
    if (!arrow)
        return;
    if (!m_arrowPanel)
        m_arrowPanel = new ArrowPropertiesPanel(m_vm, window());
    m_vm.setPanelTargetArrow(arrow);
    if (const auto origin = arrowPanelOriginFor(*arrow))
        m_arrowPanel->showAt(*origin);
}

void CanvasView::positionArrowPanel(const ArrowPtr& arrow) {
    if (!m_arrowPanel || !arrow)
        return;
    if (const auto origin = arrowPanelOriginFor(*arrow))
        m_arrowPanel->moveTo(*origin);
}

// Yields nothing without a panel, on a hidden canvas or for bounds that are not finite; both
// callers then leave the panel where it is.
std::optional<QPoint> CanvasView::arrowPanelOriginFor(const ArrowLayer& arrow) const {
    if (!m_arrowPanel || !isVisible())
        return std::nullopt;
    const QRectF bounds = arrow.bounds();
    if (!isFiniteRect(bounds))
        return std::nullopt;
    // The arrow's right-middle point on screen.
    const QPointF anchor = mapToGlobal(transform().toViewport(QPointF(bounds.right(), bounds.center().y())));
    // screenAt gives null for a point on no screen, as when the arrow's end is scrolled past the
    // desktop's edge, so the canvas's own screen and then the primary one stand in.
    QScreen* screen = QGuiApplication::screenAt(anchor.toPoint());
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    return arrowPanelOrigin(anchor, m_arrowPanel->size(), visible);
}

ArrowPropertiesPanel* CanvasView::arrowPanel() const { return m_arrowPanel.data(); }

void CanvasView::repositionArrowPanelIfVisible() {
    if (m_retired)
        return;
    // A hovered arrow wins over the panel's recorded target.
    const ArrowPtr target = m_hoveredArrow ? m_hoveredArrow : m_vm.panelTargetArrow();
    if (!target || !m_arrowPanel || !m_arrowPanel->isVisible())
        return;
    positionArrowPanel(target);
}

} // namespace vesk
