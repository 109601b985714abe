/*
 * Turns the time-range records into JSON objects and back. Writing starts from rangeJson() and
 * adds the keys a record has beyond its range. Reading runs the other way: a JsonObjectReader
 * wraps the value, readRange() takes the shared fields, the record's own keys follow, and finish()
 * makes the Result from the reader and the filled record. Start and end are copied as they stand,
 * with no check of their order.
 */
#include "video/TimeRangeRecords.h"

#include "foundation/coding/JsonObjectReader.h"
#include "video/RecordFields.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using json = nlohmann::json;

namespace {

// The three fields every time-range record starts with.
struct Range {
    QUuid id;
    double startSec = 0;
    double endSec = 0;
};

Range readRange(JsonObjectReader& in) {
    Range r;
    r.id = in.requiredValue<QUuid>("id", RecordFields::uuid);
    r.startSec = in.number("startSec");
    r.endSec = in.number("endSec");
    return r;
}

json rangeJson(const QUuid& id, double startSec, double endSec) {
    return json{{"id", RecordFields::fromUuid(id)}, {"startSec", startSec}, {"endSec", endSec}};
}

} // namespace

json TrimRegion::toJson() const { return rangeJson(id, startSec, endSec); }

Result<TrimRegion> TrimRegion::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    const Range r = readRange(in);
    return in.finish(TrimRegion{r.id, r.startSec, r.endSec});
}

// The finite test has to come first: a NaN would pass through both std::min and std::max
// unchanged. For example 20 gives 8, 0.01 gives 0.05, and 0, -2 or infinity give 1.
double SpeedRegion::clampedSpeed(double speed) {
    if (!std::isfinite(speed) || speed <= 0)
        return 1;
    return std::max(std::min(speed, kMaxSpeed), kMinSpeed);
}

json SpeedRegion::toJson() const {
    json out = rangeJson(id, startSec, endSec);
    // Only the output is limited, not the field. A record holding 20 is written as 8, so what is
    // read back does not compare equal to it.
    out["speed"] = clampedSpeed(speed);
    return out;
}

Result<SpeedRegion> SpeedRegion::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    const Range r = readRange(in);
    // A tolerant key: whatever is wrong with it, the region plays at normal speed.
    const json* stored = in.find("speed");
    // Whole numbers count as numbers too, so 2 reads as 2.0, while the string "2" gives 1.
    const double speed = stored && stored->is_number() ? stored->get<double>() : 1.0;
    return in.finish(SpeedRegion{r.id, r.startSec, r.endSec, clampedSpeed(speed)});
}

json TrackDisabledRegion::toJson() const { return rangeJson(id, startSec, endSec); }

Result<TrackDisabledRegion> TrackDisabledRegion::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    const Range r = readRange(in);
    return in.finish(TrackDisabledRegion{r.id, r.startSec, r.endSec});
}

json RecordingSegment::toJson() const {
    json out = rangeJson(id, startSec, endSec);
    out["isEnabled"] = isEnabled;
    // No title means no key at all, rather than a null.
    if (title)
        out["title"] = JsonForms::fromString(*title);
    return out;
}

Result<RecordingSegment> RecordingSegment::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    const Range r = readRange(in);
    RecordingSegment s;
    s.id = r.id;
    s.startSec = r.startSec;
    s.endSec = r.endSec;
    s.isEnabled = in.boolean("isEnabled");
    s.title = in.optionalString("title");
    return in.finish(std::move(s));
}

json ChapterSegment::toJson() const {
    json out = rangeJson(id, startSec, endSec);
    if (title)
        out["title"] = JsonForms::fromString(*title);
    if (colorRGBA)
        out["colorRGBA"] = RecordFields::fromRgba(*colorRGBA);
    out["isSkipped"] = isSkipped;
    return out;
}

Result<ChapterSegment> ChapterSegment::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    const Range r = readRange(in);
    ChapterSegment c;
    c.id = r.id;
    c.startSec = r.startSec;
    c.endSec = r.endSec;
    c.title = in.optionalString("title");
    // Two bad cases differ: a successful read may still hold no colour, which leaves the field
    // empty, while an error goes to the reader and so reaches finish().
    if (const json* color = in.find("colorRGBA")) {
        if (auto read = RecordFields::rgbaOrNone(*color, in.pathOf("colorRGBA")))
            c.colorRGBA = *read;
        else
            in.fail(read.error());
    }
    const json* skipped = in.find("isSkipped");
    // The type test guards get<bool>(), which throws on a value of another type. A stored 1 or
    // "true" therefore gives false.
    c.isSkipped = skipped && skipped->is_boolean() && skipped->get<bool>();
    return in.finish(std::move(c));
}

} // namespace vesk
