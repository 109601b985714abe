// Timed annotations: the range a new one gets at the playhead, the default annotation of
// each tool with the current tool style, appending and deleting.

#include "video/model/VideoEditorVM.h"

#include "foundation/Localization.h"
#include "video/model/EditStateChecks.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// A new annotation lasts this long, cut at the movie's end.
constexpr double kNewAnnotationLength = 5;
// ... and at least this long; it starts no later than this before the end.
constexpr double kShortestNewAnnotation = 0.1;
// The latest start is the end less the shortest length, so a range starting there is
// meant to be exactly that long; the subtraction may leave it a hair shorter.
constexpr double kRangeRounding = 1e-9;

struct AnnotationDefaults {
    AnnotationKind kind;
    double width;
    double height;
};

AnnotationDefaults defaultsFor(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow: return {AnnotationKind::arrow, 0.34, 0.20};
    case ToolKind::line: return {AnnotationKind::line, 0.34, 0.16};
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon: return {AnnotationKind::shape, 0.26, 0.18};
    case ToolKind::callout: return {AnnotationKind::callout, 0.32, 0.16};
    case ToolKind::highlighter: return {AnnotationKind::highlight, 0.34, 0.12};
    case ToolKind::spotlight: return {AnnotationKind::spotlight, 0.34, 0.22};
    default: return {AnnotationKind::text, 0.30, 0.10}; // the text tool, and tools without a kind
    }
}

// The tools that make a video annotation, and the two that only clear the selection.
bool addsAnnotations(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::line:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::selection:
    case ToolKind::spotlight:
    case ToolKind::polygon:
    case ToolKind::chapter: return true;
    default: return false;
    }
}

// `position` less half the size, pushed inside the frame.
double centredOrigin(double position, double size) { return std::max(std::min(position - size / 2, 1 - size), 0.0); }

} // namespace

std::optional<TimeSpan> VideoEditorVM::newAnnotationRange(double length) const {
    if (!(m_duration > 0))
        return std::nullopt;
    const double start = std::max(std::min(m_playheadPosition, m_duration - kShortestNewAnnotation), 0.0);
    const double end = std::min(start + length, m_duration);
    if (!(end - start >= kShortestNewAnnotation - kRangeRounding))
        return std::nullopt;
    return TimeSpan{start, end};
}

std::optional<TimeSpan> VideoEditorVM::rangeAtPlayhead(double length) const {
    return newAnnotationRange(length >= kShortestNewAnnotation ? length : kShortestNewAnnotation); // NaN too
}

std::optional<RegionRef> VideoEditorVM::addAnnotation(ToolKind tool, QPointF position) {
    if (!addsAnnotations(tool) || !(m_duration > 0))
        return std::nullopt;
    const std::optional<TimeSpan> range = newAnnotationRange(kNewAnnotationLength);
    if (!range)
        return std::nullopt;
    if (tool == ToolKind::chapter || tool == ToolKind::selection) {
        setSelectedRegionId(std::nullopt);
        return std::nullopt;
    }
    // A position the project file cannot hold adds nothing.
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return std::nullopt;
    const QPointF inside(std::clamp(position.x(), 0.0, 1.0), std::clamp(position.y(), 0.0, 1.0));
    const AnnotationRegion annotation = makeDefaultAnnotation(tool, inside, range->start, range->end);
    appendAnnotation(annotation);
    const RegionRef added{RegionKind::annotation, annotation.id};
    setSelectedRegionId(added);
    return added;
}

AnnotationRegion VideoEditorVM::makeDefaultAnnotation(ToolKind tool, QPointF position, double start,
                                                      double end) const {
    const AnnotationDefaults defaults = defaultsFor(tool);
    AnnotationRegion a;
    a.id = QUuid::createUuid();
    a.startSec = start;
    a.endSec = end;
    a.kind = defaults.kind;
    a.rect = QRectF(centredOrigin(position.x(), defaults.width), centredOrigin(position.y(), defaults.height),
                    defaults.width, defaults.height);
    switch (defaults.kind) {
    case AnnotationKind::arrow:
    case AnnotationKind::line:
        a.colorRGBA = m_annotationToolColorRGBA;
        a.fontSize = m_annotationToolLineWidth;
        a.lineStyleRaw = ArrowLineStyles::toRaw(m_annotationToolLineStyle);
        a.arrowHeadStyleRaw = defaults.kind == AnnotationKind::arrow
                                  ? ArrowHeadStyles::toRaw(m_annotationToolArrowHeadStyle)
                                  : ArrowHeadStyles::toRaw(ArrowHeadStyle::none);
        a.lineDirectionRaw = QStringLiteral("upRight");
        break;
    case AnnotationKind::shape:
        a.text = ToolKinds::toRaw(tool);
        a.colorRGBA = {0.1, 0.72, 0.95, 1.0};
        a.fontSize = 10;
        break;
    case AnnotationKind::callout:
        a.text = localized("Text");
        a.colorRGBA = {1.0, 0.32, 0.28, 0.92};
        a.fontSize = 34;
        a.lineDirectionRaw = QStringLiteral("upRight");
        break;
    case AnnotationKind::highlight:
        a.colorRGBA = m_annotationHighlightColorRGBA;
        a.fontSize = 1;
        break;
    case AnnotationKind::spotlight:
        a.colorRGBA = {0.0, 0.0, 0.0, 0.58};
        a.fontSize = 1;
        break;
    case AnnotationKind::text:
    case AnnotationKind::image:
        a.text = localized("Text");
        a.colorRGBA = {1.0, 1.0, 1.0, 1.0};
        a.fontSize = 42;
        break;
    }
    return a;
}

void VideoEditorVM::appendAnnotation(const AnnotationRegion& annotation) {
    // Refused before the undo step: the list could not take it anyway.
    if (!editstate::isFinite(annotation))
        return;
    recordUndoStep();
    std::vector<AnnotationRegion> annotations = m_annotationRegions;
    annotations.push_back(annotation);
    setAnnotationRegions(std::move(annotations));
    select(RegionKind::annotation, annotation.id);
}

void VideoEditorVM::deleteAnnotation(const QUuid& id) {
    recordUndoStep();
    std::vector<AnnotationRegion> annotations = m_annotationRegions;
    std::erase_if(annotations, [&](const AnnotationRegion& a) { return a.id == id; });
    setAnnotationRegions(std::move(annotations));
}

} // namespace vesk
