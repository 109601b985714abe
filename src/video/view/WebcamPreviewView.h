#pragma once

#include "video/VideoVocabularies.h"
#include "video/view/PassthroughView.h"

#include <QPointer>

namespace vesk {

namespace media {
class IPlayer;
}

// The webcam picture over the preview: the webcam player's current frame filling the
// view (cropped, never letterboxed), clipped to a circle, a rectangle or a rectangle with
// 12-pixel corners. It only shows; the mouse passes through it.
class WebcamPreviewView final : public PassthroughView {
    Q_OBJECT
public:
    // Does not hold the player alive.
    explicit WebcamPreviewView(media::IPlayer* player, QWidget* parent = nullptr);

    WebcamMaskShape maskShape() const { return m_shape; }
    void setMaskShape(WebcamMaskShape shape);
    // The corner radius the shape gives at the view's current size.
    double cornerRadius() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<media::IPlayer> m_player;
    WebcamMaskShape m_shape = WebcamMaskShape::rounded;
};

} // namespace vesk
