#pragma once

#include "editor/RecentStyles.h"
#include "editor/ToolStyleSnapshot.h"
#include "foundation/ToolKind.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"
#include "layers/CutOutMask.h"
#include "layers/FillLayer.h"
#include "layers/GradientFill.h"
#include "layers/HighlighterLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"
#include "layers/ShadowStyle.h"
#include "layers/StepStyle.h"
#include "layers/StrokeStyle.h"
#include "layers/TextStyle.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class CalloutLayer;
class CutOutLayer;

namespace ToolStyleTypes {
using OptDouble = std::optional<double>;
using OptString = std::optional<QString>;
using OptColor = std::optional<CodableColor>;
using OptGradient = std::optional<GradientFill>;
using OptLineStyle = std::optional<ArrowLineStyle>;
using OptLineCap = std::optional<LineCap>;
using OptLineJoin = std::optional<LineJoin>;
using OptTextLineStyle = std::optional<TextLineStyle>;
using PointList = std::vector<QPointF>;
} // namespace ToolStyleTypes

// Every tool style property: X(type, name, Name, default). Each becomes a Qt property
// `name` with the getter name(), the setter setName() and the signal nameChanged(value),
// emitted when a set changes the value. Grouped by the tool that reads them; an unset
// optional means "not set", and the layer kinds decide what that draws like.
#define VESK_TOOL_STYLE_PROPERTIES(X) \
    /* Shared: the colour of arrow, shapes, line, pen, highlighter, text, callout, step and stamp; */ \
    /* the width of arrow, shapes, line, pen and highlighter; the font size of text and callout. */ \
    X(CodableColor, strokeColor, StrokeColor, (CodableColor{0.93, 0.27, 0.27, 1})) \
    X(double, strokeWidth, StrokeWidth, 10) \
    X(double, fontSize, FontSize, 18) \
    /* Arrow; its line style is the line tool's too. */ \
    X(ArrowHeadStyle, arrowHeadStyle, ArrowHeadStyle, ArrowHeadStyle::end) \
    X(ArrowLineStyle, arrowLineStyle, ArrowLineStyle, ArrowLineStyle::solid) \
    X(double, arrowHeadSize, ArrowHeadSize, 29) \
    X(double, arrowStartSize, ArrowStartSize, 1) \
    X(double, arrowEndSize, ArrowEndSize, 1) \
    X(bool, arrowHeadOutline, ArrowHeadOutline, false) \
    X(OptDouble, arrowHeadOutlineWidth, ArrowHeadOutlineWidth, std::nullopt) \
    X(OptColor, arrowHeadColor, ArrowHeadColor, std::nullopt) \
    X(OptColor, arrowHeadOutlineColor, ArrowHeadOutlineColor, std::nullopt) \
    X(OptLineStyle, arrowHeadOutlineStyle, ArrowHeadOutlineStyle, std::nullopt) \
    X(OptLineCap, arrowLineCap, ArrowLineCap, std::nullopt) \
    X(ShadowStyle, arrowShadow, ArrowShadow, ShadowStyle::soft) \
    X(double, arrowOpacity, ArrowOpacity, 1) \
    /* Line */ \
    X(OptLineCap, lineLineCap, LineLineCap, std::nullopt) \
    /* Rect, ellipse and polygon; shadow and opacity also the line tool's. */ \
    X(ShadowStyle, shapeShadow, ShapeShadow, ShadowStyle::soft) \
    X(double, shapeOpacity, ShapeOpacity, 1) \
    X(OptColor, shapeFillColor, ShapeFillColor, std::nullopt) \
    X(OptGradient, shapeGradient, ShapeGradient, std::nullopt) \
    X(ArrowLineStyle, shapeLineStyle, ShapeLineStyle, ArrowLineStyle::solid) \
    X(int, polygonSides, PolygonSides, 6) \
    X(double, polygonInnerRatio, PolygonInnerRatio, 1) \
    X(double, rectCornerRadius, RectCornerRadius, 0) \
    /* Pen; penAccumulated holds the points of the stroke in progress. */ \
    X(ShadowStyle, penShadow, PenShadow, ShadowStyle::soft) \
    X(double, penOpacity, PenOpacity, 1) \
    X(bool, penSmoothCurves, PenSmoothCurves, true) \
    X(ArrowLineStyle, penLineStyle, PenLineStyle, ArrowLineStyle::solid) \
    X(OptLineCap, penLineCap, PenLineCap, std::nullopt) \
    X(OptLineJoin, penLineJoin, PenLineJoin, std::nullopt) \
    X(PointList, penAccumulated, PenAccumulated, PointList{}) \
    /* Highlighter */ \
    X(HighlighterShape, highlighterShape, HighlighterShape, HighlighterShape::rect) \
    X(ShadowStyle, highlighterShadow, HighlighterShadow, ShadowStyle::none) \
    X(double, highlighterOpacity, HighlighterOpacity, 1) \
    X(OptDouble, highlighterCornerRadius, HighlighterCornerRadius, std::nullopt) \
    X(OptDouble, highlighterUnderlineThickness, HighlighterUnderlineThickness, std::nullopt) \
    /* Text */ \
    X(CodableColor, textOutlineColor, TextOutlineColor, (CodableColor{1, 1, 1, 1})) \
    X(TextFontWeight, textFontWeight, TextFontWeight, TextFontWeight::bold) \
    X(QString, textFontFamily, TextFontFamily, QString{}) \
    X(bool, textUnderline, TextUnderline, false) \
    X(bool, textStrike, TextStrike, false) \
    X(bool, textItalic, TextItalic, false) \
    X(TextAlign, textAlign, TextAlign, TextAlign::left) \
    X(ShadowStyle, textShadow, TextShadow, ShadowStyle::soft) \
    X(double, textOpacity, TextOpacity, 1) \
    X(CodableColor, textBackgroundColor, TextBackgroundColor, (CodableColor{0, 0, 0, 0})) \
    X(OptDouble, textBackgroundCornerRadius, TextBackgroundCornerRadius, std::nullopt) \
    X(OptDouble, textOutlineWidthPercent, TextOutlineWidthPercent, std::nullopt) \
    X(OptDouble, textTrackingPt, TextTrackingPt, std::nullopt) \
    X(OptDouble, textLineHeightMultiple, TextLineHeightMultiple, std::nullopt) \
    X(OptDouble, textBackgroundPadding, TextBackgroundPadding, std::nullopt) \
    X(OptTextLineStyle, textUnderlineStyle, TextUnderlineStyle, std::nullopt) \
    X(OptTextLineStyle, textStrikeStyle, TextStrikeStyle, std::nullopt) \
    /* Callout; the bubble colour is strokeColor. */ \
    X(CodableColor, calloutOutlineColor, CalloutOutlineColor, (CodableColor{1, 1, 1, 1})) \
    X(double, calloutOutlineWidth, CalloutOutlineWidth, 0) \
    X(CodableColor, calloutTextColor, CalloutTextColor, (CodableColor{1, 1, 1, 1})) \
    X(TextFontWeight, calloutFontWeight, CalloutFontWeight, TextFontWeight::semibold) \
    X(QString, calloutFontFamily, CalloutFontFamily, QString{}) \
    X(bool, calloutUnderline, CalloutUnderline, false) \
    X(bool, calloutStrike, CalloutStrike, false) \
    X(bool, calloutItalic, CalloutItalic, false) \
    X(OptDouble, calloutTrackingPt, CalloutTrackingPt, std::nullopt) \
    X(OptDouble, calloutLineHeightMultiple, CalloutLineHeightMultiple, std::nullopt) \
    X(OptTextLineStyle, calloutUnderlineStyle, CalloutUnderlineStyle, std::nullopt) \
    X(OptTextLineStyle, calloutStrikeStyle, CalloutStrikeStyle, std::nullopt) \
    X(TextAlign, calloutAlign, CalloutAlign, TextAlign::center) \
    X(double, calloutPadding, CalloutPadding, 8) \
    X(ArrowLineStyle, calloutOutlineStyle, CalloutOutlineStyle, ArrowLineStyle::solid) \
    X(CalloutShape, calloutShape, CalloutShape, CalloutShape::speechBubble) \
    X(CalloutTailStyle, calloutTailStyle, CalloutTailStyle, CalloutTailStyle::arrow) \
    X(ShadowStyle, calloutShadow, CalloutShadow, ShadowStyle::soft) \
    X(double, calloutOpacity, CalloutOpacity, 1) \
    X(OptGradient, calloutGradient, CalloutGradient, std::nullopt) \
    X(OptDouble, calloutCornerRadius, CalloutCornerRadius, std::nullopt) \
    X(OptColor, calloutTailColor, CalloutTailColor, std::nullopt) \
    X(OptDouble, calloutTailSize, CalloutTailSize, std::nullopt) \
    X(OptLineStyle, calloutTailLineStyle, CalloutTailLineStyle, std::nullopt) \
    X(OptLineCap, calloutTailLineCap, CalloutTailLineCap, std::nullopt) \
    X(CalloutTailAnchor, calloutTailAnchor, CalloutTailAnchor, CalloutTailAnchor::automatic) \
    /* Mosaic; blurRadius is the blur tool's too. */ \
    X(double, mosaicBlockSize, MosaicBlockSize, 14) \
    X(double, blurRadius, BlurRadius, 10) \
    X(MosaicStyle, mosaicStyle, MosaicStyle, MosaicStyle::pixelate) \
    X(CodableColor, mosaicSolidColor, MosaicSolidColor, (CodableColor{0, 0, 0, 1})) \
    X(MosaicShape, mosaicShape, MosaicShape, MosaicShape::rect) \
    X(OptDouble, mosaicCornerRadius, MosaicCornerRadius, std::nullopt) \
    /* Step; stepCount is the number of the next badge. */ \
    X(int, stepCount, StepCount, 1) \
    X(CodableColor, stepTextColor, StepTextColor, (CodableColor{1, 1, 1, 1})) \
    X(ShadowStyle, stepShadow, StepShadow, ShadowStyle::soft) \
    X(double, stepOpacity, StepOpacity, 1) \
    X(StepSequence, stepSequence, StepSequence, StepSequence::numeric) \
    X(StepShape, stepShape, StepShape, StepShape::circle) \
    X(double, stepRadius, StepRadius, 16) \
    X(CodableColor, stepOutlineColor, StepOutlineColor, (CodableColor{0, 0, 0, 1})) \
    X(double, stepOutlineWidth, StepOutlineWidth, 0) \
    X(TextFontWeight, stepFontWeight, StepFontWeight, TextFontWeight::bold) \
    X(ArrowLineStyle, stepOutlineStyle, StepOutlineStyle, ArrowLineStyle::solid) \
    X(QString, stepFontFamily, StepFontFamily, QString{}) \
    X(OptDouble, stepCornerRadius, StepCornerRadius, std::nullopt) \
    /* Stamp; stampImagePath names a custom stamp image, unset for a built-in symbol. */ \
    X(QString, stampSymbol, StampSymbol, QStringLiteral("checkmark.circle.fill")) \
    X(OptString, stampImagePath, StampImagePath, std::nullopt) \
    X(double, stampSize, StampSize, 40) \
    X(ShadowStyle, stampShadow, StampShadow, ShadowStyle::soft) \
    X(double, stampOpacity, StampOpacity, 1) \
    /* Magnify */ \
    X(MagnifyShape, magnifyShape, MagnifyShape, MagnifyShape::circle) \
    X(double, magnifyZoom, MagnifyZoom, 2) \
    X(double, magnifyBorderWidth, MagnifyBorderWidth, 3) \
    X(double, magnifyLensSize, MagnifyLensSize, 160) \
    X(ShadowStyle, magnifyShadow, MagnifyShadow, ShadowStyle::soft) \
    X(double, magnifyOpacity, MagnifyOpacity, 1) \
    X(double, magnifySourceOffsetX, MagnifySourceOffsetX, 0) \
    X(double, magnifySourceOffsetY, MagnifySourceOffsetY, 0) \
    X(OptDouble, magnifyCornerRadius, MagnifyCornerRadius, std::nullopt) \
    X(ArrowLineStyle, magnifyBorderStyle, MagnifyBorderStyle, ArrowLineStyle::solid) \
    /* Eraser */ \
    X(double, eraserWidth, EraserWidth, 10) \
    /* Cut-out */ \
    X(CutOutOrientation, cutOutOrientation, CutOutOrientation, CutOutOrientation::horizontal) \
    X(CutOutEdgeStyle, cutOutEdgeStyle, CutOutEdgeStyle, CutOutEdgeStyle::straight) \
    X(double, cutOutEdgeDensity, CutOutEdgeDensity, 2.1) \
    X(double, cutOutEdgeDepth, CutOutEdgeDepth, 1) \
    /* Spotlight */ \
    X(double, spotlightDimAlpha, SpotlightDimAlpha, 0.5) \
    X(MosaicShape, spotlightShape, SpotlightShape, MosaicShape::rect) \
    X(CodableColor, spotlightBorderColor, SpotlightBorderColor, (CodableColor{1, 1, 1, 1})) \
    X(double, spotlightBorderWidth, SpotlightBorderWidth, 0) \
    X(OptDouble, spotlightCornerRadius, SpotlightCornerRadius, std::nullopt) \
    X(ArrowLineStyle, spotlightBorderStyle, SpotlightBorderStyle, ArrowLineStyle::solid) \
    X(OptColor, spotlightDimColor, SpotlightDimColor, std::nullopt) \
    /* Simplify */ \
    X(MosaicShape, simplifyShape, SimplifyShape, MosaicShape::roundedRect) \
    X(CodableColor, simplifyBorderColor, SimplifyBorderColor, (CodableColor{1, 1, 1, 1})) \
    X(double, simplifyBorderWidth, SimplifyBorderWidth, 0) \
    X(OptDouble, simplifyCornerRadius, SimplifyCornerRadius, std::nullopt) \
    X(ArrowLineStyle, simplifyBorderStyle, SimplifyBorderStyle, ArrowLineStyle::solid) \
    /* Fill; fillRegionBusy is set while a region fill is being computed. */ \
    X(CodableColor, fillColor, FillColor, (CodableColor{0, 0.74, 0.64, 1})) \
    X(FillMode, fillMode, FillMode, FillMode::region) \
    X(double, fillFullImageAlpha, FillFullImageAlpha, 0.25) \
    X(OptGradient, fillFullImageGradient, FillFullImageGradient, std::nullopt) \
    X(double, fillRegionTolerance, FillRegionTolerance, 15) \
    X(double, fillRegionAlpha, FillRegionAlpha, 1) \
    X(bool, fillRegionTransparent, FillRegionTransparent, false) \
    X(bool, fillRegionBusy, FillRegionBusy, false) \
    /* Text recognition: the canvas is picking a region. */ \
    X(bool, ocrRegionPickMode, OcrRegionPickMode, false)

