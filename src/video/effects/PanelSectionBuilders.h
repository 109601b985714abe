#pragma once

#include "video/effects/model/PanelLayout.h"

#include <functional>

namespace vesk {

class VideoEffectsPanelModel;
class VideoPanelSection;
struct VideoPanelActions;

// What a section's builder gets: the panel's model (and through it the editor), and the
// host's actions when it handed any.
struct PanelSectionContext {
    VideoEffectsPanelModel& model;
    const VideoPanelActions* actions;
};

// Fills one section: its accessory (setAccessory) and its rows (contentLayout). The section
// is built once for as long as it stays shown; the builder connects its controls to the
// model signals they read, with the controls as receivers, so that they update in place
// and the connections end with the section.
using PanelSectionBuilder = std::function<void(VideoPanelSection& section, const PanelSectionContext& context)>;

// The builders of the panel's sections, one per section. A section without a builder is
// not shown, except the style section, whose header always shows (its body stays empty).
namespace PanelSectionBuilders {

void install(PanelSectionId id, PanelSectionBuilder builder);
void remove(PanelSectionId id);
const PanelSectionBuilder* find(PanelSectionId id);

} // namespace PanelSectionBuilders
} // namespace vesk
