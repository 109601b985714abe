/*
 * Checks the editor's composite values field by field, each overload passing its parts to the
 * simpler ones until plain doubles are tested. One NaN or infinity anywhere makes the whole value
 * fail. The fields are listed by hand, so a new floating-point field must be added to its overload
 * or a bad number in it goes unnoticed.
 */
#include "video/model/EditStateChecks.h"

#include "documents/VeskVideoDocument.h"

namespace vesk::editstate {

bool isFinite(const QRectF& rect) {
    return isFinite(rect.x()) && isFinite(rect.y()) && isFinite(rect.width()) && isFinite(rect.height());
}

bool isFinite(const CodableColor& color) {
    return isFinite(color.r) && isFinite(color.g) && isFinite(color.b) && isFinite(color.a);
}

// Judged by what the project file would store for it.
bool isFinite(const QColor& color) { return isFinite(VeskVideoDocument::rgba(color)); }

bool isFinite(const GradientFill& gradient) {
    return isFinite(gradient.startColor) && isFinite(gradient.endColor) && isFinite(gradient.angle);
}

// The coordinates go through the optional overload, so an absent x or y passes.
bool isFinite(const WebcamLayout& layout) {
    return isFinite(layout.scale) && isFinite(layout.x) && isFinite(layout.y);
}

bool isFinite(const TrimRegion& region) { return isFinite(region.startSec) && isFinite(region.endSec); }

bool isFinite(const SpeedRegion& region) {
    return isFinite(region.startSec) && isFinite(region.endSec) && isFinite(region.speed);
}

bool isFinite(const TrackDisabledRegion& region) { return isFinite(region.startSec) && isFinite(region.endSec); }

bool isFinite(const RecordingSegment& segment) { return isFinite(segment.startSec) && isFinite(segment.endSec); }

bool isFinite(const ChapterSegment& chapter) {
    return isFinite(chapter.startSec) && isFinite(chapter.endSec) && isFinite(chapter.colorRGBA);
}

// A missing colour counts as finite; the test before the dereference guards it. The rectangle is
// judged by its position and size.
bool isFinite(const AnnotationRegion& annotation) {
    return isFinite(annotation.startSec) && isFinite(annotation.endSec) && isFinite(annotation.rect) &&
           (!annotation.colorRGBA || isFinite(*annotation.colorRGBA)) && isFinite(annotation.fontSize);
}

} // namespace vesk::editstate