#define VESK_TOOL_STYLE_QPROPERTY(Type, name, Name, init) \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
#define VESK_TOOL_STYLE_ACCESSORS(Type, name, Name, init) \
    const Type& name() const { return m_##name; } \
    void set##Name(const Type& value);
#define VESK_TOOL_STYLE_SIGNAL(Type, name, Name, init) void name##Changed(const Type& value);
#define VESK_TOOL_STYLE_MEMBER(Type, name, Name, init) Type m_##name = init;

// The style the next layer drawn with each tool receives, for one open image. The
// inspector binds to the properties, the canvas reads them when it builds or previews a
// layer, and selecting a layer copies its style back (the adopt operations). Nothing
// here is saved or undone: every open image starts from the defaults. GUI thread only.
class ToolStyleState : public QObject {
    Q_OBJECT
    VESK_TOOL_STYLE_PROPERTIES(VESK_TOOL_STYLE_QPROPERTY)

public:
    using OptDouble = ToolStyleTypes::OptDouble;
    using OptString = ToolStyleTypes::OptString;
    using OptColor = ToolStyleTypes::OptColor;
    using OptGradient = ToolStyleTypes::OptGradient;
    using OptLineStyle = ToolStyleTypes::OptLineStyle;
    using OptLineCap = ToolStyleTypes::OptLineCap;
    using OptLineJoin = ToolStyleTypes::OptLineJoin;
    using OptTextLineStyle = ToolStyleTypes::OptTextLineStyle;
    using PointList = ToolStyleTypes::PointList;
    using RegionHandler = std::function<void(QRectF)>;
    using CancelHandler = std::function<void()>;

    // The values a selected mosaic is restyled to after a mosaic style was applied.
    struct MosaicRestyle {
        MosaicStyle style;
        double amount; // block size, blur radius, or 0 for a solid fill
        CodableColor solidColor;
        MosaicShape shape;
    };

    explicit ToolStyleState(QObject* parent = nullptr);
    ~ToolStyleState() override;

    VESK_TOOL_STYLE_PROPERTIES(VESK_TOOL_STYLE_ACCESSORS)

    // The text recognition pick: the handler receives the picked rectangle, the cancel
    // handler runs when picking is cancelled. Plain values, no change signal.
    const RegionHandler& ocrRegionHandler() const { return m_ocrRegionHandler; }
    void setOcrRegionHandler(RegionHandler handler) { m_ocrRegionHandler = std::move(handler); }
    const CancelHandler& ocrRegionCancelHandler() const { return m_ocrRegionCancelHandler; }
    void setOcrRegionCancelHandler(CancelHandler handler) { m_ocrRegionCancelHandler = std::move(handler); }

    // Scales the font size, step radius, stamp size and loupe size to an image of
    // `canvasSize`, by its shorter side. Run once when an image opens; later changes of
    // the canvas leave them alone.
    void applyCanvasSizedDefaults(QSizeF canvasSize);

    // Copy a selected layer's style into its tool's properties.
    void adoptCutOutStyle(const CutOutLayer& layer);
    void adoptCalloutStyle(const CalloutLayer& layer);
    void adoptMosaicStyle(const MosaicLayer& layer);
    void adoptHighlighterStyle(const HighlighterLayer& layer);

    // The line style `tool` draws with: shapeLineStyle for rect, ellipse and polygon,
    // else arrowLineStyle.
    ArrowLineStyle lineStyle(ToolKind tool) const;
    // The shadow and opacity `tool` draws with; soft and 1 for a tool that has none.
    std::pair<ShadowStyle, double> shadowAndOpacity(ToolKind tool) const;
    // The style of `tool` as a snapshot (with the current tool, the current tool style).
    ToolStyleSnapshot toolStyle(ToolKind tool) const;
    // toolStyle(tool) with every field the tool does not use at its neutral value.
    ToolStyleSnapshot normalizedToolStyle(ToolKind tool) const;

    // Remembers the style of `tool` as its newest recent style, after a layer drawn with
    // it was committed: not for tools without recent styles, not for a gradient shape or
    // callout or a custom stamp image, and not when the style is a built-in preset.
    void recordRecentStyle(ToolKind tool);
    const RecentStyles& recentStyles() const { return m_recentStyles; }
    const std::vector<ToolStyleSnapshot>& recentStyles(ToolKind tool) const { return m_recentStyles.forTool(tool); }

    // Writes a stored style into the properties of `tool`. The caller then restyles the
    // selected layer for the mosaic (mosaicRestyle()) and the highlighter
    // (restyledHighlighter()); that restyle is the only part that takes an undo step.
    void applyToolStyle(const ToolStyleSnapshot& style, ToolKind tool);

    // The mosaic tool's style as the values a selected mosaic is restyled to; its corner
    // radius is not among them, so the layer keeps its own.
    MosaicRestyle mosaicRestyle() const;
    // `layer` with the highlighter tool's colour, shadow and opacity; rectangle, shape,
    // corner radius and underline thickness kept; unlocked. Null when the layer already
    // looks so (same shadow, opacity within 0.01, the same device colour), so that a
    // restyle that changes nothing takes no undo step.
    std::shared_ptr<const HighlighterLayer> restyledHighlighter(const HighlighterLayer& layer) const;

signals:
    VESK_TOOL_STYLE_PROPERTIES(VESK_TOOL_STYLE_SIGNAL)
    void recentStylesByToolChanged();

private:
    VESK_TOOL_STYLE_PROPERTIES(VESK_TOOL_STYLE_MEMBER)
    RegionHandler m_ocrRegionHandler;
    CancelHandler m_ocrRegionCancelHandler;
    RecentStyles m_recentStyles;

    bool isRecorded(ToolKind tool) const;
};

#undef VESK_TOOL_STYLE_QPROPERTY
#undef VESK_TOOL_STYLE_ACCESSORS
#undef VESK_TOOL_STYLE_SIGNAL
#undef VESK_TOOL_STYLE_MEMBER

} // namespace vesk
