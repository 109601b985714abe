#pragma once

#include "foundation/SystemColors.h"
#include "foundation/ToolKind.h"
#include "video/AnnotationRegion.h"
#include "video/model/RegionRef.h"

#include <optional>
#include <vector>

namespace vesk {

class VideoEditorVM;

// The sections the video effects panel can show. `style` is the editor of the current
// annotation tool or of the selected annotation.
enum class PanelSectionId {
    video, background, canvas, effects, tracks, webcam, cursorTrail, clickRipple, trimRegions, speedRegions,
    annotations, chapter, style,
};

// chapter: the chapter tool is current; style: a drawing tool or a drawn annotation;
// full: everything else.
enum class PanelDisplayMode { chapter, style, full };

// What the frame draws for a section: its title (a localisation key; the style section's
// title is its tool's name instead), the tint of its marker bar, the label of its header
// switch (none without one) and the spacing of its rows (none: the section lays out its
// own content).
struct PanelSectionInfo {
    PanelSectionId id;
    const char* title;
    SystemColor tint;
    const char* accessoryLabel;
    std::optional<int> contentSpacing;
};

const PanelSectionInfo& sectionInfo(PanelSectionId id);

// The model facts the frame decides on.
struct PanelFacts {
    ToolKind currentTool = ToolKind::selection;
    std::optional<RegionRef> selection;
    const std::vector<AnnotationRegion>* annotations = nullptr;
    bool hasAudioTrack = false;
    bool hasWebcam = false;
    bool hasCursorPoints = false;
    bool hasCursorClicks = false;

    static PanelFacts of(const VideoEditorVM& vm);
};

// The annotation the selection names, or null when it names none or one the list no
// longer holds.
const AnnotationRegion* selectedAnnotation(const PanelFacts& facts);
bool showsStyleSection(const PanelFacts& facts);
ToolKind styleToolKind(const PanelFacts& facts);

// The display mode and the sections shown, in order. Two layouts are equal when they
// show the same sections the same way: the style tool counts only in style mode.
struct PanelLayout {
    PanelDisplayMode mode = PanelDisplayMode::full;
    ToolKind styleTool = ToolKind::selection;
    std::vector<PanelSectionId> sections;

    bool operator==(const PanelLayout& other) const {
        return mode == other.mode && sections == other.sections &&
               (mode != PanelDisplayMode::style || styleTool == other.styleTool);
    }
};

PanelLayout panelLayout(const PanelFacts& facts);

} // namespace vesk
