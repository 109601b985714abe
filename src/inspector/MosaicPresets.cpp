/*
 * Decides which mosaic tiles exist, which one is marked and what a click does, and supplies their
 * help text and clip shape. Marks are worked out from the tool style's amount together with the
 * active DIY style in the options state. Clicks on preset and DIY tiles both run through
 * applyMosaicPreset, which updates those two before the selected mosaic, so cells built afterwards
 * show the new state.
 */
#include "inspector/MosaicPresets.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/MosaicWrites.h"
#include "inspector/ToolOptionsState.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

const std::array<double, 4>* mosaicPresetsOf(MosaicStyle style) {
    switch (style) {
    case MosaicStyle::pixelate: return &kMosaicBlockSizePresets;
    case MosaicStyle::gaussian: return &kMosaicBlurRadiusPresets;
    case MosaicStyle::solid: return nullptr;
    }
    return nullptr;
}

// Any style but pixelate reads the blur radius, so solid must be ruled out by the caller.
const std::optional<double>& storedMosaicDIY(const ToolOptionsState& state, MosaicStyle style) {
    return style == MosaicStyle::pixelate ? state.mosaicDIYBlockSize() : state.mosaicDIYBlurRadius();
}

bool withinHalfOf(double a, double b) { return std::abs(a - b) < 0.5; }

} // namespace

bool mosaicAmountMatchesPreset(MosaicStyle style, double amount) {
    const std::array<double, 4>* presets = mosaicPresetsOf(style);
    // The half is exclusive: for pixelate, 13.6 matches the preset 14, while 13.5 matches nothing.
    return presets && std::any_of(presets->begin(), presets->end(), [amount](double v) { return withinHalfOf(amount, v); });
}

std::optional<double> mosaicDIYAmount(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style) {
    if (style == MosaicStyle::solid)
        return std::nullopt;
    // A stored amount wins even when it equals a preset or the other style is current. With
    // nothing stored and pixelate current, a block size of 10 is returned as the user's own, while
    // 14 gives no tile.
    if (const std::optional<double>& stored = storedMosaicDIY(state, style))
        return stored;
    const double current = mosaicAmount(vm, style);
    // A damaged project can bring an amount that is no number: it is no one's own amount.
    if (vm.styles()->mosaicStyle() == style && std::isfinite(current) && !mosaicAmountMatchesPreset(style, current))
        return current;
    return std::nullopt;
}

std::vector<MosaicDIYItem> mosaicDIYItems(const EditorVM& vm, const ToolOptionsState& state) {
    std::vector<MosaicDIYItem> items;
    for (MosaicStyle style : {MosaicStyle::pixelate, MosaicStyle::gaussian})
        if (const std::optional<double> amount = mosaicDIYAmount(vm, state, style))
            items.push_back({style, vm.styles()->mosaicShape(), *amount});
    return items;
}

// The last condition keeps a preset and a DIY tile from both being marked: with a DIY amount of 14
// active, the preset 14 stays unmarked.
bool isMosaicPresetSelected(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style, double amount) {
    return vm.styles()->mosaicStyle() == style && withinHalfOf(mosaicAmount(vm, style), amount) &&
           state.activeMosaicDIYStyle() != style;
}

// The final alternative covers an amount that was never noted as DIY, such as a block size of 10
// that came with the current style: no preset can claim it, so the DIY tile does.
bool isMosaicDIYSelected(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style, double amount) {
    const double current = mosaicAmount(vm, style);
    return vm.styles()->mosaicStyle() == style && withinHalfOf(current, amount) &&
           (state.activeMosaicDIYStyle() == style || !mosaicAmountMatchesPreset(style, current));
}

