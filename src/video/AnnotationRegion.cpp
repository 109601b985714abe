/*
 * Converts annotation records to and from the project's JSON and compares them field by field.
 * Style names and the line direction are carried as raw strings, so an unknown name survives
 * loading and saving; arrowHeadStyle() interprets its string only when asked. A list of four
 * numbers becomes colorRGBA, while one of another length goes to unreadableColorRGBA, which
 * toJson() and operator== consult only while colorRGBA is none.
 */
#include "video/AnnotationRegion.h"

#include "foundation/coding/JsonObjectReader.h"
#include "video/RecordFields.h"

namespace vesk {

using json = nlohmann::json;

ArrowHeadStyle AnnotationRegion::arrowHeadStyle() const {
    if (arrowHeadStyleRaw)
        if (auto style = ArrowHeadStyles::fromRaw(*arrowHeadStyleRaw))
            return *style;
    return kind == AnnotationKind::line ? ArrowHeadStyle::none : ArrowHeadStyle::end;
}

bool AnnotationRegion::operator==(const AnnotationRegion& o) const {
    // The unreadable lists count only when this record has no colour; the colorRGBA test before
    // them has then shown that the other has none either. Lists of three and five numbers thus
    // make two records differ.
    return id == o.id && startSec == o.startSec && endSec == o.endSec && kind == o.kind &&
           RecordFields::exactlyEqual(rect, o.rect) && text == o.text && imageFileName == o.imageFileName &&
           colorRGBA == o.colorRGBA && (colorRGBA || unreadableColorRGBA == o.unreadableColorRGBA) &&
           fontSize == o.fontSize && lineStyleRaw == o.lineStyleRaw &&
           arrowHeadStyleRaw == o.arrowHeadStyleRaw && lineDirectionRaw == o.lineDirectionRaw;
}

json AnnotationRegion::toJson() const {
    json out{
        {"id", RecordFields::fromUuid(id)},
        {"startSec", startSec},
        {"endSec", endSec},
        {"kind", RecordFields::fromVocabulary(kAnnotationKinds, kind)},
        {"rect", JsonForms::fromRect(rect)},
        {"colorRGBA", colorRGBA ? RecordFields::fromRgba(*colorRGBA) : json(unreadableColorRGBA)},
        {"fontSize", fontSize},
    };
    // An absent value leaves its key out instead of writing null; a present but empty string is
    // still written.
    const auto putOptional = [&out](const char* key, const std::optional<QString>& value) {
        if (value)
            out[key] = JsonForms::fromString(*value);
    };
    putOptional("text", text);
    putOptional("imageFileName", imageFileName);
    putOptional("lineStyleRaw", lineStyleRaw);
    putOptional("arrowHeadStyleRaw", arrowHeadStyleRaw);
    putOptional("lineDirectionRaw", lineDirectionRaw);
    return out;
}

Result<AnnotationRegion> AnnotationRegion::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    AnnotationRegion a;
    a.id = in.requiredValue<QUuid>("id", RecordFields::uuid);
    a.startSec = in.number("startSec");
    a.endSec = in.number("endSec");
    a.kind = in.requiredValue<AnnotationKind>("kind", RecordFields::vocabulary(kAnnotationKinds));
    a.rect = in.rect("rect");
    a.text = in.optionalString("text");
    a.imageFileName = in.optionalString("imageFileName");
    const std::vector<double> components = in.requiredValue<std::vector<double>>("colorRGBA", JsonForms::numbers);
    if (components.size() == 4) {
        a.colorRGBA = CodableColor{components[0], components[1], components[2], components[3]};
    } else {
        // The member starts as opaque black, so without the reset a three-number list would load
        // as black and toJson() would write [0, 0, 0, 1] in its place.
        a.colorRGBA.reset();
        a.unreadableColorRGBA = components;
    }
    a.fontSize = in.number("fontSize");
    a.lineStyleRaw = in.optionalString("lineStyleRaw");
    a.arrowHeadStyleRaw = in.optionalString("arrowHeadStyleRaw");
    a.lineDirectionRaw = in.optionalString("lineDirectionRaw");
    return in.finish(std::move(a));
}

} // namespace vesk
