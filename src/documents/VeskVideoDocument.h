#pragma once

#include "documents/PayloadBase.h"
#include "foundation/Error.h"
#include "layers/CodableColor.h"
#include "video/AnnotationRegion.h"
#include "video/TimeRangeRecords.h"
#include "video/WebcamLayout.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace vesk {

// A video project (".vesk-video"): every edit of one recording, kept beside it without
// touching the movie. Pretty-printed JSON with sorted keys, at most 8 MiB. Each field's
// default is what a missing or null key reads as; a value of the wrong JSON type under
// any key fails the whole read, and so does one unreadable record in a list.
struct VeskVideoDocument {
    static constexpr qint64 kVersion = 1; // the only version

    qint64 schemaVersion = kVersion;
    qint64 version = kVersion;
    std::optional<QString> sourceFileName; // the recording beside the project
    std::optional<QString> webcamFileName; // the separate webcam movie beside it
    std::vector<TrimRegion> trimRegions;
    std::vector<SpeedRegion> speedRegions;
    std::vector<AnnotationRegion> annotationRegions;
    std::vector<RecordingSegment> recordingSegments;
    std::optional<std::vector<ChapterSegment>> chapterSegments; // absent differs from empty
    bool showChapterProgressBar = true;
    bool systemAudioTrackEnabled = true;
    std::vector<TrackDisabledRegion> systemAudioMuteRegions;
    bool micTrackEnabled = true;
    std::vector<TrackDisabledRegion> micMuteRegions;
    std::vector<TrackDisabledRegion> webcamHiddenRegions;
    bool showBackground = false;
    // Colours are stored as [red, green, blue, alpha] in sRGB. A stored list that does not
    // hold exactly four numbers reads as the default colour.
    CodableColor backgroundColorRGBA{0, 0, 0, 1};
    double backgroundPadding = 0;
    double backgroundCornerRadius = 0;
    bool showShadow = false;
    double shadowIntensity = 0.5;
    std::optional<double> canvasAspectRatio;
    std::optional<GradientFillPayload> wallpaperGradient;
    std::optional<QRectF> cropRect;
    bool cropAspectLocked = false;
    double motionBlurAmount = 0;
    std::optional<qint64> exportFps;
    std::optional<qint64> exportResolutionHeight;
    std::optional<WebcamLayout> webcamLayout;
    bool showCursorTrail = false;
    double cursorTrailWindowSec = 0.5;
    double cursorTrailWidth = 10;
    CodableColor cursorTrailColorRGBA{1.0, 0.9, 0.3, 0.9};
    bool showClickRipple = false;
    double clickRippleDurationSec = 0.6;
    double clickRippleRadiusPx = 40;
    CodableColor clickRippleColorRGBA{1.0, 0.3, 0.3, 0.85};

    // Every field; doubles numerically, the crop rectangle exactly.
    bool operator==(const VeskVideoDocument& other) const;

    // The JSON object; the optional fields only when they hold a value, "version" equal
    // to "schemaVersion".
    nlohmann::json toJson() const;
    // The version first (missing: decodeFailed "missing version"; below 1: "invalid
    // version"; above 1: unsupportedVersion), then every key with its default. Failures
    // other than the version's are DecodingErrors.
    static Result<VeskVideoDocument> fromJson(const nlohmann::json& json);

    // The file's bytes: pretty JSON, no longer than 8 MiB (FileError::writeOutOfSpace
    // beyond), checked against the input limits (a shadow intensity above 1, say, is
    // FileError::readCorruptFile and nothing is written).
    Result<QByteArray> encoded() const;
    // encoded(), then written atomically.
    Result<void> write(const QString& path) const;
    // Reads at most 8 MiB through the bounded read, then loadFromBytes.
    static Result<VeskVideoDocument> load(const QString& path);
    // Parses, checks the input limits, decodes; errors other than the document's own
    // become decodeFailed with their description.
    static Result<VeskVideoDocument> loadFromBytes(const QByteArray& bytes);

    // The sRGB components of a colour; opaque black for a colour that has none (an
    // invalid colour).
    static CodableColor rgba(const QColor& color);

    // The recording beside a project (or beside any file of the same base name): the
    // stored "sourceFileName" when it names a safe .mp4/.mov/.m4v/.mkv/.webm file that is
    // a regular file directly in the project's folder, else the first of <base>.mp4,
    // .mov, .m4v, .mkv, .webm that is. Absent when none is. Never fails.
    static std::optional<QString> sourceVideoURL(const QString& projectPath, const VeskVideoDocument* document);
    // The webcam movie: the stored "webcamFileName" (.mp4/.mov/.m4v) under the same rules,
    // else <base>.webcam.mp4.
    static std::optional<QString> webcamVideoURL(const QString& projectPath, const VeskVideoDocument* document);
};

} // namespace vesk
