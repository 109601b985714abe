#pragma once

#include "video/effects/model/PanelLayout.h"
#include "video/effects/model/VideoPanelActions.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vesk {

class VideoEditorVM;
class VideoEffectsPanelModel;
class VideoPanelSection;

// The inspector of the video editor: the sections of the current display mode in one
// column that scrolls vertically, at least 220 wide, as wide as the pane otherwise.
//
// Sections are built the first time they appear and kept: a section that goes is hidden
// and shown again when it comes back, and only the style section is rebuilt, when its
// tool changes. Every section follows the model in place through its own connections.
//
// The panel keeps its editor alive while it lives, so it can never edit an editor that
// has gone.
class VideoEffectsPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 220;

    explicit VideoEffectsPanel(std::shared_ptr<VideoEditorVM> vm, std::optional<VideoPanelActions> actions = {},
                               QWidget* parent = nullptr);
    ~VideoEffectsPanel() override;

    VideoEffectsPanelModel& model() const { return *m_model; }
    const std::optional<VideoPanelActions>& actions() const { return m_actions; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }
    // The shown section of `id`, or null (also for a built section that is hidden now).
    VideoPanelSection* section(PanelSectionId id) const;
    // The shown sections, top to bottom.
    std::vector<PanelSectionId> shownSections() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layoutChanged();
    VideoPanelSection* buildSection(PanelSectionId id);

    std::unique_ptr<VideoEffectsPanelModel> m_model;
    std::optional<VideoPanelActions> m_actions;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    std::map<PanelSectionId, VideoPanelSection*> m_sections;
    // The tool the style section was built for.
    std::optional<ToolKind> m_styleBuiltFor;
    bool m_shownOnce = false;
};

} // namespace vesk
