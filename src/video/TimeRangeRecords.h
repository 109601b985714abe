#pragma once

#include "foundation/Error.h"
#include "layers/CodableColor.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace vesk {

// The time-range records of a video project. Times are seconds on the source movie's own
// timeline (before trims and speed changes); a record as stored may be reversed, empty or
// reach outside the movie; the region lists put them in order where the model needs it.
// Every record gets a new random id when it is made, and copies keep it: the id names the
// record in selections and editing operations and never changes.
//
// Each JSON form is one object keyed by the field names; the id is written in upper case
// and read in either case. Equality compares every field, doubles numerically (a NaN
// field is never equal).

// A stretch of the source movie that the output leaves out.
struct TrimRegion {
    QUuid id = QUuid::createUuid();
    double startSec = 0;
    double endSec = 0;

    bool operator==(const TrimRegion&) const = default;
    nlohmann::json toJson() const;
    static Result<TrimRegion> fromJson(const nlohmann::json& json, const QString& path = {});
};

// A stretch played at another pace: 2 twice as fast, 0.5 at half speed.
struct SpeedRegion {
    static constexpr double kMinSpeed = 0.05;
    static constexpr double kMaxSpeed = 8;

    QUuid id = QUuid::createUuid();
    double startSec = 0;
    double endSec = 0;
    double speed = 1;

    bool operator==(const SpeedRegion&) const = default;
    // Writes the clamped speed.
    nlohmann::json toJson() const;
    // A missing, null or non-number "speed" reads as 1, then clamped.
    static Result<SpeedRegion> fromJson(const nlohmann::json& json, const QString& path = {});

    // 1 for a speed that is not finite or not positive; otherwise limited to 0.05…8.
    static double clampedSpeed(double speed);
};

// A stretch in which a track is switched off; the list holding it says which (muted
// system audio, muted microphone, hidden webcam).
struct TrackDisabledRegion {
    QUuid id = QUuid::createUuid();
    double startSec = 0;
    double endSec = 0;

    bool operator==(const TrackDisabledRegion&) const = default;
    nlohmann::json toJson() const;
    static Result<TrackDisabledRegion> fromJson(const nlohmann::json& json, const QString& path = {});
};

// One stretch of the recording between its start, its pauses and its stop.
struct RecordingSegment {
    QUuid id = QUuid::createUuid();
    double startSec = 0;
    double endSec = 0;
    bool isEnabled = true;        // false: left out of the output like a trim
    std::optional<QString> title; // absent: the default name

    bool operator==(const RecordingSegment&) const = default;
    nlohmann::json toJson() const;
    static Result<RecordingSegment> fromJson(const nlohmann::json& json, const QString& path = {});
};

// One chapter of the video.
struct ChapterSegment {
    QUuid id = QUuid::createUuid();
    double startSec = 0;
    double endSec = 0;
    std::optional<QString> title;           // absent: the default title
    std::optional<CodableColor> colorRGBA;  // absent: the palette colour
    bool isSkipped = false;

    bool operator==(const ChapterSegment&) const = default;
    // Always writes "isSkipped".
    nlohmann::json toJson() const;
    // "isSkipped" is read when it is a boolean and is false otherwise. A "colorRGBA" list
    // of numbers that does not hold exactly four gives no colour.
    static Result<ChapterSegment> fromJson(const nlohmann::json& json, const QString& path = {});
};

} // namespace vesk
