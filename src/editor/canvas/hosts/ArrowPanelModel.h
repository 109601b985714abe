#pragma once

#include "layers/ArrowLayer.h"
#include "layers/CodableColor.h"

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

namespace vesk {

class EditorVM;

// What the arrow properties panel shows and does, without widgets: its four colours, the
// labels and selected states of its cells and slider, and the edits behind each control.
// Every control first sets the arrow tool's style, then edits the arrow the panel targets
// (EditorVM::arrowEditTarget): colours and styles as one undo step each, the width live,
// a slider drag bracketed into one step.
class ArrowPanelModel {
public:
    explicit ArrowPanelModel(EditorVM& vm) : m_vm(vm) {}

    // Red, blue, green and amber; red is the arrow tool's default colour.
    static const std::array<CodableColor, 4>& swatchColors();
    static constexpr std::array<ArrowLineStyle, 3> kLineStyles{ArrowLineStyle::solid, ArrowLineStyle::dashed,
                                                               ArrowLineStyle::dotted};
    static constexpr std::array<ArrowHeadStyle, 4> kHeadStyles{ArrowHeadStyle::none, ArrowHeadStyle::start,
                                                               ArrowHeadStyle::end, ArrowHeadStyle::both};
    static constexpr double kMinWidth = 1;
    static constexpr double kMaxWidth = 30;

    // "— —", "← —", "— →", "← →".
    static QString headStyleLabel(ArrowHeadStyle style);
    // Two colours match when red, green and blue each differ by less than 0.05 in device
    // RGB (alpha does not count); a colour that has no device value matches nothing.
    static bool colorsMatch(const CodableColor& a, const CodableColor& b);

    // Selected states follow the panel's target arrow; nothing is selected without one.
    bool swatchSelected(std::size_t index) const;
    bool lineStyleSelected(ArrowLineStyle style) const;
    bool headStyleSelected(ArrowHeadStyle style) const;
    // The target arrow's width, else the tool's.
    double strokeWidthValue() const;

    void selectColor(std::size_t index);
    void applyLineStyle(ArrowLineStyle style);
    void applyHeadStyle(ArrowHeadStyle style);
    void setStrokeWidth(double width);
    // A slider drag begins or ends.
    void strokeWidthEditingChanged(bool editing);

private:
    EditorVM& m_vm;
};

// Where the panel goes for an anchor (the arrow's right-middle point), all in global
// coordinates, y down: 16 to the right of it, or to its left when it would pass the
// right edge of `visibleFrame` less 4; vertically centred on it, kept 4 inside the top
// and the bottom, the bottom winning for a panel taller than the frame.
QPoint arrowPanelOrigin(QPointF anchor, QSize panel, const QRect& visibleFrame);

} // namespace vesk
