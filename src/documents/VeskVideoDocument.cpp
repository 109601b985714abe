/*
 * Converts a video project between its struct, its JSON tree and its bytes on disk. Saving runs
 * write, encoded, toJson and then the atomic file write; loading runs the bounded read,
 * loadFromBytes and fromJson. While decoding, one JsonObjectReader is shared by the field reads
 * and gathers their failures, which surface when it is finished. The equality operator, toJson and
 * fromJson each list the fields by hand, so a new field has to be added to all three or it is lost
 * on saving, ignored on loading or overlooked in comparisons.
 */
#include "documents/VeskVideoDocument.h"

#include "documents/PayloadFields.h"
#include "documents/ProjectFile.h"
#include "documents/ProjectVersion.h"
#include "documents/VeskDocumentError.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonWriter.h"
#include "video/RecordFields.h"

#include <nlohmann/json.hpp>

namespace vesk {

using json = nlohmann::json;

namespace {

// The order matters: the decode error comes first and the unsupported version second. As both
// makers belong to the video domain, loadFromBytes recognises a version failure as the document's
// own and leaves it unwrapped.
const ProjectVersionErrors kVersionErrors{VeskVideoDocumentError::decodeFailed,
                                          VeskVideoDocumentError::unsupportedVersion};

template <typename Record>
json listJson(const std::vector<Record>& records) {
    // Starts as an explicit array because a default json is null. An empty list must be written as
    // [], since null reads back as a missing key and would turn an empty chapter list into an
    // absent one.
    json out = json::array();
    for (const Record& r : records)
        out.push_back(r.toJson());
    return out;
}

// A list is read whole: one record that cannot be read fails the list.
template <typename Record>
Result<std::vector<Record>> readList(const json& value, const QString& path) {
    if (!value.is_array())
        return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("expected an array")));
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The path given to the record carries its index, so a failure deep in a long list can be
        // traced to the element that caused it.
        auto record = Record::fromJson(value[i], JsonForms::elementPath(path, i));
        if (!record)
            return std::unexpected<Error>(record.error());
        records.push_back(std::move(*record));
    }
    return records;
}

template <typename Record>
std::vector<Record> list(JsonObjectReader& in, const char* key) {
    // Folds a missing key into an empty vector, which suits lists where the two mean the same.
    // Chapter segments must not be read through this helper.
    return in.optionalValue<std::vector<Record>>(key, readList<Record>).value_or(std::vector<Record>());
}

// Returns the fallback both for a missing key and after a failed read; the two cases differ only
// in what the reader has recorded.
CodableColor colour(JsonObjectReader& in, const char* key, CodableColor fallback) {
    const json* stored = in.find(key);
    if (!stored)
        return fallback;
    auto read = RecordFields::rgba(*stored, in.pathOf(key), fallback);
    if (!read) {
        // The failure is stored in the reader rather than returned. The fallback handed back next
        // merely lets decoding go on, because the finished result is the error and not the
        // document.
        in.fail(read.error());
        return fallback;
    }
    return *read;
}

// Two absent rectangles are equal, and an absent one differs from any present one, even an empty
// rectangle. Present ones go through exactlyEqual because Qt's own QRectF comparison is
// approximate and could miss a tiny crop change.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return RecordFields::exactlyEqual(*a, *b);
}

} // namespace

bool VeskVideoDocument::operator==(const VeskVideoDocument& o) const {
    // The doubles are compared with plain ==, so a document holding a NaN in one of them is
    // unequal even to itself.
    return schemaVersion == o.schemaVersion && version == o.version && sourceFileName == o.sourceFileName &&
           webcamFileName == o.webcamFileName && trimRegions == o.trimRegions && speedRegions == o.speedRegions &&
           annotationRegions == o.annotationRegions && recordingSegments == o.recordingSegments &&
           chapterSegments == o.chapterSegments && showChapterProgressBar == o.showChapterProgressBar &&
           systemAudioTrackEnabled == o.systemAudioTrackEnabled && systemAudioMuteRegions == o.systemAudioMuteRegions &&
           micTrackEnabled == o.micTrackEnabled && micMuteRegions == o.micMuteRegions &&
           webcamHiddenRegions == o.webcamHiddenRegions && showBackground == o.showBackground &&
           backgroundColorRGBA == o.backgroundColorRGBA && backgroundPadding == o.backgroundPadding &&
           backgroundCornerRadius == o.backgroundCornerRadius && showShadow == o.showShadow &&
           shadowIntensity == o.shadowIntensity && canvasAspectRatio == o.canvasAspectRatio &&
           wallpaperGradient == o.wallpaperGradient && sameRect(cropRect, o.cropRect) &&
           cropAspectLocked == o.cropAspectLocked && motionBlurAmount == o.motionBlurAmount &&
           exportFps == o.exportFps && exportResolutionHeight == o.exportResolutionHeight &&
           webcamLayout == o.webcamLayout && showCursorTrail == o.showCursorTrail &&
           cursorTrailWindowSec == o.cursorTrailWindowSec && cursorTrailWidth == o.cursorTrailWidth &&
           cursorTrailColorRGBA == o.cursorTrailColorRGBA && showClickRipple == o.showClickRipple &&
           clickRippleDurationSec == o.clickRippleDurationSec && clickRippleRadiusPx == o.clickRippleRadiusPx &&
           clickRippleColorRGBA == o.clickRippleColorRGBA;
}

