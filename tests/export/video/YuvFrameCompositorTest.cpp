/*
 * Each frame is drawn twice from one settings object and one source: by VideoFrameCompositor as a
 * picture that is then converted to 4:2:0, and by YuvFrameCompositor directly on 4:2:0 planes. The
 * two results are compared sample by sample, one plane at a time. Source and expected result go
 * through the same conversion, so what differs comes from the drawing. A second test changes plain
 * settings one at a time and checks which ones YuvFrameCompositor::handles turns down.
 */
#include "PatternMovie.h"

#include "export/MediaWatermark.h"
#include "export/video/ChapterBarOverlay.h"
#include "export/video/VideoFrameCompositor.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "export/video/YuvFrameCompositor.h"
#include "media/BgraToYuv420.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace vesk;

namespace {

// A source as the decoder gives it: every 2 x 2 block of one colour's chroma, so its 4:2:0
// form holds it exactly; colourful, with edges.
QImage sourceImage(QSize size) {
    // The fast transformation takes the nearest pixel, so a 160 x 120 pattern doubled to 320 x 240
    // repeats each pixel as a 2 x 2 block. A smooth scale would blend neighbours and break those
    // blocks. Width and height must be even, or the enlargement is no exact doubling.
    const QImage half = test::patternFrame(7, size / 2);
    QImage image = half.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    return image;
}

// The pool is local and gone on return, so the callers rely on the picture outliving the pool it
// was taken from.
media::YuvPicture toPicture(const QImage& image) {
    media::YuvPicturePool pool(image.size());
    media::YuvPicture picture = pool.take();
    // The converter reads bytes in the order B, G, R, A, which is how this format lies in memory
    // on a little-endian machine. The named copy also keeps constBits() valid for the whole call.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    media::convertBgraToYuv420Bt709(bgra.constBits(), int(bgra.bytesPerLine()), image.width(), image.height(),
                                    picture.writablePlane(0), picture.stride(0), picture.writablePlane(1), picture.stride(1),
                                    picture.writablePlane(2), picture.stride(2));
    return picture;
}

// Both figures are in steps of an 8-bit sample: the average over one plane and the largest single
// deviation in it.
struct Difference {
    double mean = 0;
    int worst = 0;
};

// Plane 0 is luma at full size, planes 1 and 2 are chroma at half size: 320 x 240 and 160 x 120
// for the smallest source. Only the size of `a` is read, so `b` must be just as large; the caller
// asserts the sizes first.
Difference planeDifference(const media::YuvPicture& a, const media::YuvPicture& b, int plane) {
    const int w = plane == 0 ? a.size().width() : a.size().width() / 2;
    const int h = plane == 0 ? a.size().height() : a.size().height() / 2;
    Difference d;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each picture is indexed with its own stride, since the padding at the end of the
            // rows may differ; the padding itself is not compared.
            const int delta = std::abs(int(a.plane(plane)[y * a.stride(plane) + x]) - int(b.plane(plane)[y * b.stride(plane) + x]));
            sum += delta;
            d.worst = std::max(d.worst, delta);
        }
    d.mean = sum / (double(w) * h);
    return d;
}

// The region lasts from 0 to 1 s, so it covers the 0.3 s at which the frames are drawn. The
// rectangle is given in fractions, not in pixels.
AnnotationRegion imageRegion(QRectF rect) {
    AnnotationRegion region;
    region.kind = AnnotationKind::image;
    region.startSec = 0;
    region.endSec = 1;
    region.rect = rect;
    return region;
}

// A translucent badge with a hard edge and soft text.
QImage badge() {
    QImage image(90, 50, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill the margin around the badge would be
    // noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 200, 20, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 86, 46), 12, 12);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, 90, 50), Qt::AlignCenter, QStringLiteral("Look"));
    return image;
}

} // namespace

