#pragma once

#include "layers/ArrowLayer.h"
#include "layers/CodableColor.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"
#include "layers/ShadowStyle.h"
#include "layers/StrokeStyle.h"
#include "layers/TextStyle.h"

#include <QString>

#include <cmath>
#include <cstddef>

namespace vesk {

// The comparison of style values: closer than the tolerance, never equal for NaN.
inline bool withinTolerance(double a, double b, double tolerance) { return std::abs(a - b) < tolerance; }

// A value copy of the style of one tool: what the inspector compares with its preset
// tiles and what the editor keeps as a tool's recent styles. A default-made snapshot
// holds the neutral value of every field, the value a tool's normalised style gives the
// fields that tool does not use.
struct ToolStyleSnapshot {
    CodableColor color = CodableColor::black();
    double strokeWidth = 0;
    double fontSize = 18;
    ArrowHeadStyle arrowHeadStyle = ArrowHeadStyle::end;
    ArrowLineStyle arrowLineStyle = ArrowLineStyle::solid; // the shape's line style for rect, ellipse, polygon
    double arrowHeadSize = 12;
    double mosaicBlockSize = 14;
    double blurRadius = 10;
    MosaicStyle mosaicStyle = MosaicStyle::pixelate;
    MosaicShape mosaicShape = MosaicShape::rect;
    CodableColor mosaicSolidColor = CodableColor::black();
    QString stampSymbol;
    double stampSize = 40;
    ShadowStyle shadow = ShadowStyle::soft;
    double opacity = 1;
    bool penSmoothCurves = true;
    double arrowStartSize = 1;
    double arrowEndSize = 1;
    bool arrowHeadOutline = false;
    CodableColor textOutlineColor{1, 1, 1, 1};
    TextFontWeight textFontWeight = TextFontWeight::bold;
    QString textFontFamily;
    bool textUnderline = false;
    bool textStrike = false;
    QString textAlign = QStringLiteral("left"); // raw value of a TextAlign

    // Equal up to slider noise: colours by colorsNearlyEqual; widths, sizes and radii
    // within 0.5; opacity within 0.05; head size multipliers within 0.1; everything else
    // exactly. Not transitive, as no tolerant comparison is.
    bool nearlyEquals(const ToolStyleSnapshot& other) const;
    bool operator==(const ToolStyleSnapshot& other) const { return nearlyEquals(other); }
};

// Red, green and blue each within 0.02 and alpha within 0.05. A component that is not a
// finite number never matches, so such a colour is not even equal to itself.
bool colorsNearlyEqual(const CodableColor& a, const CodableColor& b);

// Red, green and blue scaled to 0…255, truncated and packed as 0xRRGGBB. Components
// outside 0…1 are held at the nearest end and a component that is not a number counts
// as 0, so every colour packs into 24 bits.
int packedRGB(const CodableColor& color);

// A hash that agrees with nearlyEquals: snapshots that compare equal hash alike. Only
// fields compared exactly can feed it, since any tolerant field (a width of 9.9 against
// one of 10.2) would split equal snapshots into different buckets.
std::size_t hashValue(const ToolStyleSnapshot& snapshot);

struct ToolStyleSnapshotHash {
    std::size_t operator()(const ToolStyleSnapshot& snapshot) const { return hashValue(snapshot); }
};

} // namespace vesk
