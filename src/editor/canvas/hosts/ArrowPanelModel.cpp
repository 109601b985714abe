/*
 * Answers the arrow panel's questions and carries out its edits without touching a widget. The
 * selected-state queries read the view model's target arrow at the moment of the call and keep
 * nothing, so a caller only has to ask again after a change. An edit writes the tool's style
 * first, with or without an arrow, and then hands the view model the change for the arrow itself.
 * The free function at the end places the panel from plain geometry.
 */
#include "editor/canvas/hosts/ArrowPanelModel.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"

#include <algorithm>
#include <cmath>

namespace vesk {

const std::array<CodableColor, 4>& ArrowPanelModel::swatchColors() {
    static const std::array<CodableColor, 4> colors{
        CodableColor{0.93, 0.27, 0.27, 1},
        CodableColor{0.22, 0.56, 0.96, 1},
        CodableColor{0.2, 0.78, 0.35, 1},
        CodableColor{1.0, 0.74, 0.0, 1},
    };
    return colors;
}

QString ArrowPanelModel::headStyleLabel(ArrowHeadStyle style) {
    switch (style) {
    case ArrowHeadStyle::none: return QStringLiteral("\u2014 \u2014");
    case ArrowHeadStyle::start: return QStringLiteral("\u2190 \u2014");
    case ArrowHeadStyle::end: return QStringLiteral("\u2014 \u2192");
    case ArrowHeadStyle::both: return QStringLiteral("\u2190 \u2192");
    }
    return {};
}

bool ArrowPanelModel::colorsMatch(const CodableColor& a, const CodableColor& b) {
    // The model keeps sRGB components, the device space of our screens: no conversion
    // beyond refusing values that are not numbers.
    for (double v : {a.r, a.g, a.b, b.r, b.g, b.b})
        if (!std::isfinite(v))
            return false;
    // The comparison is strict and per channel: against the red swatch's 0.93, a red of 0.97
    // matches (0.04 apart) and 0.99 does not (0.06 apart).
    return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05;
}

bool ArrowPanelModel::swatchSelected(std::size_t index) const {
    const auto& target = m_vm.panelTargetArrow();
    // The tests for a target and for the index come before the reads they guard, so an index past
    // the swatches gives false.
    return target && index < swatchColors().size() && colorsMatch(target->fields().color, swatchColors()[index]);
}

bool ArrowPanelModel::lineStyleSelected(ArrowLineStyle style) const {
    const auto& target = m_vm.panelTargetArrow();
    return target && target->fields().lineStyle == style;
}

bool ArrowPanelModel::headStyleSelected(ArrowHeadStyle style) const {
    const auto& target = m_vm.panelTargetArrow();
    return target && target->fields().headStyle == style;
}

double ArrowPanelModel::strokeWidthValue() const {
    const auto& target = m_vm.panelTargetArrow();
    return target ? target->fields().strokeWidth : m_vm.styles()->strokeWidth();
}

void ArrowPanelModel::selectColor(std::size_t index) {
    if (index >= swatchColors().size())
        return;
    const CodableColor color = swatchColors()[index];
    m_vm.styles()->setStrokeColor(color);
    m_vm.replaceSelectedArrow([&](const ArrowLayer& arrow) { return arrow.withColor(color); });
}

void ArrowPanelModel::applyLineStyle(ArrowLineStyle style) {
    m_vm.styles()->setArrowLineStyle(style);
    m_vm.replaceSelectedArrow([&](const ArrowLayer& arrow) { return arrow.withLineStyle(style); });
}

void ArrowPanelModel::applyHeadStyle(ArrowHeadStyle style) {
    m_vm.styles()->setArrowHeadStyle(style);
    m_vm.replaceSelectedArrow([&](const ArrowLayer& arrow) { return arrow.withHeadStyle(style); });
}

void ArrowPanelModel::setStrokeWidth(double width) {
    // NaN or infinity is dropped before either the tool's style or the arrow is written. The range
    // from kMinWidth to kMaxWidth is kept by the panel's slider, not here.
    if (!std::isfinite(width))
        return;
    m_vm.styles()->setStrokeWidth(width);
    m_vm.setSelectedArrowStrokeWidth(width);
}

void ArrowPanelModel::strokeWidthEditingChanged(bool editing) {
    if (editing)
        m_vm.beginArrowPropertiesEdit();
    else
        m_vm.endArrowPropertiesEdit();
}

QPoint arrowPanelOrigin(QPointF anchor, QSize panel, const QRect& visibleFrame) {
    // QRect::right() is left + width - 1, but QRectF's is left + width, so the conversion gives
    // the true edges.
    const QRectF v(visibleFrame);
    double x = anchor.x() + 16;
    // With a frame from 0 to 1000, a panel 192 wide and an anchor at 800, 816 + 192 passes 996, so
    // x becomes 592.
    if (x + panel.width() > v.right() - 4)
        x = anchor.x() - panel.width() - 16;
    double y = anchor.y() - panel.height() / 2.0;
    y = std::max(y, v.top() + 4);
    y = std::min(y, v.bottom() - panel.height() - 4);
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

} // namespace vesk
