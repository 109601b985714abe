#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

// Drawing kept on the thread that asks for it. Qt's raster engine hands an image drawn
// over more than about a hundred rows to its own thread pool: for the tiles and small
// areas the canvas draws at every step of a drag, waking those threads costs more than
// the work, and on a busy machine a step then waits for threads that are not given a
// core. The pixels are the same either way.
namespace vesk::ThisThread {

// `image` drawn into `target` as QPainter::drawImage draws it; in bands of rows short
// enough for Qt to draw each on this thread when the image lands on whole device pixels
// one to one, where a band's pixels depend on its own rows only.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image);
void drawImage(QPainter& painter, QPointF at, const QImage& image);

} // namespace vesk::ThisThread
