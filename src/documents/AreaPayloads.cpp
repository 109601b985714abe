/*
 * Carries cut-out bands, simplify boxes, spotlights and fills between the live layer and its JSON
 * record, with a plain payload struct in between. Saving runs fromLayer() and then toJson();
 * loading runs fromJson() and then makeLayer(). In fromJson() one JsonObjectReader serves the
 * whole record, and its finish() turns the filled struct into the Result. Absent optional keys
 * stay absent in the payload, and the defaults are filled in only by makeLayer(). The cut-out's
 * makeLayer() can still refuse a record that was read without error, because its turn data and
 * final position are checked there; the other three return a layer directly.
 */
#include "documents/AreaPayloads.h"

#include "documents/PayloadFields.h"
#include "documents/VeskDocumentError.h"
#include "foundation/InputLimits.h"

#include <cmath>

namespace vesk {

using json = nlohmann::json;
using PayloadForms::caseOf;
using PayloadForms::putOptional;

namespace {

// The outline of a simplify box or spotlight must be one of the shapes; unlike the other
// style strings an unknown one fails the read.
std::optional<MosaicShape> readShape(JsonObjectReader& in) {
    // Two cases fail here: a value that is not a string, and a string that names no shape. Both
    // carry the path the reader passes in. An absent key is no error and leaves the optional
    // empty, which makeLayer() turns into a rectangle.
    return in.optionalValue<MosaicShape>("shape", [](const json& v, const QString& path) -> Result<MosaicShape> {
        auto text = JsonForms::string(v, path);
        if (!text)
            return std::unexpected<Error>(text.error());
        if (auto shape = MosaicShapes::fromRaw(*text))
            return *shape;
        return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("unknown shape")));
    });
}

// Writes no key at all for an absent shape. A placeholder text would not do, since readShape()
// refuses strings it does not know.
void putShape(json& out, const std::optional<MosaicShape>& shape) {
    if (shape)
        out["shape"] = JsonForms::fromString(MosaicShapes::toRaw(*shape));
}

// An absent style and an unknown one both come out of caseOf() as an empty optional, so one
// fallback covers both. Simplify boxes and spotlights share it.
ArrowLineStyle borderStyleOf(const std::optional<QString>& raw) {
    return caseOf(kArrowLineStyles, raw).value_or(ArrowLineStyle::solid);
}

// Border colour of a simplify box or spotlight whose record has none.
const CodableColor kWhite{1, 1, 1, 1};

} // namespace

// There are three outcomes: an error, success with an empty optional for a band that was never
// given a generation, and success with a full one. A caller has to test the Result before it looks
// at the optional inside.
Result<std::optional<CutOutGeneration>> CutOutPayload::makeGeneration() const {
    const auto invalid = [] {
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("invalid cutout orientation")));
    };
    // The source rectangle decides which rule applies. Without it the other three keys must be
    // absent too, so a lone quarterTurns of 0 or a mirrored of false already fails: presence
    // counts here, not the value.
    if (!sourceRect) {
        if (sourceOrientation || quarterTurns || mirrored)
            return invalid();
        return std::optional<CutOutGeneration>();
    }
    // With the rectangle present, all three companions are required. This check also has to come
    // before the dereferences below.
    if (!sourceOrientation || !quarterTurns || !mirrored)
        return invalid();
    const QRectF& r = *sourceRect;
    if (!JsonForms::originWithinLimits(r.x()) || !JsonForms::originWithinLimits(r.y()))
        return invalid();
    // Not standardised first: a negative width or height is refused.
    if (!checkedPixelSize(r.width(), r.height()))
        return invalid();
    // Stricter than the band's own orientation, which falls back to horizontal in makeLayer(): an
    // unknown source orientation is refused.
    const auto orientation = CutOutOrientations::fromRaw(*sourceOrientation);
    if (!orientation)
        return invalid();
    // The range is tested on the 64-bit number, before the narrowing to int below. Cast first,
    // 4294967297 would become 1 and pass as a single quarter turn.
    if (*quarterTurns < 0 || *quarterTurns > 3)
        return invalid();
    return std::optional<CutOutGeneration>(CutOutGeneration{r, *orientation, int(*quarterTurns), *mirrored});
}

json CutOutPayload::toJson() const {
    json out{
        {"rect", JsonForms::fromRect(rect)},
        {"orientation", JsonForms::fromString(orientation)},
        {"edgeStyle", JsonForms::fromString(edgeStyle)},
        {"density", density},
        {"depth", depth},
    };
    // The four generation keys are tested one by one. They still go out together for a payload
    // from fromLayer(), which sets either all four or none.
    if (sourceRect)
        out["sourceRect"] = JsonForms::fromRect(*sourceRect);
    putOptional(out, "sourceOrientation", sourceOrientation);
    if (quarterTurns)
        out["quarterTurns"] = *quarterTurns;
    putOptional(out, "mirrored", mirrored);
    return out;
}

