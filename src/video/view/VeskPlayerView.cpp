/*
 * Shows a player's current frame fitted on black, or leaves its rectangle unpainted, depending on
 * the painting mode chosen at construction. In both modes a resize passes the new device-pixel
 * size to the player, and a right click opens a menu whose action goes to the responder chain.
 */
#include "video/view/VeskPlayerView.h"

#include "editor/canvas/ResponderChain.h"
#include "foundation/Localization.h"
#include "media/IPlayer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace vesk {

VeskPlayerView::VeskPlayerView(media::IPlayer* player, Painting painting, QWidget* parent)
    : QWidget(parent), m_player(player), m_painting(painting) {
    // Opaque painting obliges paintEvent to fill the whole view, which it does in this mode alone.
    if (painting == Painting::frame) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (player)
            connect(player, &media::IPlayer::frameChanged, this, qOverload<>(&QWidget::update));
    }
}

void VeskPlayerView::resizeEvent(QResizeEvent*) {
    // An empty view asks for nothing, so the size requested before stands.
    if (m_player && !size().isEmpty())
        m_player->setPreferredFrameSize(size() * devicePixelRatioF());
}

void VeskPlayerView::paintEvent(QPaintEvent*) {
    if (m_painting != Painting::frame)
        return; // the canvas beneath shows the picture
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_player ? m_player->currentFrame() : QImage();
    if (frame.isNull())
        return;
    // A 1920 x 1080 frame in an 800 x 600 view is shown at 800 x 450, with 75 of black above and
    // below.
    QSizeF shown = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

std::unique_ptr<QMenu> VeskPlayerView::contextMenu() {
    auto menu = std::make_unique<QMenu>();
    // The player has no menu of its own, so nothing follows the item to separate it from.
    QAction* saveAs = menu->addAction(localized("Save As..."));
    connect(saveAs, &QAction::triggered, this, [self = QPointer<VeskPlayerView>(this)] {
        if (self)
            ResponderChain::perform(EditorCommand::saveDocumentAs, self);
    });
    return menu;
}

void VeskPlayerView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = contextMenu();
    // This blocks until the menu closes, so the local owner keeps the menu alive long enough.
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace vesk

#include "moc_VeskPlayerView.cpp"
