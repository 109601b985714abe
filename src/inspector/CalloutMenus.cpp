/*
 * Turns the callout tool style into what the four rows show: a symbol and title for the closed
 * row, and a list of items and dividers for its menu. Both come from a switch on the row that
 * reads the style during the call, so titles and checkmarks are a snapshot and have to be built
 * again after an action has run. The actions copy whatever they capture and receive the style to
 * change as an argument, so a list stays usable after the style it was built from has changed.
 */
#include "inspector/CalloutMenus.h"

#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/CalloutStyleWrites.h"
#include "inspector/tiles/TilePalette.h"
#include "layers/GradientFill.h"
#include "layers/ShadowStyle.h"
#include "layers/StrokeStyle.h"

#include <array>
#include <cmath>

namespace vesk {

namespace {

// Has to stay the same text that CalloutMenuItem::isMarked compares with, or chosen items stop
// counting as marked.
const QString kMenuCheckmark = QStringLiteral("checkmark");

// Whole numbers only, because the item titles cut the width to an int: 1.5 would read "1 pt". The
// 0 entry becomes the "No Outline" item.
constexpr std::array<double, 7> kMenuOutlineWidths{0, 1, 2, 4, 6, 8, 10};

const std::array<CodableColor, 4>& menuOutlineColors() {
    static const std::array<CodableColor, 4> colors{
        CodableColor{1, 1, 1, 1}, CodableColor{0, 0, 0, 1}, CodableColor{0.93, 0.27, 0.27, 1},
        CodableColor{0.22, 0.56, 0.96, 1}};
    return colors;
}

CalloutMenuItem menuItem(QString title, QString symbol, std::function<void(ToolStyleState&)> action) {
    CalloutMenuItem i;
    i.title = std::move(title);
    i.symbol = std::move(symbol);
    i.action = std::move(action);
    return i;
}

// Its action stays an empty std::function, which throws when called, so whoever runs an item has
// to test `divider` first.
CalloutMenuItem menuDivider() {
    CalloutMenuItem i;
    i.divider = true;
    return i;
}

// The symbol is left empty, so a colour item never counts as marked, even when its colour is the
// current one.
CalloutMenuItem menuColorItem(const char* text, const CodableColor& color, bool ringed,
                          std::function<void(ToolStyleState&)> action) {
    CalloutMenuItem i = menuItem(localized(text), {}, std::move(action));
    i.swatch = color;
    i.ringedSwatch = ringed;
    return i;
}

// Written as a negated comparison so that NaN, which is not greater than anything, also counts as
// no outline.
bool isNoOutline(double width) { return !(width > 0.01); }

// The mark follows only whether a gradient is set. A colour item goes through
// pickCalloutFillColor, which clears the gradient too, so the next list built has "Solid Fill"
// marked.
std::vector<CalloutMenuItem> fillMenuItems(const ToolStyleState& styles) {
    const bool gradient = styles.calloutGradient().has_value();
    std::vector<CalloutMenuItem> items;
    items.push_back(menuItem(localized("Solid Fill"), gradient ? QStringLiteral("paintbucket") : kMenuCheckmark,
                         [](ToolStyleState& s) { s.setCalloutGradient(std::nullopt); }));
    items.push_back(menuItem(localized("Gradient Fill"), gradient ? kMenuCheckmark : QStringLiteral("circle.lefthalf.filled"),
                         [](ToolStyleState& s) {
                             // A gradient already set keeps its colours and angle.
                             if (!s.calloutGradient())
                                 s.setCalloutGradient(GradientFill::defaultGradient());
                         }));
    items.push_back(menuDivider());
    // The lambda captures the colour by value although the loop variable is a reference, so the
    // action does not depend on the palette entry later.
    for (const CodableColor& color : quickColorPalette())
        items.push_back(menuColorItem("Color", color, false, [color](ToolStyleState& s) { pickCalloutFillColor(s, color); }));
    return items;
}

std::vector<CalloutMenuItem> outlineMenuItems(const ToolStyleState& styles) {
    std::vector<CalloutMenuItem> items;
    const double current = styles.calloutOutlineWidth();
    // At most one width is marked, as the entries lie at least 1 apart and the match allows less
    // than 0.01. A width of 3 falls between 2 and 4 and leaves all seven unmarked.
    for (double width : kMenuOutlineWidths) {
        const QString title = isNoOutline(width) ? localized("No Outline")
                                               : QString::number(int(width)) + QStringLiteral(" pt");
        items.push_back(menuItem(title, std::abs(current - width) < 0.01 ? kMenuCheckmark : QStringLiteral("square"),
                             [width](ToolStyleState& s) { s.setCalloutOutlineWidth(width); }));
    }
    items.push_back(menuDivider());
    for (ArrowLineStyle style : ArrowLineStyles::allCases())
        items.push_back(menuItem(ArrowLineStyles::displayName(style),
                             style == styles.calloutOutlineStyle() ? kMenuCheckmark : QStringLiteral("line.diagonal"),
                             [style](ToolStyleState& s) { s.setCalloutOutlineStyle(style); }));
    items.push_back(menuDivider());
    // Captured by value and written with alpha 1. No item shows which outline colour is current,
    // unlike the widths and line styles above.
    for (const CodableColor& color : menuOutlineColors())
        items.push_back(menuColorItem("Outline", color, true,
                                  [color](ToolStyleState& s) { s.setCalloutOutlineColor(color.withAlpha(1)); }));
    return items;
}

// Each item carries its own shape's symbol except the chosen one, where the checkmark takes that
// place.
std::vector<CalloutMenuItem> shapeMenuItems(const ToolStyleState& styles) {
    std::vector<CalloutMenuItem> items;
    for (CalloutShape shape : CalloutShapes::allCases())
        items.push_back(menuItem(CalloutShapes::displayName(shape),
                             shape == styles.calloutShape() ? kMenuCheckmark : calloutShapeSymbol(shape),
                             [shape](ToolStyleState& s) { s.setCalloutShape(shape); }));
    return items;
}

std::vector<CalloutMenuItem> shadowMenuItems(const ToolStyleState& styles) {
    std::vector<CalloutMenuItem> items;
    for (ShadowStyle shadow : ShadowStyles::allCases())
        items.push_back(menuItem(ShadowStyles::displayName(shadow),
                             shadow == styles.calloutShadow() ? kMenuCheckmark : QStringLiteral("circle.dashed"),
                             [shadow](ToolStyleState& s) { s.setCalloutShadow(shadow); }));
    return items;
}

} // namespace

QString calloutFillTitle(const ToolStyleState& styles) {
    return styles.calloutGradient() ? localized("Gradient Fill") : localized("Solid Fill");
}

QString calloutOutlineTitle(const ToolStyleState& styles) {
    const double width = styles.calloutOutlineWidth();
    // Infinity passes isNoOutline as a real width, so it is caught here before it could be
    // printed. A width of 2.5 gives "2.5 pt", and 2 gives "2.0 pt", where the menu item itself
    // says "2 pt".
    if (isNoOutline(width) || !std::isfinite(width))
        return localized("No Outline");
    return QString::asprintf("%.1f", width) + QStringLiteral(" pt");
}

QString calloutShapeSymbol(CalloutShape shape) {
    switch (shape) {
    case CalloutShape::speechBubble: return QStringLiteral("bubble.left.fill");
    case CalloutShape::rectangle: return QStringLiteral("rectangle.fill");
    case CalloutShape::arrowRight: return QStringLiteral("arrow.right.square.fill");
    case CalloutShape::roundedRect: return QStringLiteral("rectangle.roundedtop.fill");
    case CalloutShape::cloud: return QStringLiteral("cloud.fill");
    }
    // Reached only by a value outside the listed cases. Without a default label the compiler can
    // still warn when a new shape has no symbol here.
    return QStringLiteral("bubble.left.fill");
}

QString calloutMenuRowTitle(CalloutMenuRow row) {
    switch (row) {
    case CalloutMenuRow::fill: return localized("Fill");
    case CalloutMenuRow::outline: return localized("Outline");
    case CalloutMenuRow::shape: return localized("Shape");
    case CalloutMenuRow::shadow: return localized("Shadow");
    }
    return {};
}

// The face always shows the symbol of the current value and never the checkmark, which belongs to
// menu items. Shadow has just two symbols, one for none and one for all other styles, so the title
// is what tells those apart.
CalloutMenuFace calloutMenuFace(const ToolStyleState& styles, CalloutMenuRow row) {
    switch (row) {
    case CalloutMenuRow::fill:
        return {styles.calloutGradient() ? QStringLiteral("circle.lefthalf.filled") : QStringLiteral("paintbucket.fill"),
                calloutFillTitle(styles)};
    case CalloutMenuRow::outline: return {QStringLiteral("square"), calloutOutlineTitle(styles)};
    case CalloutMenuRow::shape:
        return {calloutShapeSymbol(styles.calloutShape()), CalloutShapes::displayName(styles.calloutShape())};
    case CalloutMenuRow::shadow:
        return {styles.calloutShadow() == ShadowStyle::none ? QStringLiteral("circle") : QStringLiteral("circle.dashed"),
                ShadowStyles::displayName(styles.calloutShadow())};
    }
    return {};
}

std::vector<CalloutMenuItem> calloutMenuItems(const ToolStyleState& styles, CalloutMenuRow row) {
    switch (row) {
    case CalloutMenuRow::fill: return fillMenuItems(styles);
    case CalloutMenuRow::outline: return outlineMenuItems(styles);
    case CalloutMenuRow::shape: return shapeMenuItems(styles);
    case CalloutMenuRow::shadow: return shadowMenuItems(styles);
    }
    return {};
}

} // namespace vesk