void applyMosaicPreset(EditorVM& vm, ToolOptionsState& state, MosaicStyle style, MosaicShape shape, double amount,
                       bool isDIY) {
    // Checked before the first write, so a refused click leaves style, options state and layer
    // untouched.
    if (!std::isfinite(amount) || style == MosaicStyle::solid)
        return;
    const double n = std::round(amount); // halves away from zero
    ToolStyleState* s = vm.styles();
    s->setMosaicShape(shape);
    s->setMosaicStyle(style);
    if (style == MosaicStyle::pixelate)
        s->setMosaicBlockSize(n);
    else
        s->setBlurRadius(n);
    if (isDIY) {
        if (style == MosaicStyle::pixelate)
            state.setMosaicDIYBlockSize(n);
        else
            state.setMosaicDIYBlurRadius(n);
        state.setActiveMosaicDIYStyle(style);
    } else {
        // Only the active mark is cleared. The stored DIY amounts remain, so their tiles stay in
        // the panel and can be clicked again.
        state.setActiveMosaicDIYStyle(std::nullopt);
    }
    // The layer keeps its own solid colour and corner radius.
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.style = style, .amount = n, .shape = shape});
}

QString mosaicTileHelpText(MosaicStyle style, MosaicShape shape, bool isDIY, double amount) {
    QString text;
    if (isDIY)
        text += localized("DIY") + QLatin1Char(' ');
    text += style == MosaicStyle::gaussian ? localized("Blur") : localized("Mosaic");
    text += QLatin1Char(' ') + MosaicShapes::displayName(shape) + QLatin1Char(' ');
    const double whole = std::trunc(amount);
    // Converting a non-finite or out-of-range double to an integer is undefined, so such amounts
    // show as 0. An amount of 14.9 shows as 14.
    text += std::isfinite(whole) && std::abs(whole) < 1e15 ? QString::number(static_cast<long long>(whole))
                                                          : QStringLiteral("0");
    return text;
}

QPainterPath mosaicTileClipPath(MosaicShape shape, QSizeF size) {
    // The floor of 1 keeps the rectangle from turning empty or negative in a small canvas: 8 × 8
    // gives 1 × 1, and 60 × 40 gives 50 × 30.
    const QRectF r(5, 5, std::max(size.width() - 10, 1.0), std::max(size.height() - 10, 1.0));
    QPainterPath path;
    switch (shape) {
    case MosaicShape::rect: path.addRect(r); break;
    case MosaicShape::roundedRect: {
        const double radius = 0.22 * std::min(r.width(), r.height());
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case MosaicShape::ellipse: path.addEllipse(r); break;
    case MosaicShape::polygon: {
        // Corners as fractions of r. With r at 50 × 30 the first one lands at (5 + 6, 5 + 9),
        // which is (11, 14).
        static constexpr double kPoints[5][2] = {{0.12, 0.30}, {0.44, 0.08}, {0.88, 0.24}, {0.74, 0.78}, {0.25, 0.90}};
        QPolygonF polygon;
        for (const auto& p : kPoints)
            polygon << QPointF(r.left() + p[0] * r.width(), r.top() + p[1] * r.height());
        path.addPolygon(polygon);
        // addPolygon leaves the outline open, so the last corner is joined to the first here.
        path.closeSubpath();
        break;
    }
    }
    return path;
}

// Marks and shape are fixed when the cells are built, so a click applies the shape of that moment;
// rebuild the cells after a change. The actions refer to vm and state, which must outlive them.
std::vector<PresetCell> mosaicPresetCells(EditorVM& vm, ToolOptionsState& state) {
    std::vector<PresetCell> cells;
    const MosaicShape shape = vm.styles()->mosaicShape();
    for (const MosaicPreset& preset : kMosaicPresets)
        cells.push_back(PresetCell{
            MosaicTileFace{preset.style, shape, preset.amount, false},
            isMosaicPresetSelected(vm, state, preset.style, preset.amount),
            [&vm, &state, preset, shape] { applyMosaicPreset(vm, state, preset.style, shape, preset.amount, false); },
        });
    return cells;
}

std::vector<PresetCell> mosaicDIYCells(EditorVM& vm, ToolOptionsState& state) {
    std::vector<PresetCell> cells;
    // Each action copies its item because the list is gone after the loop. Clicking a tile whose
    // amount was not yet stored stores it, rounded, so 10.3 becomes 10.
    for (const MosaicDIYItem& item : mosaicDIYItems(vm, state))
        cells.push_back(PresetCell{
            MosaicTileFace{item.style, item.shape, item.amount, true},
            isMosaicDIYSelected(vm, state, item.style, item.amount),
            [&vm, &state, item] { applyMosaicPreset(vm, state, item.style, item.shape, item.amount, true); },
        });
    return cells;
}

} // namespace vesk
