/*
 * Repaints on the player's frameChanged signal and fetches the current frame while painting, so
 * the widget stores no picture and the player must outlive its painting.
 */
#pragma once

#include "media/IPlayer.h"

#include <QPainter>
#include <QWidget>

// Draws a player's frame scaled into the widget, keeping its aspect.
class FrameView final : public QWidget {
public:
    explicit FrameView(vesk::media::IPlayer& player) : m_player(player) {
        setMinimumSize(480, 270);
        connect(&player, &vesk::media::IPlayer::frameChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage frame = m_player.currentFrame();
        if (frame.isNull())
            return;
        // A 1280x720 frame in a 640x640 widget becomes 640x360, centred with 140 black pixels
        // above and below.
        QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }

private:
    vesk::media::IPlayer& m_player;
};
