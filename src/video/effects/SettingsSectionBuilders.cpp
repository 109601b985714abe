/*
 * Registers the builders for the settings sections of the panel. Four of them come from one
 * template, and two are written out because their widgets take the whole section. Nothing is built
 * at install time; a builder creates its widget when it is called with a section and context.
 */
#include "video/effects/SettingsSectionBuilders.h"

#include "video/effects/BackgroundSection.h"
#include "video/effects/CanvasSection.h"
#include "video/effects/EffectsSection.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/TracksSection.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/VideoSection.h"
#include "video/effects/WebcamSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <QVBoxLayout>

namespace vesk {
namespace {

// Fits a widget whose constructor takes the editor and a parent, as EffectsSection does. The
// widget becomes a child of the section's content, which then owns it.
template <typename Section>
PanelSectionBuilder contentBuilder() {
    return [](VideoPanelSection& section, const PanelSectionContext& context) {
        section.contentLayout()->addWidget(new Section(context.model.vm(), section.content()));
    };
}

} // namespace

void installSettingsSectionBuilders() {
    PanelSectionBuilders::install(PanelSectionId::video, contentBuilder<VideoSection>());
    PanelSectionBuilders::install(PanelSectionId::canvas, contentBuilder<CanvasSection>());
    PanelSectionBuilders::install(PanelSectionId::effects, contentBuilder<EffectsSection>());
    PanelSectionBuilders::install(PanelSectionId::tracks, contentBuilder<TracksSection>());
    // These two also put their switch in the section's header.
    PanelSectionBuilders::install(PanelSectionId::background,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      // The section itself is passed here, which contentBuilder
                                      // cannot do, as it hands over only the content widget.
                                      new BackgroundSection(section, context.model.vm());
                                  });
    PanelSectionBuilders::install(PanelSectionId::webcam, [](VideoPanelSection& section, const PanelSectionContext& context) {
        new WebcamSection(section, context.model.vm());
    });
}

} // namespace vesk
