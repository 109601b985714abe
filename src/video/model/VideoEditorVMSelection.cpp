// The timeline selection switches the overlay's tool to the one that edits what is
// selected.

#include "video/model/VideoEditorVM.h"

#include <algorithm>

namespace vesk {
namespace {

ToolKind toolFor(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::text: return ToolKind::text;
    // Images are edited with the general selection tool.
    case AnnotationKind::image: return ToolKind::selection;
    case AnnotationKind::arrow: return ToolKind::arrow;
    case AnnotationKind::line: return ToolKind::line;
    case AnnotationKind::callout: return ToolKind::callout;
    case AnnotationKind::shape: return ToolKind::rect;
    case AnnotationKind::highlight: return ToolKind::highlighter;
    case AnnotationKind::spotlight: return ToolKind::spotlight;
    }
    // Reached only by a value outside the cases listed above.
    return ToolKind::selection;
}

} // namespace

void VideoEditorVM::selectedRegionIdDidChange(const std::optional<RegionRef>& selection) {
    // Clearing the selection leaves the current tool as it is.
    if (!selection)
        return;
    switch (selection->kind) {
    case RegionKind::annotation: {
        // The selection holds only a region kind and an id, so the annotation's own kind has to be
        // looked up.
        const auto found =
            std::find_if(m_annotationRegions.begin(), m_annotationRegions.end(),
                         [&](const AnnotationRegion& annotation) { return annotation.id == selection->id; });
        // An id with no matching annotation falls back to the selection tool.
        setCurrentTool(found == m_annotationRegions.end() ? ToolKind::selection : toolFor(found->kind));
        return;
    }
    case RegionKind::chapter:
        setCurrentTool(ToolKind::chapter);
        return;
    // Trims, speed regions, recording segments, mutes and webcam hidden regions all end up here.
    default:
        setCurrentTool(ToolKind::selection);
        return;
    }
}

} // namespace vesk
