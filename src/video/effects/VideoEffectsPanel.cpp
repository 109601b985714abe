#include "video/effects/VideoEffectsPanel.h"

#include "foundation/Localization.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vesk {

VideoEffectsPanel::VideoEffectsPanel(std::shared_ptr<VideoEditorVM> vm, std::optional<VideoPanelActions> actions,
                                     QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<VideoEffectsPanelModel>(std::move(vm))), m_actions(std::move(actions)) {
    setMinimumWidth(kMinimumWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The pane's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    // As wide as the viewport, never wider: the panel only scrolls vertically.
    m_column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(12, 12, 24, 12);
    m_columnLayout->setSpacing(9);
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(m_column);

    connect(m_model.get(), &VideoEffectsPanelModel::layoutChanged, this, &VideoEffectsPanel::layoutChanged);
    layoutChanged();
}

VideoEffectsPanel::~VideoEffectsPanel() {
    // The sections' controls go before the model they read.
    delete m_scroll;
}

void VideoEffectsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_model->refreshChapterDisplayStyle();
    }
}

VideoPanelSection* VideoEffectsPanel::section(PanelSectionId id) const {
    const auto found = m_sections.find(id);
    return found == m_sections.end() || found->second->isHidden() ? nullptr : found->second;
}

std::vector<PanelSectionId> VideoEffectsPanel::shownSections() const {
    std::vector<PanelSectionId> shown;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        QWidget* widget = m_columnLayout->itemAt(i)->widget();
        for (const auto& [id, section] : m_sections)
            if (section == widget && !section->isHidden())
                shown.push_back(id);
    }
    return shown;
}

void VideoEffectsPanel::layoutChanged() {
    const PanelLayout& layout = m_model->layout();
    std::vector<PanelSectionId> wanted;
    for (const PanelSectionId id : layout.sections)
        if (id == PanelSectionId::style || PanelSectionBuilders::find(id))
            wanted.push_back(id);

    // A section that goes is only hidden: it keeps following the model, so a mode change
    // back shows it at once instead of building it again. The style section is built
    // for one tool and goes for good when the tool changes.
    if (const auto style = m_sections.find(PanelSectionId::style);
        style != m_sections.end() && m_styleBuiltFor != layout.styleTool &&
        std::find(wanted.begin(), wanted.end(), PanelSectionId::style) != wanted.end()) {
        m_columnLayout->removeWidget(style->second);
        delete style->second;
        m_sections.erase(style);
        m_styleBuiltFor.reset();
    }
    for (const auto& [id, section] : m_sections)
        if (std::find(wanted.begin(), wanted.end(), id) == wanted.end())
            section->hide();
    for (const PanelSectionId id : wanted)
        if (!m_sections.contains(id))
            m_sections[id] = buildSection(id);

    // The order of the column, without rebuilding anything; the stretch stays last.
    for (const PanelSectionId id : wanted)
        m_columnLayout->removeWidget(m_sections[id]);
    int index = 0;
    for (const PanelSectionId id : wanted) {
        m_columnLayout->insertWidget(index++, m_sections[id]);
        m_sections[id]->show();
    }
}

VideoPanelSection* VideoEffectsPanel::buildSection(PanelSectionId id) {
    const PanelSectionInfo& info = sectionInfo(id);
    const QString title = id == PanelSectionId::style ? ToolKinds::displayName(m_model->styleToolKind()) : localized(info.title);
    auto* section =
        new VideoPanelSection(title, SystemColors::dark(info.tint), info.contentSpacing.value_or(0), m_column);
    if (id == PanelSectionId::style)
        m_styleBuiltFor = m_model->styleToolKind();
    if (const PanelSectionBuilder* builder = PanelSectionBuilders::find(id))
        (*builder)(*section, PanelSectionContext{*m_model, m_actions ? &*m_actions : nullptr});
    // A tool without a style editor shows its header alone.
    section->content()->setVisible(section->contentLayout()->count() > 0);
    return section;
}

} // namespace vesk

#include "moc_VideoEffectsPanel.cpp"
