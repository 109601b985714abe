// Which sections the effects panel shows, decided from the model's facts alone.
#include "video/effects/model/PanelLayout.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum PanelSectionId;

// The id stays as the region's own default. The cases below find a region by that id, so the
// regions in the list must differ in it.
AnnotationRegion annotation(AnnotationKind kind) {
    AnnotationRegion region;
    region.kind = kind;
    return region;
}

TEST(PanelLayout, ModeStyleToolAndSectionsFollowToolAndSelection) {
    const std::vector<AnnotationRegion> list{annotation(AnnotationKind::text), annotation(AnnotationKind::image),
                                             annotation(AnnotationKind::shape)};
    const RegionRef text{RegionKind::annotation, list[0].id};
    const RegionRef image{RegionKind::annotation, list[1].id};
    const RegionRef shape{RegionKind::annotation, list[2].id};
    // A fresh id that no region in the list carries, as when the selected annotation has gone but
    // the selection still names it.
    const RegionRef stale{RegionKind::annotation, QUuid::createUuid()};
    const RegionRef trim{RegionKind::trim, QUuid::createUuid()};
    // The full list when no optional fact is set, in display order. The comparison is between
    // vectors, so a change of order fails as well as a missing section.
    const std::vector<PanelSectionId> full{video, background, canvas, effects, trimRegions, speedRegions, annotations};

    // The cases fix the precedence. The chapter tool decides the mode before the selection does,
    // yet styleTool still follows the selected text. A selected image gives the full list whatever
    // the tool. A trim or a stale id has no annotation style, so the current tool decides.
    const struct {
        const char* name;
        ToolKind tool;
        std::optional<RegionRef> selection;
        PanelDisplayMode mode;
        ToolKind styleTool;
    } cases[] = {
        {"chapter tool wins over a selected annotation", ToolKind::chapter, text, PanelDisplayMode::chapter,
         ToolKind::text},
        {"an image annotation under the arrow tool", ToolKind::arrow, image, PanelDisplayMode::full,
         ToolKind::selection},
        {"an image annotation under the selection tool", ToolKind::selection, image, PanelDisplayMode::full,
         ToolKind::selection},
        {"a trim selected with the arrow tool", ToolKind::arrow, trim, PanelDisplayMode::style, ToolKind::arrow},
        {"a stale annotation id with the selection tool", ToolKind::selection, stale, PanelDisplayMode::style,
         ToolKind::selection},
        {"a text annotation selected with the selection tool", ToolKind::selection, text, PanelDisplayMode::style,
         ToolKind::text},
        {"a shape edits the rectangle style", ToolKind::selection, shape, PanelDisplayMode::style, ToolKind::rect},
        {"nothing selected, a drawing tool", ToolKind::polygon, std::nullopt, PanelDisplayMode::style,
         ToolKind::polygon},
        {"nothing selected, a tool the video has no use for", ToolKind::mosaic, std::nullopt, PanelDisplayMode::full,
         ToolKind::mosaic},
    };
    // Each case starts from fresh facts, so no selection or tool carries over. The facts hold only
    // a pointer to the list, which therefore has to outlive the call to panelLayout.
    for (const auto& c : cases) {
        PanelFacts facts;
        facts.currentTool = c.tool;
        facts.selection = c.selection;
        facts.annotations = &list;
        const PanelLayout layout = panelLayout(facts);
        EXPECT_EQ(layout.mode, c.mode) << c.name;
        EXPECT_EQ(layout.styleTool, c.styleTool) << c.name;
        // Chapter and style mode each replace the whole panel with their single section; only full
        // mode shows the list.
        const std::vector<PanelSectionId> expected = c.mode == PanelDisplayMode::chapter ? std::vector{chapter}
                                                     : c.mode == PanelDisplayMode::style ? std::vector{style}
                                                                                         : full;
        EXPECT_EQ(layout.sections, expected) << c.name;
    }
}

// The tracks section appears for audio or for a webcam, the webcam section for a webcam only.
// Cursor points and clicks are judged separately, so a recording can have a trail section without
// a ripple section and the reverse.
TEST(PanelLayout, OptionalSectionsFollowAudioWebcamAndTelemetry) {
    const struct {
        bool audio, webcam, points, clicks;
        std::vector<PanelSectionId> between;
    } cases[] = {
        {false, false, false, false, {}},
        {true, false, false, false, {tracks}},
        {false, true, false, false, {tracks, webcam}},
        {true, true, false, false, {tracks, webcam}},
        {false, false, true, false, {cursorTrail}},
        {false, false, false, true, {clickRipple}},
        {true, true, true, true, {tracks, webcam, cursorTrail, clickRipple}},
    };
    for (const auto& c : cases) {
        PanelFacts facts;
        facts.hasAudioTrack = c.audio;
        facts.hasWebcam = c.webcam;
        facts.hasCursorPoints = c.points;
        facts.hasCursorClicks = c.clicks;
        // The optional sections belong between effects and trimRegions, so the expected list is
        // put together in three pieces: fixed head, the case's own sections, fixed tail.
        std::vector<PanelSectionId> expected{video, background, canvas, effects};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.insert(expected.end(), {trimRegions, speedRegions, annotations});
        EXPECT_EQ(panelLayout(facts).sections, expected)
            << c.audio << c.webcam << c.points << c.clicks;
    }
}

// Two layouts in full mode are equal although their tools differ, so a change of tool there does
// not count as a change of layout. In style mode the same two tools make them unequal, because the
// style section depends on the tool.
TEST(PanelLayout, TheStyleToolCountsOnlyInStyleMode) {
    PanelLayout a{PanelDisplayMode::full, ToolKind::selection, {video}};
    PanelLayout b{PanelDisplayMode::full, ToolKind::mosaic, {video}};
    EXPECT_EQ(a, b);
    a.mode = b.mode = PanelDisplayMode::style;
    EXPECT_FALSE(a == b);
}

} // namespace
} // namespace vesk
