/*
 * Registers the two callbacks that fill the panel's annotations and style sections. Each makes one
 * widget on the view model from the context, adds it to the section's content layout and parents
 * it to the section's content.
 */
#include "video/effects/AnnotationSectionBuilders.h"

#include "video/effects/AnnotationStyleSection.h"
#include "video/effects/AnnotationsSection.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <QVBoxLayout>

namespace vesk {

void installAnnotationSectionBuilders() {
    PanelSectionBuilders::install(PanelSectionId::annotations,
                                  [](VideoPanelSection& section, const PanelSectionContext& context) {
                                      section.contentLayout()->addWidget(
                                          new AnnotationsSection(context.model.vm(), section.content()));
                                  });
    PanelSectionBuilders::install(PanelSectionId::style, [](VideoPanelSection& section, const PanelSectionContext& context) {
        // A tool without an editor leaves the section's body empty: its header shows alone.
        const ToolKind tool = context.model.styleToolKind();
        // The tool is read when the callback runs and handed over as a fixed value; the same
        // hasEditor test decides which editor the new widget builds.
        if (AnnotationStyleSection::hasEditor(tool))
            section.contentLayout()->addWidget(new AnnotationStyleSection(context.model.vm(), tool, section.content()));
    });
}

} // namespace vesk
