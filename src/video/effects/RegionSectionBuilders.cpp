#include "video/effects/RegionSectionBuilders.h"

#include "video/effects/ChapterSection.h"
#include "video/effects/CursorEffectSections.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/RegionListSection.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <QVBoxLayout>

namespace vesk {

void installRegionSectionBuilders() {
    PanelSectionBuilders::install(PanelSectionId::chapter, [](VideoPanelSection& section, const PanelSectionContext& context) {
        section.contentLayout()->addWidget(new ChapterSection(section, context.model));
    });
    PanelSectionBuilders::install(PanelSectionId::cursorTrail,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      new CursorTrailSection(section, context.model.vm());
                                  });
    PanelSectionBuilders::install(PanelSectionId::clickRipple,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      new ClickRippleSection(section, context.model.vm());
                                  });
    PanelSectionBuilders::install(PanelSectionId::trimRegions,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      section.contentLayout()->addWidget(new RegionListSection(
                                          context.model.vm(), RegionListSection::Kind::trims, section.content()));
                                  });
    PanelSectionBuilders::install(PanelSectionId::speedRegions,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      section.contentLayout()->addWidget(new RegionListSection(
                                          context.model.vm(), RegionListSection::Kind::speeds, section.content()));
                                  });
}

} // namespace vesk