json VeskVideoDocument::toJson() const {
    using PayloadForms::putOptional;
    json out;
    out["schemaVersion"] = schemaVersion;
    // Written from schemaVersion, not from the version member, so the two keys cannot disagree in
    // a file. A document whose members differ therefore comes back from a round trip with version
    // changed to match schemaVersion.
    out["version"] = schemaVersion;
    putOptional(out, "sourceFileName", sourceFileName);
    putOptional(out, "webcamFileName", webcamFileName);
    out["trimRegions"] = listJson(trimRegions);
    out["speedRegions"] = listJson(speedRegions);
    out["annotationRegions"] = listJson(annotationRegions);
    out["recordingSegments"] = listJson(recordingSegments);
    // Absent leaves the key out and an empty list writes [], which keeps the two states distinct
    // when the project is read again.
    if (chapterSegments)
        out["chapterSegments"] = listJson(*chapterSegments);
    out["showChapterProgressBar"] = showChapterProgressBar;
    out["systemAudioTrackEnabled"] = systemAudioTrackEnabled;
    out["systemAudioMuteRegions"] = listJson(systemAudioMuteRegions);
    out["micTrackEnabled"] = micTrackEnabled;
    out["micMuteRegions"] = listJson(micMuteRegions);
    out["webcamHiddenRegions"] = listJson(webcamHiddenRegions);
    out["showBackground"] = showBackground;
    out["backgroundColorRGBA"] = RecordFields::fromRgba(backgroundColorRGBA);
    out["backgroundPadding"] = backgroundPadding;
    out["backgroundCornerRadius"] = backgroundCornerRadius;
    out["showShadow"] = showShadow;
    out["shadowIntensity"] = shadowIntensity;
    putOptional(out, "canvasAspectRatio", canvasAspectRatio);
    putOptional(out, "wallpaperGradient", wallpaperGradient);
    if (cropRect)
        out["cropRect"] = JsonForms::fromRect(*cropRect);
    out["cropAspectLocked"] = cropAspectLocked;
    out["motionBlurAmount"] = motionBlurAmount;
    if (exportFps)
        out["exportFps"] = *exportFps;
    if (exportResolutionHeight)
        out["exportResolutionHeight"] = *exportResolutionHeight;
    if (webcamLayout)
        out["webcamLayout"] = webcamLayout->toJson();
    out["showCursorTrail"] = showCursorTrail;
    out["cursorTrailWindowSec"] = cursorTrailWindowSec;
    out["cursorTrailWidth"] = cursorTrailWidth;
    out["cursorTrailColorRGBA"] = RecordFields::fromRgba(cursorTrailColorRGBA);
    out["showClickRipple"] = showClickRipple;
    out["clickRippleDurationSec"] = clickRippleDurationSec;
    out["clickRippleRadiusPx"] = clickRippleRadiusPx;
    out["clickRippleColorRGBA"] = RecordFields::fromRgba(clickRippleColorRGBA);
    return out;
}