// The 4:2:0 road draws what the picture compositor draws, turned into 4:2:0 by the
// encoder's conversion: across paddings, annotation images at fractional places, the
// chapter bar, scaling both ways, the webcam in its shapes and the watermark.
TEST(YuvFrameCompositorTest, DrawsThePictureCompositorsFramesInTheEncodersForm) {
    // An empty `height` leaves the output unscaled, which also brings the stricter bound on single
    // samples below. An empty `webcam` means no overlay.
    struct Case {
        const char* name;
        QSize source;
        int padding = 0;
        std::optional<int> height;
        bool annotation = false, chapters = false, watermark = false;
        std::optional<WebcamMaskShape> webcam;
    };
    const Case cases[] = {
        {"as recorded", {320, 240}, 0, std::nullopt, false, false, false, std::nullopt},
        {"watermark only", {320, 240}, 0, std::nullopt, false, false, true, std::nullopt},
        {"padding, annotation, chapters", {320, 240}, 20, std::nullopt, true, true, false, std::nullopt},
        {"all, enlarged", {320, 240}, 20, 720, true, true, true, WebcamMaskShape::circle},
        {"shrunk, rectangular webcam", {1920, 1080}, 40, 720, true, false, true, WebcamMaskShape::rect},
    };
    // From 160 x 120 to the 131 x 97 overlay the width asks for a scale of 0.819 and the height
    // for 0.808, so a covering fit and a stretch give different pictures.
    const QImage webcamPicture = test::patternFrame(3, QSize(160, 120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCanvasInputs in;
        in.sourceSize = QSizeF(c.source);
        in.showBackground = c.padding > 0;
        in.backgroundPadding = c.padding;
        auto s = std::make_shared<VideoFrameSettings>();
        // The canvas comes first: the watermark and the webcam are placed by its render size.
        s->canvas = exportCanvas(in, c.height);
        s->showBackground = in.showBackground;
        s->backgroundColor = QColor(32, 48, 72);
        s->outputHeightSet = c.height.has_value();
        s->duration = 1;
        s->accentColor = QColor(40, 120, 250);
        if (c.annotation) {
            // Fractions that put the image between pixels.
            const AnnotationRegion region = imageRegion(QRectF(0.113, 0.271, 0.37, 0.29));
            s->annotationRegions = {region};
            // One region object supplies both the list entry and the key, so the image is filed
            // under the id that the list holds.
            s->annotationImages[region.id] = badge();
        }
        if (c.chapters) {
            // The chapters meet at 0.5 s, so a frame at 0.3 s falls within the first one.
            s->chapters = {{QUuid::createUuid(), 0, 0.5, QStringLiteral("First"), CodableColor{1, 0, 0, 1}},
                           {QUuid::createUuid(), 0.5, 1, QStringLiteral("Second"), CodableColor{0, 1, 0, 1}}};
        }
        const QSize render = s->canvas.renderSize;
        if (c.watermark) {
            const MediaWatermark::Tile tile = MediaWatermark::videoOverlay(render, 0);
            s->watermark = tile.image;
            s->watermarkRect = tile.rect;
        }
        if (c.webcam) {
            WebcamOverlay cam;
            cam.rect = QRect(render.width() - 150, render.height() - 130, 131, 97); // odd places and sizes
            cam.shape = *c.webcam;
            // The mask is cut to the overlay's exact size. A rectangle fills its box, so its mask
            // stays empty.
            if (cam.shape != WebcamMaskShape::rect)
                cam.maskAlpha = WebcamMaskPreRenderer::maskAlpha(WebcamMaskPreRenderer::makeMaskImage(cam.shape, QSizeF(cam.rect.size()), 12));
            s->webcam = cam;
        }
        ASSERT_TRUE(YuvFrameCompositor::handles(*s, c.source));

        const QImage source = sourceImage(c.source);
        const QImage* webcam = c.webcam ? &webcamPicture : nullptr;
        const QImage drawn = webcam ? VideoFrameCompositor(s).renderWithWebcam(source, 0.3, *webcam)
                                    : VideoFrameCompositor(s).render(source, 0.3);
        ASSERT_EQ(drawn.size(), render);
        const media::YuvPicture expected = toPicture(drawn);
        const media::YuvPicture sourcePicture = toPicture(source);
        const media::YuvPicture got = YuvFrameCompositor(s).render(sourcePicture, 0.3, webcam);
        ASSERT_EQ(got.size(), render);
        for (int plane = 0; plane < 3; ++plane) {
            const Difference d = planeDifference(got, expected, plane);
            std::printf("%s, plane %d: mean %.3f, worst %d\n", c.name, plane, d.mean, d.worst);
            // Scaling the half-size chroma planes rather than the whole picture moves a
            // chroma edge's blend a little; everything else is rounding.
            EXPECT_LT(d.mean, plane == 0 ? 0.2 : 0.5) << "plane " << plane;
            // Without scaling, no sample may be off by more than 2 steps. In the scaled cases a
            // few samples at edges may differ more, so only the mean is bounded there.
            if (!c.height) {
                EXPECT_LE(d.worst, 2) << "plane " << plane;
            }
        }
        if (!c.annotation && !c.chapters && !c.watermark && !c.webcam && c.padding == 0) {
            EXPECT_EQ(got.frame(), sourcePicture.frame()); // nothing to draw: the source itself
        }
    }
}

// Every refusal starts from settings that are otherwise accepted, so it can be put down to the one
// thing changed.
TEST(YuvFrameCompositorTest, LeavesWhatItCannotDrawToThePictureCompositor) {
    ExportCanvasInputs in;
    in.sourceSize = QSizeF(320, 240);
    // `in` is captured by reference: changes made to it further down take effect at the next call
    // of plain().
    auto plain = [&] {
        VideoFrameSettings s;
        s.canvas = exportCanvas(in, std::nullopt);
        return s;
    };
    EXPECT_TRUE(YuvFrameCompositor::handles(plain(), {320, 240}));
    EXPECT_FALSE(YuvFrameCompositor::handles(plain(), {320, 238})); // another size than the canvas's
    VideoFrameSettings shadow = plain();
    shadow.showShadow = true;
    EXPECT_FALSE(YuvFrameCompositor::handles(shadow, {320, 240}));
    VideoFrameSettings spot = plain();
    AnnotationRegion region = imageRegion(QRectF(0, 0, 0.5, 0.5));
    region.kind = AnnotationKind::spotlight;
    spot.annotationRegions = {region};
    EXPECT_FALSE(YuvFrameCompositor::handles(spot, {320, 240}));
    // A padding of an odd number of pixels would split the chroma samples.
    in.showBackground = true;
    // A chroma sample spans two pixels each way. An edge at 15 cuts through the sample of pixels
    // 14 and 15, while an edge at 16 falls between two samples.
    in.backgroundPadding = 15;
    VideoFrameSettings odd = plain();
    odd.showBackground = true;
    EXPECT_FALSE(YuvFrameCompositor::handles(odd, {320, 240}));
    in.backgroundPadding = 16;
    VideoFrameSettings rounded = plain();
    rounded.showBackground = true;
    EXPECT_TRUE(YuvFrameCompositor::handles(rounded, {320, 240}));
    // The same settings were accepted a line earlier, so the refusal is due to the corner radius
    // alone.
    rounded.backgroundCornerRadius = 8;
    EXPECT_FALSE(YuvFrameCompositor::handles(rounded, {320, 240}));
}
