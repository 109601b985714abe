#pragma once

#include "editor/canvas/hosts/VideoPageFactory.h"
#include "video/effects/model/VideoPanelActions.h"

#include <functional>
#include <optional>

namespace vesk {

// The canvas container's video pages made of this module's views: the VideoEditorView
// over the editor model, and for a plain movie the VeskPlayerView that paints its frames
// and the VideoPlaybackBarView that drives it. The application installs one at start
// (installVideoPageFactory).
class VideoViewPageFactory final : public VideoPageFactory {
public:
    // The commands an editor page's toolbar, menus and timeline run, for the editor it
    // shows; none (or no maker) leaves those controls off.
    using PanelActionsMaker = std::function<std::optional<VideoPanelActions>(VideoEditorVM& vm)>;

    explicit VideoViewPageFactory(PanelActionsMaker makeActions = {}) : m_makeActions(std::move(makeActions)) {}

    QWidget* makeEditorPage(VideoEditorVM& vm) override;
    QWidget* editorFocusTarget(QWidget* page) override;
    void stopEditorPlayback(VideoEditorVM& vm) override;
    QWidget* makePlayerView(media::IPlayer& player) override;
    QWidget* makePlayerBar(media::IPlayer& player) override;
    void updatePlayerBarDuration(QWidget* bar, double seconds) override;

private:
    PanelActionsMaker m_makeActions;
};

} // namespace vesk
