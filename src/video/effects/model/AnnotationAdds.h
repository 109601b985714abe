#pragma once

#include "video/AnnotationRegion.h"
#include "video/model/TimelineRanges.h"

#include <QString>

#include <optional>

namespace vesk {

class VideoEditorVM;

// Why an add from the panel did nothing: the alert's text for the user and the line for
// the log.
struct AnnotationFailure {
    QString userText;
    QString logText;
};

// The panel's add buttons, without widgets. Each add is one undo step and selects the new
// annotation (the model's operations do both); a failure changes nothing and says why, for
// the panel to report.
namespace AnnotationAdds {

// The text annotation the "Text" button adds over `range`: white "Text" at 48 points in
// the upper left.
AnnotationRegion makeTextAnnotation(const TimeSpan& range);

std::optional<AnnotationFailure> addText(VideoEditorVM& vm);
// The tool's default arrow at the frame's centre, in the current tool style.
std::optional<AnnotationFailure> addArrow(VideoEditorVM& vm);
// The image at `path`, checked and copied by the model (which logs its own reason for a
// refusal first).
std::optional<AnnotationFailure> addImage(VideoEditorVM& vm, const QString& path);

} // namespace AnnotationAdds
} // namespace vesk