// Checks the form of the fields only. Whether the four generation keys fit together, and what an
// unknown orientation or edge style means, is settled in makeLayer().
Result<CutOutPayload> CutOutPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    CutOutPayload p;
    p.rect = in.rect("rect");
    p.orientation = in.string("orientation");
    p.edgeStyle = in.string("edgeStyle");
    p.density = in.number("density");
    p.depth = in.number("depth");
    p.sourceRect = in.optionalRect("sourceRect");
    p.sourceOrientation = in.optionalString("sourceOrientation");
    p.quarterTurns = in.optionalInteger("quarterTurns");
    p.mirrored = in.optionalBoolean("mirrored");
    return in.finish(std::move(p));
}

CutOutPayload CutOutPayload::fromLayer(const CutOutLayer& layer) {
    const CutOutLayer::Fields& f = layer.fields();
    CutOutPayload p;
    p.rect = f.rect;
    p.orientation = CutOutOrientations::toRaw(f.orientation);
    p.edgeStyle = CutOutEdgeStyles::toRaw(f.edgeStyle);
    p.density = f.density;
    p.depth = f.depth;
    // Filling all four from one optional keeps the all-or-none rule that makeGeneration() enforces
    // when the record is loaded again.
    if (f.generation) {
        p.sourceRect = f.generation->sourceRect;
        p.sourceOrientation = CutOutOrientations::toRaw(f.generation->sourceOrientation);
        p.quarterTurns = f.generation->quarterTurns;
        p.mirrored = f.generation->mirrored;
    }
    return p;
}

// Validates the generation first and returns its error unchanged, so no layer is built from a
// record with broken turn data.
Result<LayerPtr> CutOutPayload::makeLayer() const {
    auto generation = makeGeneration();
    if (!generation)
        return std::unexpected<Error>(generation.error());
    CutOutLayer::Fields f;
    // Normalising moves the origin by the negative extent: x 10 with width -4 becomes x 6 with
    // width 4. That is why the limit is checked on the result and not on the stored rectangle: x
    // -999,999,999 with width -10 is itself within bounds but ends at -1,000,000,009 and is
    // refused.
    f.rect = rect.normalized();
    // A reversed band is turned the right way round, which moves its origin. One that
    // lands beyond the numbers a project may hold could be opened but never saved again.
    if (std::fabs(f.rect.x()) > InputLimits::kMaxJSONNumber || std::fabs(f.rect.y()) > InputLimits::kMaxJSONNumber)
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("invalid cutout rect")));
    // The comparison is exact, so "Vertical" with a capital gives a horizontal band.
    f.orientation = orientation == QLatin1StringView("vertical") ? CutOutOrientation::vertical
                                                                  : CutOutOrientation::horizontal;
    // A straight cut is applied to the image at once and never kept as a layer, so a
    // stored "straight" reads, like any unknown style, as torn.
    const auto style = CutOutEdgeStyles::fromRaw(edgeStyle);
    f.edgeStyle = style && *style != CutOutEdgeStyle::straight ? *style : CutOutEdgeStyle::torn;
    f.density = density;
    f.depth = depth;
    // Only the Result is unwrapped here. The optional inside may be empty, and then the layer has
    // no generation.
    f.generation = *generation;
    // The layer builds the mask outline from these fields (and the generation's pose).
    return LayerPtr(CutOutLayer::make(std::move(f)));
}

// The whole base is written, opacity included, although makeLayer() takes only the shadow back
// from it.
json SimplifyPayload::toJson() const {
    json out{{"rect", JsonForms::fromRect(rect)}, {"color", PayloadForms::fromColor(color)}, {"base", base.toJson()}};
    putShape(out, shape);
    putOptional(out, "borderColor", borderColor);
    putOptional(out, "borderWidth", borderWidth);
    putOptional(out, "cornerRadius", cornerRadius);
    putOptional(out, "borderStyle", borderStyle);
    return out;
}

Result<SimplifyPayload> SimplifyPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    SimplifyPayload p;
    p.rect = in.rect("rect");
    p.color = PayloadFields::color(in, "color");
    p.base = PayloadFields::base(in);
    p.shape = readShape(in);
    p.borderColor = PayloadFields::optionalColor(in, "borderColor");
    p.borderWidth = in.optionalNumber("borderWidth");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.borderStyle = in.optionalString("borderStyle");
    return in.finish(std::move(p));
}

