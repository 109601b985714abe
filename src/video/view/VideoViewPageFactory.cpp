/*
 * Builds the video widgets and hands them back as plain QWidget pointers. The methods that later
 * act on a widget recover its class with qobject_cast, so a null or foreign widget yields a null
 * focus target or an ignored duration update.
 */
#include "video/view/VideoViewPageFactory.h"

#include "media/IPlayer.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VideoPlaybackBarView.h"

namespace vesk {

QWidget* VideoViewPageFactory::makeEditorPage(VideoEditorVM& vm) {
    auto* page = new VideoEditorView(vm);
    // An empty std::function tests false here; calling one would throw std::bad_function_call.
    if (m_makeActions)
        if (std::optional<VideoPanelActions> actions = m_makeActions(vm))
            page->setPanelActions(std::move(*actions));
    return page;
}

QWidget* VideoViewPageFactory::editorFocusTarget(QWidget* page) {
    // The editor's keys (Space, the tool letters) act while the focus is in the editor.
    return qobject_cast<VideoEditorView*>(page);
}

void VideoViewPageFactory::stopEditorPlayback(VideoEditorVM& vm) {
    vm.setIsPlaybackPlaying(false);
    vm.player().pause();
    // With a null webcam player, the main player is the only one to pause.
    if (media::IPlayer* webcam = vm.webcamPlayer())
        webcam->pause();
}

QWidget* VideoViewPageFactory::makePlayerView(media::IPlayer& player) {
    return new VeskPlayerView(&player, VeskPlayerView::Painting::frame);
}

QWidget* VideoViewPageFactory::makePlayerBar(media::IPlayer& player) { return new VideoPlaybackBarView(player, 0); }

void VideoViewPageFactory::updatePlayerBarDuration(QWidget* bar, double seconds) {
    if (auto* playback = qobject_cast<VideoPlaybackBarView*>(bar))
        playback->updateDuration(seconds);
}

} // namespace vesk
