// Restyling the selected mosaic or cut-out band, and applying a cut-out to the image.

#include "editor/DeviceColor.h"
#include "editor/EditorVM.h"
#include "layers/LayerGeometry.h"
#include "foundation/AppLogger.h"
#include "layers/CutOutLayer.h"
#include "layers/ImageCutter.h"

#include <cmath>

namespace vesk {
namespace {

// The tolerance is absolute and exclusive: 12 and 12.004 count as equal, 12 and 12.02 do not.
bool nearlyEqual(double a, double b) { return std::abs(a - b) < 0.01; }

// Two absent radii match, but an absent radius never matches a present one, not even 0.
bool sameCornerRadius(std::optional<double> a, std::optional<double> b) {
    if (!a || !b)
        return !a && !b;
    return nearlyEqual(*a, *b);
}

} // namespace

// Fields the restyle leaves unset fall back to the layer's own values. The layer is not edited: a
// new one takes its place, so the old object stays intact for whoever still holds it.
void EditorVM::updateSelectedMosaic(const MosaicRestyle& restyle, MosaicToolAmounts toolAmounts) {
    if (!m_selectedLayer || m_selectedLayer->kind() != LayerKind::mosaic || !contains(m_selectedLayer.get()))
        return;
    // Holds the old layer alive, since `old` refers into it and the selection is moved to another
    // object below.
    const LayerPtr target = m_selectedLayer;
    const MosaicLayer::Fields& old = static_cast<const MosaicLayer&>(*target).fields();

    const MosaicStyle style = restyle.style.value_or(old.style);
    double amount = old.intensity;
    // An explicit amount wins. Otherwise a change of style cannot keep the old number, because a
    // block size means nothing as a blur radius: going from pixelate at 12 to gaussian with a tool
    // blur radius of 8 gives 8, and a style that is neither gets 0.
    if (restyle.amount)
        amount = *restyle.amount;
    else if (style != old.style)
        amount = style == MosaicStyle::pixelate ? toolAmounts.blockSize
                 : style == MosaicStyle::gaussian ? toolAmounts.blurRadius
                                                   : 0.0;
    const CodableColor color = restyle.solidColor.value_or(old.solidColor).withAlpha(1);
    const MosaicShape shape = restyle.shape.value_or(old.shape);
    // An empty radius is itself a valid value, so a separate flag tells "set to none" from "leave
    // as it is".
    const std::optional<double> cornerRadius = restyle.applyCornerRadius ? restyle.cornerRadius : old.cornerRadius;

    // Leaving before the snapshot keeps a restyle without visible effect from adding an undo step.
    if (style == old.style && nearlyEqual(old.intensity, amount) && shape == old.shape &&
        sameDeviceRGBColor(old.solidColor, color) && sameCornerRadius(old.cornerRadius, cornerRadius))
        return;

    Snapshot before = makeSnapshot();
    auto replacement = MosaicLayer::make(MosaicLayer::Fields{
        .rect = old.rect,
        .style = style,
        .intensity = amount,
        .solidColor = color,
        .shape = shape,
        .cornerRadius = cornerRadius,
        .polygonPoints = old.polygonPoints,
    });
    // The selection still points at the old object after the swap, so it has to be moved to the
    // replacement or the next restyle would fail its contains() check.
    replaceLayer(target, replacement);
    setSelectedLayer(replacement);
    pushUndo(std::move(before));
}

void EditorVM::updateSelectedCutOut(std::optional<CutOutOrientation> orientation,
                                    std::optional<CutOutEdgeStyle> edgeStyle, std::optional<double> density,
                                    std::optional<double> depth) {
    if (!m_selectedLayer || m_selectedLayer->kind() != LayerKind::cutOut || !contains(m_selectedLayer.get()))
        return;
    const LayerPtr target = m_selectedLayer;
    const CutOutLayer::Fields& old = static_cast<const CutOutLayer&>(*target).fields();

    const CutOutOrientation newOrientation = orientation.value_or(old.orientation);
    const CutOutEdgeStyle newEdgeStyle = edgeStyle.value_or(old.edgeStyle);
    // Tests the resolved style, so a call that passes only a density is also refused if the band
    // is already straight.
    if (newEdgeStyle == CutOutEdgeStyle::straight) {
        AppLogger::log(QStringLiteral("[CutOut] updateSelectedCutOut Received straight mode; line trim must use applyCutOut"),
                       LogLevel::warning);
        return;
    }
    const double newDensity = density.value_or(old.density);
    const double newDepth = depth.value_or(old.depth);
    if (newOrientation == old.orientation && newEdgeStyle == old.edgeStyle && nearlyEqual(newDensity, old.density) &&
        nearlyEqual(newDepth, old.depth))
        return;

    Snapshot before = makeSnapshot();
    // The restyled band is generated afresh where it stands: it no longer keeps the pose
    // in which the old edge was first made.
    auto replacement = CutOutLayer::make(CutOutLayer::Fields{
        .rect = old.rect.normalized(),
        .orientation = newOrientation,
        .edgeStyle = newEdgeStyle,
        .density = newDensity,
        .depth = newDepth,
        .generation = std::nullopt,
    });
    replaceLayer(target, replacement);
    setSelectedLayer(replacement);
    pushUndo(std::move(before));
}

// Every check that can fail comes before the first change to the model, so a false return leaves
// the image, layers and undo history as they were.
bool EditorVM::applyCutOut(CutOutOrientation orientation, CutOutEdgeStyle edgeStyle, const QRectF& rect,
                           double density, double depth) {
    const std::optional<QImage> composite = renderComposite();
    if (!composite)
        return false;
    // The composite's first pixel is the image pixel holding the canvas's top-left corner.
    const QRectF band =
        rect.normalized().translated(-std::floor(m_canvasRect.x()), -std::floor(m_canvasRect.y()));
    const QRect whole = wholePixelsWithin(band, composite->rect());
    if (whole.isEmpty())
        return false;
    const QRectF pixels(whole);
    // A vertical band is measured across its width, a horizontal one across its height; after
    // rounding to whole pixels, 5 is refused and 6 accepted.
    const double thickness = orientation == CutOutOrientation::vertical ? pixels.width() : pixels.height();
    if (thickness < 6)
        return false;
    std::optional<QImage> cut = vesk::cutOut(*composite, orientation, edgeStyle, pixels, density, depth);
    if (!cut || cut->isNull())
        return false;

    // Must precede the stores below, which overwrite the state that undo brings back.
    recordUndoStep();
    // Read before the image is moved from.
    const QSize size = cut->size();
    storeBaseImage(std::move(*cut));
    storeBaseIdentity(QUuid::createUuid());
    // The layers are already painted into the composite that became the base; keeping them would
    // draw them twice.
    setLayers({});
    setCanvasRect(QRectF(0, 0, size.width(), size.height()));
    setSelectedLayer(nullptr);
    setPanelTargetArrow(nullptr);
    clearMultiSelection();
    return true;
}

} // namespace vesk
