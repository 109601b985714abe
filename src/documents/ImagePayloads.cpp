/*
 * Moves pasted pictures and region-fill masks between layers and JSON records that hold the bitmap
 * as PNG bytes. On saving, fromLayer takes the PNG from the layer's memo, encoding the bitmap on
 * demand, and toJson writes the record. On loading, fromJson fills the record and makeLayer
 * decodes the bytes, passing them to the new layer's memo when they still describe its bitmap.
 */
#include "documents/ImagePayloads.h"

#include "documents/PayloadFields.h"
#include "documents/PngData.h"
#include "documents/VeskDocumentError.h"

namespace vesk {

using json = nlohmann::json;
using PayloadForms::putOptional;

json PastePayload::toJson() const {
    return json{{"imagePNG", JsonForms::fromBytes(imagePNG)}, {"rect", JsonForms::fromRect(rect)}};
}

Result<PastePayload> PastePayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    PastePayload p;
    p.imagePNG = in.bytes("imagePNG");
    p.rect = in.rect("rect");
    return in.finish(std::move(p));
}

Result<PastePayload> PastePayload::fromLayer(const PasteImageLayer& layer) {
    const QImage& image = layer.fields().image;
    // The lambda is the fallback for a memo without bytes. It holds image by reference, so it must
    // run before this call returns.
    auto png = layer.encodedImage().bytes([&] { return PngData::encode(image); });
    if (!png)
        return std::unexpected<Error>(png.error());
    return PastePayload{std::move(*png), layer.fields().rect};
}

Result<LayerPtr> PastePayload::makeLayer() const {
    const auto image = PngData::decode(imagePNG);
    if (!image)
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("invalid pasted image")));
    // The picture is drawn at one point per pixel, as a pasted bitmap is. PNG bytes read
    // here already encode it, so the next save writes them as they are.
    static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    QImage bitmap = PasteImageLayer::rasterize(*image);
    // Compared before bitmap is moved into the layer below. A 200×100 PNG that rasterize leaves at
    // 200×100 keeps its bytes; another size, or bytes that are not PNG, start an empty memo and
    // cost an encoding on the next save. The length 8 leaves out the literal's closing zero byte.
    const bool sameBitmap = bitmap.size() == image->size() && imagePNG.startsWith(QByteArrayView(kPngSignature, 8));
    auto encoded = sameBitmap ? std::make_shared<EncodedImageMemo>(imagePNG) : std::make_shared<EncodedImageMemo>();
    return LayerPtr(std::make_shared<const PasteImageLayer>(PasteImageLayer::Fields{std::move(bitmap), rect}, std::move(encoded)));
}

json RegionFillPayload::toJson() const {
    json out{
        {"maskPNG", JsonForms::fromBytes(maskPNG)},
        {"maskRect", JsonForms::fromRect(maskRect)},
        {"color", PayloadForms::fromColor(color)},
        {"alpha", alpha},
        {"seedPoint", JsonForms::fromPoint(seedPoint)},
        {"tolerance", tolerance},
        {"base", base.toJson()},
    };
    putOptional(out, "transparent", transparent);
    putOptional(out, "globalMode", globalMode);
    return out;
}

// The reads return plain values, so a missing or malformed field surfaces only in finish.
Result<RegionFillPayload> RegionFillPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    RegionFillPayload p;
    p.maskPNG = in.bytes("maskPNG");
    p.maskRect = in.rect("maskRect");
    p.color = PayloadFields::color(in, "color");
    p.alpha = in.number("alpha");
    p.seedPoint = in.point("seedPoint");
    p.tolerance = in.number("tolerance");
    p.transparent = in.optionalBoolean("transparent");
    p.globalMode = in.optionalBoolean("globalMode");
    p.base = PayloadFields::base(in);
    return in.finish(std::move(p));
}

Result<RegionFillPayload> RegionFillPayload::fromLayer(const RegionFillLayer& layer) {
    const RegionFillLayer::Fields& f = layer.fields();
    auto png = layer.encodedMask().bytes([&] { return PngData::encode(f.mask); });
    if (!png)
        return std::unexpected<Error>(png.error());
    // Filled by position, so the order must follow the struct's fields. Swapping alpha with
    // tolerance, or transparent with globalMode, would still compile.
    return RegionFillPayload{std::move(*png), f.maskRect, f.color, f.alpha, f.seedPoint, f.tolerance,
                             f.transparent, f.globalMode, LayerBaseAttrs::of(layer)};
}

Result<LayerPtr> RegionFillPayload::makeLayer() const {
    auto mask = PngData::decode(maskPNG);
    if (!mask)
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("invalid mask image")));
    // The layer reads its mask as 8-bit grey; a mask stored in another format is
    // converted once here rather than on every draw. A PNG read as it is already encodes
    // the mask, so the next save (and the dirty test) writes these bytes again.
    static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    // Taken before the conversion below, after which the format test would always pass and bytes
    // of another format would be kept.
    const bool sameMask = mask->format() == QImage::Format_Grayscale8 && maskPNG.startsWith(QByteArrayView(kPngSignature, 8));
    if (mask->format() != QImage::Format_Grayscale8)
        *mask = mask->convertToFormat(QImage::Format_Grayscale8);
    // The conversion can itself give a null image, for instance when memory runs out.
    if (mask->isNull())
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("invalid mask image")));
    RegionFillLayer::Fields f;
    f.color = color;
    f.alpha = alpha;
    f.maskRect = maskRect;
    f.mask = std::move(*mask);
    f.seedPoint = seedPoint;
    f.tolerance = tolerance;
    // A record read without "transparent" gives false here, and fromLayer then saves the key as
    // false.
    f.transparent = transparent.value_or(false);
    f.globalMode = globalMode.value_or(false);
    auto encoded = sameMask ? std::make_shared<EncodedImageMemo>(maskPNG) : std::make_shared<EncodedImageMemo>();
    return LayerPtr(std::make_shared<const RegionFillLayer>(std::move(f), base.toBase(), std::move(encoded)));
}

} // namespace vesk
