#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace vesk {

class VideoEditorVM;

namespace media {
class IPlayer;
}

// Makes the video pages of the canvas container. The video views link the canvas module
// (for its command and port types), so the container cannot make them itself: the
// application shell installs an implementation from the video views at start, as it does
// the inspector's. Without one the container shows nothing for a video and says so in the
// log. GUI thread.
class VideoPageFactory {
public:
    virtual ~VideoPageFactory() = default;

    // The video editor over `vm`, which outlives the page.
    virtual QWidget* makeEditorPage(VideoEditorVM& vm) = 0;
    // The widget of an editor page that takes the keyboard (Space, the tool letters).
    virtual QWidget* editorFocusTarget(QWidget* page) = 0;
    // Stops what the editor model plays before its page goes: the model's playing flag
    // and its players.
    virtual void stopEditorPlayback(VideoEditorVM& vm) = 0;

    // The view that paints a plain player's frames; does not hold the player alive.
    virtual QWidget* makePlayerView(media::IPlayer& player) = 0;
    // The playback bar that watches and drives a plain player, not knowing its length yet.
    virtual QWidget* makePlayerBar(media::IPlayer& player) = 0;
    // Hands the movie's length, once read, to a bar made above.
    virtual void updatePlayerBarDuration(QWidget* bar, double seconds) = 0;
};

// The factory the containers use; null until the shell installs one.
VideoPageFactory* videoPageFactory();
// Installs `factory` for every container (replacing one installed before); null removes it.
void installVideoPageFactory(std::shared_ptr<VideoPageFactory> factory);

} // namespace vesk
