#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/StrokeStyle.h"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vesk {

// Which ends of an arrow carry a head (the video editor's annotations use it too).
enum class ArrowHeadStyle { none, start, end, both };

inline constexpr RawValueTable<ArrowHeadStyle, 4> kArrowHeadStyles{{{
    {ArrowHeadStyle::none, "none"}, {ArrowHeadStyle::start, "start"},
    {ArrowHeadStyle::end, "end"}, {ArrowHeadStyle::both, "both"},
}}};

namespace ArrowHeadStyles {
inline QString toRaw(ArrowHeadStyle style) { return kArrowHeadStyles.toRaw(style); }
inline std::optional<ArrowHeadStyle> fromRaw(QStringView raw) { return kArrowHeadStyles.fromRaw(raw); }
inline std::array<ArrowHeadStyle, 4> allCases() { return kArrowHeadStyles.allCases(); }
inline bool hasStartHead(ArrowHeadStyle s) { return s == ArrowHeadStyle::start || s == ArrowHeadStyle::both; }
inline bool hasEndHead(ArrowHeadStyle s) { return s == ArrowHeadStyle::end || s == ArrowHeadStyle::both; }
} // namespace ArrowHeadStyles

// The arrow annotation: a shaft from `start` to `end`, straight or bent into a quadratic
// (one control point) or cubic (two) curve, with heads at either end, filled or hollow.
class ArrowLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF start;
        QPointF end;
        CodableColor color;          // shaft colour; the heads' too unless headColor is set
        double strokeWidth = 1;
        ArrowHeadStyle headStyle = ArrowHeadStyle::end;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        double headSize = 0;         // base head length
        double startSize = 1;        // multiplier of headSize at the start
        double endSize = 1;          // multiplier of headSize at the end
        bool headOutline = false;    // hollow heads
        std::optional<double> headOutlineWidth;
        std::optional<CodableColor> headColor;
        std::optional<CodableColor> headOutlineColor;
        std::optional<ArrowLineStyle> headOutlineStyle;
        std::optional<LineCap> lineCap;
        // Without controlPoint the arrow is straight; controlPoint2 alone does not bend
        // it but still counts in the bounds and follows moves, turns and flips.
        std::optional<QPointF> controlPoint;
        std::optional<QPointF> controlPoint2;
    };

    // A point on the curve and the arc length from `start` to it.
    struct CurveSample {
        QPointF point;
        double distance = 0;
    };

    ArrowLayer(Fields fields, Base base = {});
    static std::shared_ptr<const ArrowLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::arrow; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    bool isCurved() const { return m_fields.controlPoint.has_value(); }
    // B(t) of the curve; the point at t along the segment for a straight arrow.
    QPointF curvePoint(double t) const;
    QPointF curveMidpoint() const;
    // B(1/4) and B(3/4) of a curved arrow; absent for a straight one.
    std::optional<std::pair<QPointF, QPointF>> curveHandlePoints() const;

    std::shared_ptr<const ArrowLayer> withStart(QPointF start) const;
    std::shared_ptr<const ArrowLayer> withEnd(QPointF end) const;
    std::shared_ptr<const ArrowLayer> withControlPoints(std::optional<QPointF> first, std::optional<QPointF> second) const;
    std::shared_ptr<const ArrowLayer> withStrokeWidth(double width) const;
    // Copies with one style field replaced (the arrow properties panel's edits).
    std::shared_ptr<const ArrowLayer> withColor(const CodableColor& color) const;
    std::shared_ptr<const ArrowLayer> withLineStyle(ArrowLineStyle style) const;
    std::shared_ptr<const ArrowLayer> withHeadStyle(ArrowHeadStyle style) const;

    // 73 samples of the curve at t = i / 72 with their running arc length.
    std::vector<CurveSample> sampleCurve() const;
    static double totalLength(std::span<const CurveSample> samples);
    // The point at arc length `distance`, interpolated between samples.
    static QPointF pointAtDistance(double distance, std::span<const CurveSample> samples);

    double startHeadLength() const;
    double endHeadLength() const;
    // The width hollow heads are stroked with.
    double outlineWidth() const;
    // How much a wider hollow-head outline reaches beyond the heads.
    double outlineExtra() const;
    bool hasDistinctHeadColor() const;
    bool hasDistinctHeadOutlineColor(const CodableColor& headColor) const;
    bool outlineDiffersInWidth() const;
    bool outlineIsDashed() const;

private:
    std::shared_ptr<const ArrowLayer> withFields(Fields fields) const;

    Fields m_fields;
};

} // namespace vesk