// The values are matched to the struct's members by position. borderWidth and cornerRadius are
// neighbours that both hold numbers, so swapping them here or in the struct would still compile
// and store each under the other's key.
SimplifyPayload SimplifyPayload::fromLayer(const SimplifyLayer& layer) {
    const SimplifyLayer::Fields& f = layer.fields();
    return {f.rect, f.fillColor, LayerBaseAttrs::of(layer), f.shape, f.borderColor, f.borderWidth,
            f.cornerRadius, ArrowLineStyles::toRaw(f.borderStyle)};
}

LayerPtr SimplifyPayload::makeLayer() const {
    SimplifyLayer::Fields f;
    f.rect = rect;
    // The stored alpha is dropped: a colour saved with alpha 0.4 still gives a solid box.
    f.fillColor = color.withAlpha(1);
    f.shape = shape.value_or(MosaicShape::rect);
    f.borderColor = borderColor.value_or(kWhite);
    // A width of -2 becomes 0, and so does an absent one.
    f.borderWidth = std::max(0.0, borderWidth.value_or(0));
    f.cornerRadius = cornerRadius;
    f.borderStyle = borderStyleOf(borderStyle);
    // Only base.shadow is handed on. An opacity of 0.5 in the record's base has no effect on the
    // box.
    return SimplifyLayer::make(std::move(f), storedShadow(base.shadow));
}

json SpotlightPayload::toJson() const {
    json out{{"rect", JsonForms::fromRect(rect)}, {"dimAlpha", dimAlpha}};
    putShape(out, shape);
    putOptional(out, "borderColor", borderColor);
    putOptional(out, "borderWidth", borderWidth);
    putOptional(out, "cornerRadius", cornerRadius);
    putOptional(out, "borderStyle", borderStyle);
    putOptional(out, "dimColor", dimColor);
    return out;
}

Result<SpotlightPayload> SpotlightPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    SpotlightPayload p;
    p.rect = in.rect("rect");
    p.dimAlpha = in.number("dimAlpha");
    p.shape = readShape(in);
    p.borderColor = PayloadFields::optionalColor(in, "borderColor");
    p.borderWidth = in.optionalNumber("borderWidth");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.borderStyle = in.optionalString("borderStyle");
    p.dimColor = PayloadFields::optionalColor(in, "dimColor");
    return in.finish(std::move(p));
}

// Filled by position like the simplify record, so the order must follow the struct's members.
SpotlightPayload SpotlightPayload::fromLayer(const SpotlightLayer& layer) {
    const SpotlightLayer::Fields& f = layer.fields();
    return {f.rect, f.dimAlpha, f.shape, f.borderColor, f.borderWidth,
            f.cornerRadius, ArrowLineStyles::toRaw(f.borderStyle), f.dimColor};
}

// There is no base in this record, so the layer is made from its fields alone. cornerRadius and
// dimColor are passed on as optionals: when absent they reach the layer as absent and get no
// default here.
LayerPtr SpotlightPayload::makeLayer() const {
    SpotlightLayer::Fields f;
    f.rect = rect;
    f.dimAlpha = dimAlpha;
    f.shape = shape.value_or(MosaicShape::rect);
    f.borderColor = borderColor.value_or(kWhite);
    f.borderWidth = std::max(0.0, borderWidth.value_or(0));
    f.cornerRadius = cornerRadius;
    f.borderStyle = borderStyleOf(borderStyle);
    f.dimColor = dimColor;
    return SpotlightLayer::make(std::move(f));
}

json FillPayload::toJson() const {
    json out{{"color", PayloadForms::fromColor(color)}};
    putOptional(out, "alpha", alpha);
    putOptional(out, "gradient", gradient);
    return out;
}

Result<FillPayload> FillPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    FillPayload p;
    p.color = PayloadFields::color(in, "color");
    p.alpha = in.optionalNumber("alpha");
    p.gradient = PayloadFields::optionalGradient(in);
    return in.finish(std::move(p));
}

// Positional again: colour, alpha, gradient. The alpha is always set on this path, so
// kDefaultAlpha only matters for records that lack the key.
FillPayload FillPayload::fromLayer(const FillLayer& layer) {
    const FillLayer::Fields& f = layer.fields();
    return {f.color, f.alpha, GradientFillPayload::ofOptional(f.gradient)};
}

LayerPtr FillPayload::makeLayer() const {
    FillLayer::Fields f;
    f.color = color;
    // The default is applied before the clamp: an absent alpha gives 0.25, a stored 0 is raised to
    // 0.05 and a stored 3 is lowered to 1. The payload itself keeps the number as it was read.
    f.alpha = FillLayer::clampedAlpha(alpha.value_or(kDefaultAlpha));
    f.gradient = GradientFillPayload::gradientOf(gradient);
    return FillLayer::make(std::move(f));
}

} // namespace vesk
