/*
 * Converts layers to a kind tag with compact JSON text and back, driven by two constant tables of
 * function pointers. encode finds a row by the layer's kind, builds the payload tree, writes it as
 * text and then holds the tree to the limits that decode applies. decode finds a row by tag,
 * parses and checks the text, and lets the row's function build the record and then the layer.
 */
#include "documents/LayerCodec.h"

#include "documents/AreaPayloads.h"
#include "documents/BadgePayloads.h"
#include "documents/EffectPayloads.h"
#include "documents/ImagePayloads.h"
#include "documents/ShapePayloads.h"
#include "documents/StrokePayloads.h"
#include "documents/TextPayloads.h"
#include "documents/VeskDocumentError.h"
#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"
#include "foundation/Localization.h"

#include <nlohmann/json.hpp>

#include <array>

namespace vesk::LayerCodec {
namespace {

using json = nlohmann::json;

// Most conversions cannot fail; the few that can return a Result. These lift both shapes
// to one.
template <typename T>
Result<T> lifted(T value) { return value; }
// Preferred for a Result argument as the more specialised template; the overload above would put a
// Result inside a Result.
template <typename T>
Result<T> lifted(Result<T> value) { return value; }

// The cast is unchecked. It holds because encode picks the row by the layer's own kind, so a table
// row that paired a kind with the wrong Layer would compile and give undefined behaviour.
template <typename Payload, typename Layer>
Result<json> payloadOf(const DrawingLayer& layer) {
    auto payload = lifted(Payload::fromLayer(static_cast<const Layer&>(layer)));
    if (!payload)
        return std::unexpected<Error>(payload.error());
    return payload->toJson();
}

// Gives the two refusals, cut-out pose and input limits, one readable message. The original error
// stays as the cause, so the logged chain still shows what was refused.
Error outsideReadLimits(const Error& cause) {
    return Error(QString::fromLatin1(CoderError::kDomain), CoderError::kInvalidValue,
                 localized("This annotation can't be saved because one of its values is outside the limits of a "
                           "project file."))
        .causedBy(cause);
}

// A cut-out whose pose the reader would refuse must not be written either.
Result<json> cutOutPayloadOf(const DrawingLayer& layer) {
    const CutOutPayload payload = CutOutPayload::fromLayer(static_cast<const CutOutLayer&>(layer));
    // The generation is built only to see whether it succeeds; the record itself is what gets
    // written.
    if (auto generation = payload.makeGeneration(); !generation)
        return std::unexpected<Error>(outsideReadLimits(generation.error()));
    return payload.toJson();
}

// One writable kind. tag goes into the file, so changing it would leave existing records
// unreadable, while className never reaches the stored form. payload takes the base class so that
// all rows share one function type.
struct EncodeRow {
    LayerKind kind;
    const char* tag;
    const char* className;
    Result<json> (*payload)(const DrawingLayer&);
};

// In the order the kinds are tried.
const std::array<EncodeRow, 20> kEncodeRows{{
    {LayerKind::arrow, ArrowPayload::kKindTag, "ArrowLayer", payloadOf<ArrowPayload, ArrowLayer>},
    {LayerKind::pen, PenPayload::kKindTag, "PenLayer", payloadOf<PenPayload, PenLayer>},
    {LayerKind::eraserStroke, EraserStrokePayload::kKindTag, "EraserStrokeLayer",
     payloadOf<EraserStrokePayload, EraserStrokeLayer>},
    {LayerKind::line, LinePayload::kKindTag, "LineLayer", payloadOf<LinePayload, LineLayer>},
    {LayerKind::rect, RectPayload::kKindTag, "RectLayer", payloadOf<RectPayload, RectLayer>},
    {LayerKind::ellipse, EllipsePayload::kKindTag, "EllipseLayer", payloadOf<EllipsePayload, EllipseLayer>},
    {LayerKind::polygon, PolygonPayload::kKindTag, "PolygonLayer", payloadOf<PolygonPayload, PolygonLayer>},
    {LayerKind::text, TextPayload::kKindTag, "TextLayer", payloadOf<TextPayload, TextLayer>},
    {LayerKind::callout, CalloutPayload::kKindTag, "CalloutLayer", payloadOf<CalloutPayload, CalloutLayer>},
    {LayerKind::stamp, StampPayload::kKindTag, "StampLayer", payloadOf<StampPayload, StampLayer>},
    {LayerKind::step, StepPayload::kKindTag, "StepLayer", payloadOf<StepPayload, StepLayer>},
    {LayerKind::highlighter, HighlighterPayload::kKindTag, "HighlighterLayer",
     payloadOf<HighlighterPayload, HighlighterLayer>},
    {LayerKind::mosaic, MosaicPayload::kKindTag, "MosaicLayer", payloadOf<MosaicPayload, MosaicLayer>},
    {LayerKind::cutOut, CutOutPayload::kKindTag, "CutOutLayer", cutOutPayloadOf},
    {LayerKind::magnify, MagnifyPayload::kKindTag, "MagnifyLayer", payloadOf<MagnifyPayload, MagnifyLayer>},
    {LayerKind::fill, FillPayload::kKindTag, "FillLayer", payloadOf<FillPayload, FillLayer>},
    {LayerKind::regionFill, RegionFillPayload::kKindTag, "RegionFillLayer",
     payloadOf<RegionFillPayload, RegionFillLayer>},
    {LayerKind::pasteImage, PastePayload::kKindTag, "PasteImageLayer", payloadOf<PastePayload, PasteImageLayer>},
    {LayerKind::simplify, SimplifyPayload::kKindTag, "SimplifyLayer", payloadOf<SimplifyPayload, SimplifyLayer>},
    {LayerKind::spotlight, SpotlightPayload::kKindTag, "SpotlightLayer",
     payloadOf<SpotlightPayload, SpotlightLayer>},
}};

// Null means the kind has no row. Each caller gives that its own answer: an error in encode, an
// absent tag in kindTag, an empty name in className.
const EncodeRow* rowFor(LayerKind kind) {
    for (const EncodeRow& row : kEncodeRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// Two stages fail for different reasons: fromJson when the tree does not form the record,
// makeLayer when a well-formed record holds unusable content, such as mask bytes that are no
// image.
template <typename Payload>
Result<LayerPtr> decodeAs(const json& tree) {
    auto payload = Payload::fromJson(tree);
    if (!payload)
        return std::unexpected<Error>(payload.error());
    return lifted(payload->makeLayer());
}

struct DecodeRow {
    const char* tag;
    Result<LayerPtr> (*decode)(const json&);
};

// Twenty rows mirror the encode table; the last, "blur", has no encode row. A new kind needs a row
// in both tables: with only an encode row it would save, then fail to open with unknownLayerType.
const std::array<DecodeRow, 21> kDecodeRows{{
    {ArrowPayload::kKindTag, decodeAs<ArrowPayload>},
    {PenPayload::kKindTag, decodeAs<PenPayload>},
    {EraserStrokePayload::kKindTag, decodeAs<EraserStrokePayload>},
    {LinePayload::kKindTag, decodeAs<LinePayload>},
    {RectPayload::kKindTag, decodeAs<RectPayload>},
    {EllipsePayload::kKindTag, decodeAs<EllipsePayload>},
    {PolygonPayload::kKindTag, decodeAs<PolygonPayload>},
    {TextPayload::kKindTag, decodeAs<TextPayload>},
    {CalloutPayload::kKindTag, decodeAs<CalloutPayload>},
    {StampPayload::kKindTag, decodeAs<StampPayload>},
    {StepPayload::kKindTag, decodeAs<StepPayload>},
    {HighlighterPayload::kKindTag, decodeAs<HighlighterPayload>},
    {MosaicPayload::kKindTag, decodeAs<MosaicPayload>},
    {CutOutPayload::kKindTag, decodeAs<CutOutPayload>},
    {MagnifyPayload::kKindTag, decodeAs<MagnifyPayload>},
    {FillPayload::kKindTag, decodeAs<FillPayload>},
    {RegionFillPayload::kKindTag, decodeAs<RegionFillPayload>},
    {PastePayload::kKindTag, decodeAs<PastePayload>},
    {SimplifyPayload::kKindTag, decodeAs<SimplifyPayload>},
    {SpotlightPayload::kKindTag, decodeAs<SpotlightPayload>},
    {BlurPayload::kKindTag, decodeAs<BlurPayload>},
}};

} // namespace

Result<AnyCodableLayer> encodePayload(const json& payload, const QString& kind) {
    auto text = writeJSON(payload, JsonStyle::compact);
    if (!text)
        return std::unexpected<Error>(text.error());
    return AnyCodableLayer{kind, std::move(*text)};
}

Result<AnyCodableLayer> encode(const LayerPtr& layer) {
    // A null layer is treated like one without a kind, so both end in the same unlogged error.
    const std::optional<LayerKind> kind = layer ? layer->kind() : std::nullopt;
    const EncodeRow* row = kind ? rowFor(*kind) : nullptr;
    if (!row)
        return std::unexpected<Error>(CoderError::invalidValue());

    // The lambda gathers its failure exits into one value, so the single log call below covers
    // them all.
    auto encoded = [&]() -> Result<AnyCodableLayer> {
        auto payload = row->payload(*layer);
        if (!payload)
            return std::unexpected<Error>(payload.error());
        // Writing the text comes before the limit check, so a NaN fails with the writer's own
        // error and not with the message about project file limits.
        auto pair = encodePayload(*payload, QString::fromLatin1(row->tag));
        if (!pair)
            return pair;
        // Reading holds every payload to the input limits, and one layer that fails them
        // fails the whole project. The written text parses back to this same tree, so
        // checking the tree here refuses now what could never be opened later.
        if (auto check = validateJSONTree(*payload); !check)
            return std::unexpected<Error>(outsideReadLimits(check.error()));
        return pair;
    }();
    if (!encoded)
        AppLogger::log(QStringLiteral("[LayerCodec] encode failed for %1: %2")
                           .arg(QString::fromLatin1(row->className), describeErrorChain(encoded.error())),
                       LogLevel::error);
    return encoded;
}

Result<LayerPtr> decode(const QString& kind, const QByteArray& data) {
    const DecodeRow* row = nullptr;
    // The comparison is exact: "mosaic" matches, "Mosaic" does not. The scan runs on after a
    // match, so with a duplicate tag the later row would win.
    for (const DecodeRow& r : kDecodeRows)
        if (kind == QLatin1StringView(r.tag))
            row = &r;
    if (!row)
        return std::unexpected<Error>(VeskDocumentError::unknownLayerType(kind));

    auto tree = parseJSON(data);
    if (!tree)
        return std::unexpected<Error>(tree.error());
    // Checked before any record is built, with the same function encode uses, so both sides agree
    // on the limits.
    if (auto check = validateJSONTree(*tree); !check)
        return std::unexpected<Error>(check.error());
    return row->decode(*tree);
}

// Works from the tag alone, so a stored record can be asked about before it is decoded. Another
// kind that stores PNG bytes has to be added here by hand.
bool holdsPicture(const QString& kind) {
    return kind == QLatin1StringView(PastePayload::kKindTag) || kind == QLatin1StringView(RegionFillPayload::kKindTag);
}

// Looks in the encode table, so the answer is the tag encode would write.
std::optional<QString> kindTag(const DrawingLayer& layer) {
    const auto kind = layer.kind();
    const EncodeRow* row = kind ? rowFor(*kind) : nullptr;
    if (!row)
        return std::nullopt;
    return QString::fromLatin1(row->tag);
}

QString className(LayerKind kind) {
    const EncodeRow* row = rowFor(kind);
    return row ? QString::fromLatin1(row->className) : QString();
}

} // namespace vesk::LayerCodec
