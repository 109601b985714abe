#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;

namespace vesk {

namespace media {
class IPlayer;
}

// The view of a movie's player. Over a bare player (the main window's plain movie) it
// paints the current frame itself, fitted on black. In the video editor the canvas under
// it paints the frame through the export's compositor, and this view only marks the
// picture's rectangle: it takes the presses that reach the movie and carries the movie's
// menu. Either way it asks the player for frames of its own device-pixel size, so that
// showing one is a plain copy.
class VeskPlayerView final : public QWidget {
    Q_OBJECT
public:
    enum class Painting { frame, none };

    // Does not hold the player alive.
    VeskPlayerView(media::IPlayer* player, Painting painting, QWidget* parent = nullptr);

    media::IPlayer* player() const { return m_player; }
    // The right-click menu: "Save As..." (sent along the responder chain from this view).
    std::unique_ptr<QMenu> contextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<media::IPlayer> m_player;
    Painting m_painting;
};

} // namespace vesk
