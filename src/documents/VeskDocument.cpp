/*
 * Reads and writes whole image projects. Saving goes from toJson() through encoded() to write();
 * opening goes from load() through loadFromBytes() to fromJson(), and the base image is decoded
 * separately afterwards. Layer payloads are carried as raw bytes, except that versionFor() looks
 * into cut-outs to pick the format number. leadingBaseImagePNG() is a shortcut that depends on the
 * exact text the writer produces, so changes to the keys in toJson() affect it too.
 */
#include "documents/VeskDocument.h"

#include "documents/PngData.h"
#include "documents/ProjectFile.h"
#include "documents/ProjectVersion.h"
#include "documents/VeskDocumentError.h"
#include "foundation/AppLogger.h"
#include "foundation/Base64.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vesk {

using json = nlohmann::json;

namespace {

// Gives the version reader this document's own error makers, so that loadFromBytes() can tell a
// version error from an ordinary decoding error.
const ProjectVersionErrors kVersionErrors{VeskDocumentError::decodeFailed, VeskDocumentError::unsupportedVersion};

// The highest version this read accepts: the latest, or a lower cap from the user info.
// A cap above the latest, or one that is not an integer, is ignored.
qint64 highestAcceptedVersion(const QVariantMap& userInfo) {
    // A missing key gives an invalid variant, which matches no case below and leaves the latest
    // version in force. The type is checked first because toLongLong() would also convert strings
    // and doubles, which are meant to be ignored.
    const QVariant cap = userInfo.value(QString::fromLatin1(VeskDocument::kVersionCap));
    switch (cap.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        if (cap.toLongLong() <= VeskDocument::kLatestVersion)
            return cap.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Compared as unsigned, since a value above the signed range would turn negative in
        // toLongLong() and pass for a low cap: 18446744073709551615 would become -1.
        if (cap.toULongLong() <= quint64(VeskDocument::kLatestVersion))
            return cap.toLongLong();
        break;
    default:
        break;
    }
    return VeskDocument::kLatestVersion;
}

Result<AnyCodableLayer> readLayerEntry(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    AnyCodableLayer entry;
    entry.type = in.string("type");
    entry.data = in.bytes("data");
    return in.finish(std::move(entry));
}

// Stops at the first entry that fails, so one bad entry fails the whole list. The element's index
// goes into the path so the error can say which one it was.
Result<std::vector<AnyCodableLayer>> readLayerEntries(const json& value, const QString& path) {
    if (!value.is_array())
        return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("expected an array")));
    std::vector<AnyCodableLayer> entries;
    entries.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto entry = readLayerEntry(value[i], JsonForms::elementPath(path, i));
        if (!entry)
            return std::unexpected<Error>(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace

const std::array<std::string_view, 4>& VeskDocument::cutOutGenerationKeys() {
    static const std::array<std::string_view, 4> keys{"sourceRect", "sourceOrientation", "quarterTurns", "mirrored"};
    return keys;
}

// The rectangle is compared number by number because QRectF's own == is approximate and would
// treat slightly different canvases as equal.
bool VeskDocument::operator==(const VeskDocument& o) const {
    return schemaVersion == o.schemaVersion && version == o.version && baseImagePNG == o.baseImagePNG &&
           canvasRect.x() == o.canvasRect.x() && canvasRect.y() == o.canvasRect.y() &&
           canvasRect.width() == o.canvasRect.width() && canvasRect.height() == o.canvasRect.height() &&
           saveTargetPath == o.saveTargetPath && layers == o.layers && outputScale == o.outputScale;
}

// Only the presence of a top-level key counts, not its value: a cut-out holding "quarterTurns": 0
// already gives 2, while the same key in another kind of layer is ignored. A payload that does not
// parse is skipped, not reported.
qint64 VeskDocument::versionFor(const std::vector<AnyCodableLayer>& layers) {
    for (const AnyCodableLayer& entry : layers) {
        if (entry.type != QLatin1StringView("cutout"))
            continue;
        const auto tree = parseJSON(entry.data);
        if (!tree || !tree->is_object())
            continue;
        for (std::string_view key : cutOutGenerationKeys())
            if (tree->contains(key))
                return 2;
    }
    return 1;
}

json VeskDocument::toJson() const {
    // The object keeps its keys sorted whatever the order here, which puts "baseImagePNG" first. A
    // new key sorting before it would make leadingBaseImagePNG() find nothing. Both version keys
    // take schemaVersion; the version member is not written.
    json out{
        {"schemaVersion", schemaVersion},
        {"version", schemaVersion},
        {"baseImagePNG", JsonForms::fromBytes(baseImagePNG)},
        {"canvasRect", JsonForms::fromRect(canvasRect)},
    };
    if (saveTargetPath)
        out["saveTargetPath"] = JsonForms::fromString(*saveTargetPath);
    json entries = json::array();
    for (const AnyCodableLayer& entry : layers)
        entries.push_back(json{{"type", JsonForms::fromString(entry.type)}, {"data", JsonForms::fromBytes(entry.data)}});
    out["layers"] = std::move(entries);
    if (outputScale)
        out["outputScale"] = outputScale->toJson();
    return out;
}

Result<VeskDocument> VeskDocument::fromJson(const json& value, const QVariantMap& userInfo) {
    JsonObjectReader in(value);
    // Checked before the other keys, so a file from a newer format is refused for its version and
    // not for some key that has changed.
    auto version = readProjectVersion(in, highestAcceptedVersion(userInfo), kVersionErrors);
    if (!version)
        return std::unexpected<Error>(version.error());
    VeskDocument doc;
    doc.schemaVersion = *version;
    doc.version = *version;
    doc.baseImagePNG = in.bytes("baseImagePNG");
    doc.canvasRect = in.rect("canvasRect");
    doc.saveTargetPath = in.optionalString("saveTargetPath");
    // A project without the key opens with no layers; a present but malformed list is still an
    // error.
    doc.layers = in.optionalValue<std::vector<AnyCodableLayer>>("layers", readLayerEntries).value_or(
        std::vector<AnyCodableLayer>());
    // The output scale is a convenience: a damaged one must not cost the user the project.
    if (const json* scale = in.find("outputScale")) {
        // Parsed outside the reader's typed getters, so a failure here leaves the scale absent
        // without reaching finish().
        doc.outputScale = ImageOutputScale::fromJson(*scale);
        if (!doc.outputScale)
            AppLogger::log(QStringLiteral("[VeskDocument] Ignored a malformed output scale field"), LogLevel::warning);
    }
    return in.finish(std::move(doc));
}

Result<QByteArray> VeskDocument::encoded() const {
    return ProjectFile::encode(toJson(), JsonStyle::compact, kImageProjectCap);
}

Result<void> VeskDocument::write(const QString& path) const {
    auto bytes = encoded();
    if (!bytes)
        return std::unexpected<Error>(bytes.error());
    return writeFileAtomically(path, *bytes);
}

// Passes no user info, so files up to the latest version are accepted; a lower cap needs a direct
// call to loadFromBytes().
Result<VeskDocument> VeskDocument::load(const QString& path) {
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected<Error>(bytes.error());
    return loadFromBytes(*bytes);
}

Result<QByteArray> VeskDocument::readFile(const QString& path) { return readBoundedFile(path, kImageProjectCap); }

std::optional<QByteArray> VeskDocument::leadingBaseImagePNG(const QByteArray& fileBytes) {
    static constexpr char kStart[] = "{\"baseImagePNG\":\"";
    // The array's size includes the closing zero byte, which must not take part in the match: 18
    // bytes, 17 compared.
    const QByteArrayView start(kStart, qsizetype(sizeof kStart) - 1);
    if (!fileBytes.startsWith(start))
        return std::nullopt;
    QByteArray text;
    const char* p = fileBytes.constData() + start.size();
    const char* end = fileBytes.constData() + fileBytes.size();
    // An upper bound that avoids regrowing, as unescaping only shortens the text.
    text.reserve(end - p);
    for (;;) {
        const char* stop = p;
        while (stop < end && *stop != '"' && *stop != '\\')
            ++stop;
        text.append(p, stop - p);
        // Demands one byte after the stop, which covers running off the end and also makes stop[1]
        // below readable. Text ending right at its closing quote is refused as well, since the
        // object would still be open.
        if (stop + 1 >= end)
            return std::nullopt; // the text never ends
        if (*stop == '"')
            break;
        if (stop[1] != '/')
            return std::nullopt; // an escape base64 never needs
        // Replaces the two characters of the escape with one: ab\/cd is gathered as "ab", "/",
        // "cd". A bare slash is taken as ordinary text by the scan above.
        text.append('/');
        p = stop + 2;
    }
    return decodeStrictBase64(text);
}

Result<VeskDocument> VeskDocument::loadFromBytes(const QByteArray& bytes, const QVariantMap& userInfo) {
    auto tree = ProjectFile::parse(bytes, kImageProjectCap);
    if (!tree)
        return std::unexpected<Error>(tree.error());
    auto doc = fromJson(*tree, userInfo);
    // Only errors from fromJson() are wrapped, with the original kept as the cause; those from the
    // parse above are returned as they came.
    if (!doc && !VeskDocumentError::isDocumentError(doc.error()))
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(doc.error().description).causedBy(doc.error()));
    return doc;
}

bool VeskDocument::canvasWithinLimits(const QRectF& canvas) {
    return JsonForms::originWithinLimits(canvas.x()) && JsonForms::originWithinLimits(canvas.y()) &&
           checkedPixelSize(canvas.width(), canvas.height()).has_value();
}

Result<QImage> VeskDocument::decodeBaseImage() const {
    // Comes first so that no image is decoded for a canvas that is refused anyway. Both refusals
    // give the same error, so callers cannot tell them apart.
    if (!canvasWithinLimits(canvasRect))
        return std::unexpected<Error>(VeskDocumentError::missingBaseImage());
    auto image = decodeImageData(baseImagePNG);
    if (!image)
        return std::unexpected<Error>(VeskDocumentError::missingBaseImage());
    return std::move(*image);
}

std::optional<QImage> VeskDocument::decodeImageData(const QByteArray& data) { return PngData::decode(data); }

Result<QByteArray> VeskDocument::encodePNG(const QImage& image) { return PngData::encode(image); }

} // namespace vesk
