/*
 * Registers the builders for the chapter, cursor effect and region list sections. Each builder
 * runs when the panel makes its section and takes the editor or panel model from the context it is
 * given, so installing needs no editor yet. The two region sections share RegionListSection and
 * differ in its kind and in the host action behind their header button.
 */
#include "video/effects/RegionSectionBuilders.h"

#include "video/effects/ChapterSection.h"
#include "video/effects/CursorEffectSections.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/RegionListSection.h"
#include "video/effects/VideoPanelSection.h"
#include "foundation/Localization.h"
#include "ui/SymbolIcon.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/effects/model/VideoPanelActions.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The header's "+": a region of 5 s at the playhead, through the editor's own command.
void addRegionButton(VideoPanelSection& section, const char* title, const std::function<void()>& add) {
    // A host that leaves this action empty gets a section without the button, rather than one that
    // calls an empty function.
    if (!add)
        return;
    auto* button = new QToolButton(&section);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(QStringLiteral("plus.circle"), button->palette(), QSize(14, 14)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(localized(title));
    button->setAccessibleName(localized(title));
    // The handler keeps its own copy of the function, so it does not depend on the reference
    // passed in. With the button as receiver, the connection ends when the button goes.
    QObject::connect(button, &QToolButton::clicked, button, [add] { add(); });
    section.setAccessory(button);
}

} // namespace

void installRegionSectionBuilders() {
    // The chapter section takes the panel model itself, while the others need only the editor
    // behind it.
    PanelSectionBuilders::install(PanelSectionId::chapter, [](VideoPanelSection& section, const PanelSectionContext& context) {
        section.contentLayout()->addWidget(new ChapterSection(section, context.model));
    });
    PanelSectionBuilders::install(PanelSectionId::cursorTrail,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      // No addWidget here: the base constructor of both cursor
                                      // sections parents the widget to the section's content and
                                      // puts it in the layout.
                                      new CursorTrailSection(section, context.model.vm());
                                  });
    PanelSectionBuilders::install(PanelSectionId::clickRipple,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      new ClickRippleSection(section, context.model.vm());
                                  });
    PanelSectionBuilders::install(PanelSectionId::trimRegions,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      // The actions pointer is null when the host handed none; the
                                      // list is still built, and its rows can still be deleted.
                                      if (context.actions)
                                          addRegionButton(section, "Add Trim Region", context.actions->addTrim);
                                      section.contentLayout()->addWidget(new RegionListSection(
                                          context.model.vm(), RegionListSection::Kind::trims, section.content()));
                                  });
    PanelSectionBuilders::install(PanelSectionId::speedRegions,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      if (context.actions)
                                          addRegionButton(section, "Add Speed Region", context.actions->addSpeed);
                                      // Unlike the cursor sections, RegionListSection does not
                                      // place itself, so the builder adds it to the layout.
                                      section.contentLayout()->addWidget(new RegionListSection(
                                          context.model.vm(), RegionListSection::Kind::speeds, section.content()));
                                  });
}

} // namespace vesk
