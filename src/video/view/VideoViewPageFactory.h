#pragma once

#include "editor/canvas/hosts/VideoPageFactory.h"

namespace vesk {

// The canvas container's video pages made of this module's views: the VideoEditorView
// over the editor model, and for a plain movie the VeskPlayerView that paints its frames
// and the VideoPlaybackBarView that drives it. The application installs one at start
// (installVideoPageFactory).
class VideoViewPageFactory final : public VideoPageFactory {
public:
    QWidget* makeEditorPage(VideoEditorVM& vm) override;
    QWidget* editorFocusTarget(QWidget* page) override;
    void stopEditorPlayback(VideoEditorVM& vm) override;
    QWidget* makePlayerView(media::IPlayer& player) override;
    QWidget* makePlayerBar(media::IPlayer& player) override;
    void updatePlayerBarDuration(QWidget* bar, double seconds) override;
};

} // namespace vesk