Result<VeskVideoDocument> VeskVideoDocument::fromJson(const json& value) {
    JsonObjectReader in(value);
    // Checked before the other fields, so a project of schema 2 is reported as too new, with
    // kVersion at 1, rather than as a decoding failure in some field whose form has changed.
    auto version = readProjectVersion(in, kVersion, kVersionErrors);
    if (!version)
        return std::unexpected<Error>(version.error());
    VeskVideoDocument d;
    // A default-constructed document supplies the fallbacks, so the member initialisers in the
    // header remain their one source. With no "cursorTrailWindowSec" key, for example, the value
    // read is 0.5.
    const VeskVideoDocument defaults;
    d.schemaVersion = *version;
    d.version = *version;
    d.sourceFileName = in.optionalString("sourceFileName");
    d.webcamFileName = in.optionalString("webcamFileName");
    d.trimRegions = list<TrimRegion>(in, "trimRegions");
    d.speedRegions = list<SpeedRegion>(in, "speedRegions");
    d.annotationRegions = list<AnnotationRegion>(in, "annotationRegions");
    d.recordingSegments = list<RecordingSegment>(in, "recordingSegments");
    // Reads the optional directly instead of through list(), whose value_or would turn a missing
    // key into an empty list.
    d.chapterSegments = in.optionalValue<std::vector<ChapterSegment>>("chapterSegments", readList<ChapterSegment>);
    d.showChapterProgressBar = in.optionalBoolean("showChapterProgressBar").value_or(defaults.showChapterProgressBar);
    d.systemAudioTrackEnabled = in.optionalBoolean("systemAudioTrackEnabled").value_or(defaults.systemAudioTrackEnabled);
    d.systemAudioMuteRegions = list<TrackDisabledRegion>(in, "systemAudioMuteRegions");
    d.micTrackEnabled = in.optionalBoolean("micTrackEnabled").value_or(defaults.micTrackEnabled);
    d.micMuteRegions = list<TrackDisabledRegion>(in, "micMuteRegions");
    d.webcamHiddenRegions = list<TrackDisabledRegion>(in, "webcamHiddenRegions");
    d.showBackground = in.optionalBoolean("showBackground").value_or(defaults.showBackground);
    d.backgroundColorRGBA = colour(in, "backgroundColorRGBA", defaults.backgroundColorRGBA);
    d.backgroundPadding = in.optionalNumber("backgroundPadding").value_or(defaults.backgroundPadding);
    d.backgroundCornerRadius = in.optionalNumber("backgroundCornerRadius").value_or(defaults.backgroundCornerRadius);
    d.showShadow = in.optionalBoolean("showShadow").value_or(defaults.showShadow);
    d.shadowIntensity = in.optionalNumber("shadowIntensity").value_or(defaults.shadowIntensity);
    d.canvasAspectRatio = in.optionalNumber("canvasAspectRatio");
    d.wallpaperGradient = PayloadFields::optionalGradient(in, "wallpaperGradient");
    d.cropRect = in.optionalRect("cropRect");
    d.cropAspectLocked = in.optionalBoolean("cropAspectLocked").value_or(defaults.cropAspectLocked);
    d.motionBlurAmount = in.optionalNumber("motionBlurAmount").value_or(defaults.motionBlurAmount);
    // Like the other optional fields, this takes no default: an unset value has to stay unset so
    // that toJson leaves the key out again.
    d.exportFps = in.optionalInteger("exportFps");
    d.exportResolutionHeight = in.optionalInteger("exportResolutionHeight");
    d.webcamLayout = in.optionalValue<WebcamLayout>(
        "webcamLayout", [](const json& v, const QString& p) { return WebcamLayout::fromJson(v, p); });
    d.showCursorTrail = in.optionalBoolean("showCursorTrail").value_or(defaults.showCursorTrail);
    d.cursorTrailWindowSec = in.optionalNumber("cursorTrailWindowSec").value_or(defaults.cursorTrailWindowSec);
    d.cursorTrailWidth = in.optionalNumber("cursorTrailWidth").value_or(defaults.cursorTrailWidth);
    d.cursorTrailColorRGBA = colour(in, "cursorTrailColorRGBA", defaults.cursorTrailColorRGBA);
    d.showClickRipple = in.optionalBoolean("showClickRipple").value_or(defaults.showClickRipple);
    d.clickRippleDurationSec = in.optionalNumber("clickRippleDurationSec").value_or(defaults.clickRippleDurationSec);
    d.clickRippleRadiusPx = in.optionalNumber("clickRippleRadiusPx").value_or(defaults.clickRippleRadiusPx);
    d.clickRippleColorRGBA = colour(in, "clickRippleColorRGBA", defaults.clickRippleColorRGBA);
    // The reads above do not stop at a failure. Whatever the reader has recorded is turned into
    // the result here, so returning d directly would hand out a document with defaults in place of
    // unreadable values.
    return in.finish(std::move(d));
}

Result<QByteArray> VeskVideoDocument::encoded() const {
    // Uses the same cap as load and loadFromBytes, so a project too large to be opened again is
    // refused while saving.
    return ProjectFile::encode(toJson(), JsonStyle::pretty, kVideoProjectCap);
}

Result<void> VeskVideoDocument::write(const QString& path) const {
    // Encoding is completed before the path is touched, so a document that cannot be encoded
    // leaves an existing project file as it was.
    auto bytes = encoded();
    if (!bytes)
        return std::unexpected<Error>(bytes.error());
    return writeFileAtomically(path, *bytes);
}

Result<VeskVideoDocument> VeskVideoDocument::load(const QString& path) {
    // A failure to read the file is returned as it is, which keeps a file problem distinct from
    // undecodable content.
    auto bytes = readBoundedFile(path, kVideoProjectCap);
    if (!bytes)
        return std::unexpected<Error>(bytes.error());
    return loadFromBytes(*bytes);
}

Result<VeskVideoDocument> VeskVideoDocument::loadFromBytes(const QByteArray& bytes) {
    auto tree = ProjectFile::parse(bytes, kVideoProjectCap);
    if (!tree)
        return std::unexpected<Error>(tree.error());
    auto doc = fromJson(*tree);
    // Errors already in the video domain pass through with their code intact; wrapping them would
    // hide an unsupported version behind decodeFailed. An error from another domain has its
    // description placed in the decodeFailed text and is kept as the cause, so its original domain
    // and code are not lost.
    if (!doc && !VeskVideoDocumentError::isVideoDocumentError(doc.error()))
        return std::unexpected<Error>(
            VeskVideoDocumentError::decodeFailed(doc.error().description).causedBy(doc.error()));
    return doc;
}

CodableColor VeskVideoDocument::rgba(const QColor& color) {
    // An invalid QColor has no components worth storing, so it is replaced before the conversion
    // by opaque black, the same value as the default background colour.
    if (!color.isValid())
        return CodableColor{0, 0, 0, 1};
    return CodableColor::fromQColor(color);
}

} // namespace vesk
