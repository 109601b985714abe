/*
 * Decides which sections the effects panel shows, and in what order, from a small set of facts
 * taken from the view model. PanelFacts::of gathers the facts, and the other functions work on
 * them alone, so a layout can be computed without a view model. The chapter tool is tested first,
 * then the style section, and only then is the full list assembled from what the recording
 * contains.
 */
#include "video/effects/model/PanelLayout.h"

#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <array>

namespace vesk {
namespace {

// sectionInfo indexes this table by the id's numeric value, so the rows must stay in the order of
// the PanelSectionId values; a row moved or inserted alone would give sections each other's titles
// and colours.
constexpr std::array<PanelSectionInfo, 13> kSections{{
    {PanelSectionId::video, "Video", SystemColor::cyan, nullptr, 8},
    {PanelSectionId::background, "Background", SystemColor::teal, "Show Background", 8},
    {PanelSectionId::canvas, "Canvas", SystemColor::indigo, nullptr, 8},
    {PanelSectionId::effects, "Effects", SystemColor::orange, nullptr, 6},
    {PanelSectionId::tracks, "Tracks", SystemColor::mint, nullptr, 8},
    {PanelSectionId::webcam, "Webcam", SystemColor::blue, "Visible", std::nullopt},
    {PanelSectionId::cursorTrail, "Cursor Trail", SystemColor::yellow, "Show Cursor Trail", std::nullopt},
    {PanelSectionId::clickRipple, "Click Ripple", SystemColor::red, "Show Click Ripple", std::nullopt},
    {PanelSectionId::trimRegions, "Trim Regions", SystemColor::red, nullptr, std::nullopt},
    {PanelSectionId::speedRegions, "Speed Regions", SystemColor::purple, nullptr, std::nullopt},
    {PanelSectionId::annotations, "Annotations", SystemColor::yellow, nullptr, 6},
    {PanelSectionId::chapter, "Chapter", SystemColor::cyan, "Show chapter progress bar", 10},
    {PanelSectionId::style, "", SystemColor::mint, nullptr, 8},
}};

// The tools that create annotations on the video: with one of them current the panel
// edits that tool's style.
bool isDrawingTool(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::line:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::spotlight:
    case ToolKind::polygon:
        return true;
    // Selection and chapter are among the tools that land here, so neither brings up the style
    // section by itself.
    default:
        return false;
    }
}

ToolKind toolOf(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::text:
        return ToolKind::text;
    case AnnotationKind::image:
        // An image has no tool style to edit, so it maps to the plain selection tool.
        return ToolKind::selection;
    case AnnotationKind::arrow:
        return ToolKind::arrow;
    case AnnotationKind::line:
        return ToolKind::line;
    case AnnotationKind::callout:
        return ToolKind::callout;
    case AnnotationKind::shape:
        // Every shape annotation reports the rectangle tool, because the kind alone does not tell
        // one shape from another.
        return ToolKind::rect;
    case AnnotationKind::highlight:
        return ToolKind::highlighter;
    case AnnotationKind::spotlight:
        return ToolKind::spotlight;
    }
    return ToolKind::selection;
}

} // namespace

const PanelSectionInfo& sectionInfo(PanelSectionId id) { return kSections[static_cast<std::size_t>(id)]; }

PanelFacts PanelFacts::of(const VideoEditorVM& vm) {
    PanelFacts facts;
    facts.currentTool = vm.currentTool();
    facts.selection = vm.selectedRegionId();
    // A borrowed pointer to the view model's own list: the facts must be used before that list
    // goes away.
    facts.annotations = &vm.annotationRegions();
    facts.hasAudioTrack = vm.hasAudioTrack();
    facts.hasWebcam = vm.webcamPath().has_value();
    facts.hasCursorPoints = !vm.cursorPoints().empty();
    facts.hasCursorClicks = !vm.cursorClicks().empty();
    return facts;
}

const AnnotationRegion* selectedAnnotation(const PanelFacts& facts) {
    // Ids are looked up only for an annotation selection; a selected region of another kind gives
    // null.
    if (!facts.selection || facts.selection->kind != RegionKind::annotation || !facts.annotations)
        return nullptr;
    const auto& list = *facts.annotations;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const AnnotationRegion& region) { return region.id == facts.selection->id; });
    // Points into the list itself, so it must not be kept across a change to the annotations.
    return found == list.end() ? nullptr : &*found;
}

bool showsStyleSection(const PanelFacts& facts) {
    if (facts.selection && facts.selection->kind == RegionKind::annotation) {
        const AnnotationRegion* region = selectedAnnotation(facts);
        // A selected annotation overrides the tool: an image hides the style section even while a
        // drawing tool is current. An id no longer in the list still shows it, and styleToolKind
        // then falls back to the current tool.
        return !region || region->kind != AnnotationKind::image;
    }
    return isDrawingTool(facts.currentTool);
}

ToolKind styleToolKind(const PanelFacts& facts) {
    if (const AnnotationRegion* region = selectedAnnotation(facts))
        return toolOf(region->kind);
    return facts.currentTool;
}

PanelLayout panelLayout(const PanelFacts& facts) {
    PanelLayout layout;
    // Set before the early returns, so the style tool is filled in for every mode.
    layout.styleTool = styleToolKind(facts);
    // Tested before the selection, so the chapter tool shows its section even while an annotation
    // is selected.
    if (facts.currentTool == ToolKind::chapter) {
        layout.mode = PanelDisplayMode::chapter;
        layout.sections = {PanelSectionId::chapter};
        return layout;
    }
    if (showsStyleSection(facts)) {
        layout.mode = PanelDisplayMode::style;
        layout.sections = {PanelSectionId::style};
        return layout;
    }
    layout.mode = PanelDisplayMode::full;
    using enum PanelSectionId;
    // The order of insertion is the order of the list. With an audio track and cursor clicks but
    // no webcam or cursor points, it runs video, background, canvas, effects, tracks, click
    // ripple, trim regions, speed regions, annotations.
    layout.sections = {video, background, canvas, effects};
    if (facts.hasAudioTrack || facts.hasWebcam)
        layout.sections.push_back(tracks);
    if (facts.hasWebcam)
        layout.sections.push_back(webcam);
    if (facts.hasCursorPoints)
        layout.sections.push_back(cursorTrail);
    if (facts.hasCursorClicks)
        layout.sections.push_back(clickRipple);
    layout.sections.insert(layout.sections.end(), {trimRegions, speedRegions, annotations});
    return layout;
}

} // namespace vesk
