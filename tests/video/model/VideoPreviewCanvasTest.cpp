// The editor's preview canvas during playback: the next frame put into the canvas drawn
// for the last one gives exactly the canvas the compositor draws for it, and where it
// cannot (the frame would be scaled, no picture, another canvas) nothing is touched.
#include "video/model/VideoPreviewRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using PreviewLook = VideoPreviewRenderer::CanvasLook;

// A frame of `size` with a different colour in every quarter and a diagonal, so that a
// picture one pixel off shows.
QImage patternedFrame(QSize size, int seed, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(format == QImage::Format_RGB32 ? QColor(20 * seed, 200, 40) : QColor(20 * seed, 200, 40, 120));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(200, 30 * seed % 256, 90));
    painter.setPen(QColor(250, 250, 250));
    painter.drawLine(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
    return image;
}

PreviewLook previewLook(QSize canvas, QRect picture, QColor color, double radius) {
    PreviewLook l;
    l.canvasSize = canvas;
    l.pictureRect = picture;
    l.color = color;
    l.cornerRadius = radius;
    l.surround = Qt::black;
    return l;
}

TEST(VideoPreviewCanvas, TheNextFrameInPlaceGivesTheCompositorsCanvas) {
    struct Case {
        const char* name;
        PreviewLook look;
        QSize frameSize;
        QImage::Format format = QImage::Format_RGB32;
    };
    const Case cases[] = {
        {"picture filling a black canvas", previewLook({320, 180}, {0, 0, 320, 180}, Qt::black, 0), {320, 180}},
        {"padding, colour and corners", previewLook({400, 300}, {40, 66, 320, 168}, QColor(30, 90, 200), 24), {320, 168}},
        {"corners reaching into the picture", previewLook({320, 180}, {0, 0, 320, 180}, QColor(240, 200, 0), 60), {320, 180}},
        {"frame a pixel narrower than the picture", previewLook({401, 301}, {40, 66, 321, 169}, QColor(30, 90, 200), 0), {320, 168}},
        {"frame with alpha over the canvas colour", previewLook({400, 300}, {40, 66, 320, 168}, QColor(30, 90, 200), 12), {320, 168},
         QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas = VideoPreviewRenderer::renderCanvas(patternedFrame(c.frameSize, 1, c.format), c.look);
        canvas.setDevicePixelRatio(2); // as the view keeps it; the picture stays in device pixels
        ASSERT_TRUE(VideoPreviewRenderer::replaceCanvasPicture(canvas, patternedFrame(c.frameSize, 2, c.format), c.look));
        EXPECT_EQ(canvas.devicePixelRatio(), 2.0);
        canvas.setDevicePixelRatio(1);
        const QImage expected = VideoPreviewRenderer::renderCanvas(patternedFrame(c.frameSize, 2, c.format), c.look);
        EXPECT_EQ(canvas.convertToFormat(expected.format()), expected);
    }
}

TEST(VideoPreviewCanvas, WhatWouldBeScaledOrHasNoPictureIsLeftToAFullDrawing) {
    const PreviewLook base = previewLook({400, 300}, {40, 66, 320, 168}, QColor(30, 90, 200), 0);
    const QImage drawn = VideoPreviewRenderer::renderCanvas(patternedFrame({320, 168}, 1), base);
    PreviewLook empty = base;
    empty.pictureRect = QRect(40, 66, 0, 0);
    PreviewLook otherCanvas = base;
    otherCanvas.canvasSize = QSize(500, 300);
    struct Case {
        const char* name;
        QImage frame;
        PreviewLook look;
    };
    const Case cases[] = {
        {"frame two pixels wider", patternedFrame({322, 168}, 2), base},
        {"frame of another size", patternedFrame({640, 336}, 2), base},
        {"null frame", QImage(), base},
        {"no picture", patternedFrame({320, 168}, 2), empty},
        {"canvas of another size", patternedFrame({320, 168}, 2), otherCanvas},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas = drawn;
        EXPECT_FALSE(VideoPreviewRenderer::replaceCanvasPicture(canvas, c.frame, c.look));
        EXPECT_EQ(canvas, drawn);
    }
}

} // namespace
} // namespace vesk
