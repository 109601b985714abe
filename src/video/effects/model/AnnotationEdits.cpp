#include "video/effects/model/AnnotationEdits.h"

#include "foundation/Localization.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <cmath>

namespace vesk::AnnotationEdits {

const AnnotationRegion* find(const VideoEditorVM& vm, const QUuid& id) {
    for (const AnnotationRegion& region : vm.annotationRegions())
        if (region.id == id)
            return &region;
    return nullptr;
}

AnnotationRegion current(const VideoEditorVM& vm, const AnnotationRegion& captured) {
    const AnnotationRegion* found = find(vm, captured.id);
    return found ? *found : captured;
}

namespace {

// `rect` (fractions of the picture) scaled by `factor` about its centre, at most the whole
// picture, and moved back inside it where it would stick out.
QRectF scaledInsidePicture(const QRectF& rect, double factor) {
    const double w = std::min(rect.width() * factor, 1.0);
    const double h = std::min(rect.height() * factor, 1.0);
    const QPointF centre = rect.center();
    const double x = std::clamp(centre.x() - w / 2, 0.0, 1.0 - w);
    const double y = std::clamp(centre.y() - h / 2, 0.0, 1.0 - h);
    return QRectF(x, y, w, h);
}

} // namespace

bool write(VideoEditorVM& vm, const QUuid& id, const std::function<void(AnnotationRegion&)>& change) {
    std::vector<AnnotationRegion> regions = vm.annotationRegions();
    for (AnnotationRegion& region : regions) {
        if (region.id != id)
            continue;
        change(region);
        vm.setAnnotationRegions(std::move(regions));
        // The list's own observer has armed the autosave already; this only re-arms it.
        vm.scheduleAutosave();
        return true;
    }
    return false;
}

bool setText(VideoEditorVM& vm, const QUuid& id, const QString& text) {
    // QString() would read as "no text" once stored; the user emptied the field.
    return write(vm, id, [&](AnnotationRegion& r) { r.text = text.isNull() ? QStringLiteral("") : text; });
}

bool pickColor(VideoEditorVM& vm, const QUuid& id, const CodableColor& picked) {
    return write(vm, id, [&](AnnotationRegion& r) { r.colorRGBA = rgbaComponents(picked, annotationAlpha(r, 1)); });
}

bool resetColor(VideoEditorVM& vm, const QUuid& id) {
    return write(vm, id, [](AnnotationRegion& r) { r.colorRGBA = CodableColor{1, 1, 1, 1}; });
}

bool setFontSize(VideoEditorVM& vm, const QUuid& id, double size) {
    return write(vm, id, [&](AnnotationRegion& r) {
        // A text fills its rectangle in the movie, so its size is the rectangle's: that
        // grows and shrinks with the font, about its centre and inside the picture.
        if (r.kind == AnnotationKind::text && r.fontSize > 0 && size > 0 && std::isfinite(size) &&
            std::isfinite(r.fontSize) && r.rect.isValid())
            r.rect = scaledInsidePicture(r.rect, size / r.fontSize);
        r.fontSize = size;
    });
}

bool setLineStyle(VideoEditorVM& vm, const QUuid& id, ArrowLineStyle style) {
    return write(vm, id, [&](AnnotationRegion& r) { r.lineStyleRaw = ArrowLineStyles::toRaw(style); });
}

ArrowLineStyle lineStyleOf(const AnnotationRegion& region) {
    if (region.lineStyleRaw == QStringLiteral("dashed"))
        return ArrowLineStyle::dashed;
    if (region.lineStyleRaw == QStringLiteral("dotted"))
        return ArrowLineStyle::dotted;
    return ArrowLineStyle::solid;
}

QString kindName(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::text: return localized("Text");
    case AnnotationKind::image: return localized("Image");
    case AnnotationKind::arrow: return localized("Arrow");
    case AnnotationKind::line: return localized("Line");
    case AnnotationKind::callout: return localized("Callout");
    case AnnotationKind::shape: return localized("Shape");
    case AnnotationKind::highlight: return localized("Highlight");
    case AnnotationKind::spotlight: return localized("Spotlight");
    }
    return {};
}

QString rowHeader(const AnnotationRegion& region) {
    return formatMinutesSeconds(region.startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(region.endSec) +
           QStringLiteral(" \u00B7 ") + kindName(region.kind);
}

QString imageFileLine(const AnnotationRegion& region) {
    return region.imageFileName && !region.imageFileName->isEmpty() ? *region.imageFileName
                                                                     : QStringLiteral("Missing image");
}

} // namespace vesk::AnnotationEdits
