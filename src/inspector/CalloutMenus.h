#pragma once

#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class ToolStyleState;

// The four pull-down rows that open the callout style: Fill, Outline, Shape and Shadow.
// What a face shows and what a menu holds are plain data here; the widgets only paint
// them. Every action writes the callout tool style and nothing else: the selected callout
// keeps its look, no undo step and no recent style are recorded.
enum class CalloutMenuRow { fill, outline, shape, shadow };

struct CalloutMenuFace {
    QString symbol;
    QString title;
};

struct CalloutMenuItem {
    bool divider = false;
    QString title;
    QString symbol; // "checkmark" marks the chosen item; empty for a colour item
    std::optional<CodableColor> swatch; // the 10 × 10 circle of a colour item
    bool ringedSwatch = false;          // outline colours carry a thin dark ring
    std::function<void(ToolStyleState&)> action;

    bool isMarked() const { return symbol == QLatin1StringView("checkmark"); }
};

// "Gradient Fill" while a gradient is set, else "Solid Fill".
QString calloutFillTitle(const ToolStyleState& styles);
// "No Outline" for a width of 0.01 or less, else the width with one decimal and " pt".
QString calloutOutlineTitle(const ToolStyleState& styles);
QString calloutShapeSymbol(CalloutShape shape);

CalloutMenuFace calloutMenuFace(const ToolStyleState& styles, CalloutMenuRow row);
std::vector<CalloutMenuItem> calloutMenuItems(const ToolStyleState& styles, CalloutMenuRow row);
QString calloutMenuRowTitle(CalloutMenuRow row);

} // namespace vesk
