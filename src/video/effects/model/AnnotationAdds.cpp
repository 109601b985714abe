/*
 * Adds text, arrow and image annotations to the editor. Each add function returns nothing on
 * success and otherwise a failure that pairs a localized message for the user with an untranslated
 * line for the log. The result therefore reads the opposite way to a bool: a value means that the
 * add failed.
 */
#include "video/effects/model/AnnotationAdds.h"

#include "foundation/Localization.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>

namespace vesk::AnnotationAdds {
namespace {

constexpr double kNewAnnotationLength = 5;

AnnotationFailure couldNotAdd(const char* log) {
    return {localized("Could not add annotation."), QString::fromLatin1(log)};
}

} // namespace

AnnotationRegion makeTextAnnotation(const TimeSpan& range) {
    AnnotationRegion region;
    region.startSec = range.start;
    region.endSec = range.end;
    region.kind = AnnotationKind::text;
    // Position and size, not two corners: it spans 0.1 to 0.45 across and 0.75 to 0.83 down.
    region.rect = QRectF(0.1, 0.75, 0.35, 0.08);
    region.text = QStringLiteral("Text");
    region.colorRGBA = CodableColor{1, 1, 1, 1};
    region.fontSize = 48;
    return region;
}

std::optional<AnnotationFailure> addText(VideoEditorVM& vm) {
    // The range is settled before anything is built, so a failure leaves the editor without a new
    // annotation.
    const std::optional<TimeSpan> range = vm.rangeAtPlayhead(kNewAnnotationLength);
    if (!range)
        return couldNotAdd("[VideoEditor] Could not add text annotation: no valid insertion range");
    vm.appendAnnotation(makeTextAnnotation(*range));
    return std::nullopt;
}

std::optional<AnnotationFailure> addArrow(VideoEditorVM& vm) {
    if (!vm.addAnnotation(ToolKind::arrow, QPointF(0.5, 0.5)))
        return couldNotAdd("[VideoEditor] Could not add arrow annotation: no valid insertion range");
    return std::nullopt;
}

std::optional<AnnotationFailure> addImage(VideoEditorVM& vm, const QString& path) {
    if (vm.importImageAnnotation(path))
        return std::nullopt;
    // Only the file name goes into the log text, without its folders.
    return AnnotationFailure{localized("Could not add image annotation."),
                             QStringLiteral("[VideoEditor] Failed to add image annotation: ") +
                                 QFileInfo(path).fileName()};
}

} // namespace vesk::AnnotationAdds
