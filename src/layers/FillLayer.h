#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/GradientFill.h"

#include <array>
#include <optional>

namespace vesk {

// What a click of the fill tool covers: the whole image, the connected area of similar
// colour around the click, or every pixel of similar colour.
enum class FillMode { fullImage, region, global };

inline constexpr RawValueTable<FillMode, 3> kFillModes{{{
    {FillMode::fullImage, "fullImage"}, {FillMode::region, "region"}, {FillMode::global, "global"},
}}};

namespace FillModes {
inline QString toRaw(FillMode mode) { return kFillModes.toRaw(mode); }
inline std::optional<FillMode> fromRaw(QStringView raw) { return kFillModes.fromRaw(raw); }
inline std::array<FillMode, 3> allCases() { return kFillModes.allCases(); }
} // namespace FillModes

// Covers the whole image with a colour or a gradient. It has no bounds of its own and is
// never moved. Shadow and opacity play no part (always soft and 1).
class FillLayer final : public DrawingLayer {
public:
    static constexpr double kMinAlpha = 0.05;
    static constexpr double kMaxAlpha = 1.0;

    struct Fields {
        CodableColor color;
        double alpha = 1; // kept within 0.05…1 (not a number counts as 1)
        std::optional<GradientFill> gradient; // replaces the colour when present
    };

    explicit FillLayer(Fields fields);
    static std::shared_ptr<const FillLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::fill; }
    // Fills the base image's rectangle.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    // A copy: the offset plays no part.
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    static double clampedAlpha(double alpha);

private:
    Fields m_fields;
};

} // namespace vesk
