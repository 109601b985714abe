/*
 * Exports a short synthetic movie once per editor look and checks that the live preview draws the
 * same pictures as the written movie holds. For each look a fresh model is trimmed, edited and
 * exported; the test then rebuilds a time map from the model's kept ranges to turn an output time
 * into the source time behind it. The source frame at that time goes through VideoPreviewRenderer,
 * and the result is compared with the exported frame, both as PNG files, by the ffmpeg tool, which
 * must be on the path. The export has to finish before its movie is opened for reading.
 */
#include "ToneMovie.h"
#include "PatternMovie.h"
#include "support/video/VideoModelFixture.h"

#include "export/video/VideoExportTimeMap.h"
#include "media/MediaReader.h"
#include "support/WaitUntil.h"
#include "video/RegionLists.h"
#include "video/VideoChapterDisplayStyle.h"
#include "video/model/VideoPreviewRenderer.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace vesk;
using namespace vesk::test;

namespace {

// A picture that moves as a whole every frame (smooth bands scrolling 3 pixels a frame)
// with the frame number over it: a frame from another time cannot pass for this one.
QImage scrollingFrame(int index, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Brightness only: colour detail is what 4:2:0 encoding gives up first.
            const double u = x + 3.0 * index;
            // Column and frame offset are one sum, so column 0 of frame 4 has the value that
            // column 12 of frame 0 has in the same row. The two waves swing by at most 70 + 30
            // around 128, which keeps the grey within 28 to 228 without clamping.
            const double v = 128 + 70 * std::sin(u / 23.0) + 30 * std::cos((u + y) / 31.0);
            line[x] = qRgb(static_cast<int>(v), static_cast<int>(v), static_cast<int>(v));
        }
    }
    const QImage number = patternFrame(index, QSize(size.width(), 40));
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before the image is returned.
    QPainter(&image).drawImage(0, 0, number.copy(0, 0, size.width(), 24));
    return image;
}

// The comparison of two pictures by the ffmpeg tool's filter: SSIM ("All") or PSNR
// ("average", infinite for equal pictures).
double compare(const QString& filter, const QString& a, const QString& b) {
    QProcess ffmpeg;
    // Both filters write their summary to ffmpeg's log on standard error, and the null muxer
    // throws the pictures away.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), a, QStringLiteral("-i"), b,
                                            QStringLiteral("-lavfi"), filter, QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QString out = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QString key = filter == QLatin1String("ssim") ? QStringLiteral("All:") : QStringLiteral("average:");
    // The character class takes digits, the point and the letters of "inf", and stops at the space
    // after the number: "average:41.27 min:38.90" gives "41.27".
    const QRegularExpressionMatch match = QRegularExpression(QRegularExpression::escape(key) + QStringLiteral("([0-9.inf]+)")).match(out);
    // Without a summary, for instance when ffmpeg did not start, the result is -1, below both
    // thresholds asked of a matching frame.
    if (!match.hasMatch())
        return -1;
    return match.captured(1) == QLatin1String("inf") ? INFINITY : match.captured(1).toDouble();
}

// One edit of the model under test; apply runs on a fresh model that already has its trim.
struct Look {
    const char* name;
    std::function<void(VideoEditorVM&)> apply;
    // Edited with the webcam movie beside the recording.
    bool webcam = false;
};

// The span of 0 to 2 seconds is the whole movie, so the annotation is due at each sampled frame.
AnnotationRegion annotation(AnnotationKind kind, QRectF rect, CodableColor color) {
    AnnotationRegion region;
    region.kind = kind;
    region.startSec = 0;
    region.endSec = 2;
    region.rect = rect;
    region.colorRGBA = color;
    region.fontSize = 28;
    return region;
}

// The segments meet at source second 1.2 without a gap. Of the sampled frames, 4 and 20 fall into
// the first chapter and 40 into the second.
std::vector<ChapterSegment> twoChapters() {
    ChapterSegment first, second;
    first.endSec = second.startSec = 1.2;
    second.endSec = 2;
    first.title = QStringLiteral("Opening remarks");
    second.title = QStringLiteral("A demonstration of a chapter title far too long for its segment");
    return {first, second};
}

// Fields other than shape and size keep their defaults, so the three webcam looks differ in the
// mask shape alone.
WebcamLayout webcamIn(WebcamMaskShape shape) {
    WebcamLayout layout;
    layout.maskShape = shape;
    layout.sizePreset = WebcamSizePreset::large;
    return layout;
}

} // namespace

class VideoPreviewExportTest : public VideoModelTest {};

TEST_F(VideoPreviewExportTest, ThePreviewShowsWhatTheExportWrites) {
    const QString source = path(QStringLiteral("Scroll.mp4"));
    ToneMovieSpec spec;
    spec.seconds = 2;
    spec.size = QSize(480, 270);
    spec.picture = scrollingFrame;
    ASSERT_FALSE(writeToneMovie(source, spec));

    const Look looks[] = {
        {"padding 40, radius 16",
         [](VideoEditorVM& m) {
             m.setShowBackground(true);
             m.setBackgroundPadding(40);
             m.setBackgroundCornerRadius(16);
             m.setBackgroundColor(QColor(90, 90, 90));
         }},
        {"shadow without background",
         [](VideoEditorVM& m) {
             m.setShowShadow(true);
             m.setShadowIntensity(1);
         }},
        {"aspect 1.0 with a gradient",
         [](VideoEditorVM& m) {
             m.setCanvasAspectRatio(1.0);
             m.setWallpaperGradient(GradientFill{CodableColor{0.9, 0.9, 0.9, 1}, CodableColor{0.15, 0.15, 0.2, 1}, 1.0});
         }},
        {"crop", [](VideoEditorVM& m) { m.setCropRect(QRectF(0.5, 0, 0.5, 0.5)); }},
        {"spotlight at the bottom",
         [](VideoEditorVM& m) {
             AnnotationRegion spot;
             spot.kind = AnnotationKind::spotlight;
             spot.startSec = 0;
             spot.endSec = 2;
             spot.rect = QRectF(0.1, 0.0, 0.3, 0.2);
             spot.colorRGBA = CodableColor{0, 0, 0, 0.7};
             m.setAnnotationRegions({spot});
         }},
        {"motion blur", [](VideoEditorVM& m) { m.setMotionBlurAmount(0.5); }},
        {"trail and ripples",
         [](VideoEditorVM& m) {
             std::vector<CursorPoint> points;
             // 41 points, 50 ms apart, run from 0 to 2000 ms and so cover the whole movie, from
             // (0.1, 0.2) to (0.9, 0.8).
             for (int k = 0; k <= 40; ++k)
                 points.push_back({k * 50, 0.1 + 0.02 * k, 0.2 + 0.015 * k});
             m.applyCursorTelemetry(points, {{300, 0.3, 0.3}, {1000, 0.5, 0.5}, {1500, 0.7, 0.6}});
             m.setShowCursorTrail(true);
             m.setShowClickRipple(true);
         }},
        {"output height 720", [](VideoEditorVM& m) { m.setExportResolutionHeight(720); }},
        // Greys, like the source: the sharp edges of saturated colours are what 4:2:0
        // encoding blurs, which no preview could show.
        {"text, arrow, callout and image annotations",
         [](VideoEditorVM& m) {
             AnnotationRegion text = annotation(AnnotationKind::text, {0.05, 0.7, 0.4, 0.15}, {1, 1, 1, 1});
             text.text = QStringLiteral("Look here");
             AnnotationRegion arrow = annotation(AnnotationKind::arrow, {0.5, 0.5, 0.3, 0.3}, {0.1, 0.1, 0.1, 1});
             AnnotationRegion callout = annotation(AnnotationKind::callout, {0.1, 0.1, 0.35, 0.35}, {0.25, 0.25, 0.25, 1});
             callout.text = QStringLiteral("Hi");
             AnnotationRegion image = annotation(AnnotationKind::image, {0.6, 0.05, 0.3, 0.3}, {0, 0, 0, 1});
             image.imageFileName = QStringLiteral("logo.png");
             m.setAnnotationRegions({text, arrow, callout, image});
         }},
        {"chapter bar, titles",
         [](VideoEditorVM& m) {
             // The style is set through a static call and not on the model, so it outlasts this
             // look.
             VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::titles);
             m.setChapterSegments(twoChapters());
         }},
        {"chapter bar, meter",
         [](VideoEditorVM& m) {
             VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::meter);
             m.setChapterSegments(twoChapters());
         }},
        {"webcam, rect", [](VideoEditorVM& m) { m.setWebcamLayout(webcamIn(WebcamMaskShape::rect)); }, true},
        {"webcam, circle", [](VideoEditorVM& m) { m.setWebcamLayout(webcamIn(WebcamMaskShape::circle)); }, true},
        {"webcam, rounded", [](VideoEditorVM& m) { m.setWebcamLayout(webcamIn(WebcamMaskShape::rounded)); }, true},
    };
    // The webcam movie: another moving picture, 16:9 like a camera's.
    const QString webcam = path(QStringLiteral("Scroll.webcam.mp4"));
    ToneMovieSpec camera;
    camera.seconds = 2;
    camera.size = QSize(320, 180);
    // The offset of 40 frames puts the webcam's bands 120 pixels ahead of the recording's, and the
    // mirroring makes them scroll the other way, so a mix-up of the two pictures shows.
    camera.picture = [](int index, QSize size) { return scrollingFrame(index + 40, size).mirrored(true, false); };
    ASSERT_FALSE(writeToneMovie(webcam, camera));
    // The image annotation's file, beside the project.
    QImage logo(64, 48, QImage::Format_ARGB32);
    // The file name must match the one the image annotation asks for, and the file has to exist
    // before the first look is exported.
    logo.fill(QColor(60, 60, 60));
    QPainter(&logo).fillRect(QRect(16, 12, 32, 24), QColor(240, 240, 240));
    ASSERT_TRUE(logo.save(path(QStringLiteral("logo.png"))));
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        Setup setup = Setup().withSource(source).withDuration(2);
        if (look.webcam)
            setup.withWebcam(webcam);
        auto model = makeModel(setup);
        // With 0.3 seconds cut out, output and source times differ from output second 0.5 on, and
        // the output is 1.7 seconds long.
        model->addTrimRegion(0.5, 0.8);
        look.apply(*model);
        const QString out = path(QStringLiteral("look.mp4"));
        // The looks share one output name; removing the file keeps the movie of the look before
        // from being read as this one's.
        QFile::remove(out);
        QFuture<ExportOutcome> exported = model->exportVideo(out);
        ASSERT_TRUE(waitUntil([&] { return exported.isFinished(); }, std::chrono::minutes(5)));
        ASSERT_EQ(exported.result(), ExportOutcome::success());

        // The kept ranges come from the model's own removed ranges: the trim leaves 0 to 0.5 and
        // 0.8 to 2.
        VideoExportCompositionInputs in;
        for (const TimeSpan& kept : keptRanges(model->removedRanges(2), 2))
            in.keptRanges.push_back({kept.start, kept.end});
        in.movieLength = in.duration = 2;
        const VideoExportTimeMap map = buildComposition(in)->timeMap;

        // Declared after the model it refers to, so it is destroyed first.
        VideoPreviewRenderer preview(*model);
        int drawn = 0;
        QObject::connect(&preview, &VideoPreviewRenderer::rendered, [&] { ++drawn; });
        auto sourceReader = media::MediaReader::open(source);
        auto outputReader = media::MediaReader::open(out);
        auto webcamReader = media::MediaReader::open(webcam);
        ASSERT_TRUE(sourceReader && outputReader && webcamReader);
        auto previewAt = [&](double t) {
            const double st = sourceTime(map, t);
            // The added microsecond keeps a time that was rounded to just below a frame's start
            // from picking the frame before it.
            auto frame = (*sourceReader)->frameAt(st + 1e-6);
            EXPECT_TRUE(frame);
            // Read before the request, so a rendering reported from inside the call counts as well
            // as one reported later.
            const int before = drawn;
            // Stays empty for looks without a webcam. The webcam frame is taken at the same source
            // time as the main one, so the trim moves both alike.
            std::optional<QImage> camera;
            if (look.webcam) {
                auto cameraFrame = (*webcamReader)->frameAt(st + 1e-6);
                EXPECT_TRUE(cameraFrame);
                camera = cameraFrame ? cameraFrame->image : QImage();
            }
            preview.request(frame->image, st, {}, camera);
            EXPECT_TRUE(waitUntil([&] { return drawn > before; }));
            QImage shown = preview.image();
            // This relabels the bytes and converts nothing. For premultiplied pixels that equals
            // laying them over black: white at half opacity is stored as about 128 per channel and
            // reads as that grey.
            shown.reinterpretAsFormat(QImage::Format_RGB32); // over black, as the encoder sees it
            return shown;
        };
        // Frame 4 lies before the cut, at source second 0.133. Frames 20 and 40 lie behind it:
        // 0.667 becomes 0.967 and 1.333 becomes 1.633.
        for (int frameIndex : {4, 20, 40}) {
            const double t = frameIndex / 30.0;
            const QString a = path(QStringLiteral("preview-%1.png").arg(frameIndex));
            const QString b = path(QStringLiteral("exported-%1.png").arg(frameIndex));
            const QString other = path(QStringLiteral("other.png"));
            ASSERT_TRUE(previewAt(t).save(a));
            auto written = (*outputReader)->frameAt(t + 1e-6);
            ASSERT_TRUE(written);
            ASSERT_TRUE(written->image.save(b));
            const double ssim = compare(QStringLiteral("ssim"), a, b);
            const double psnr = compare(QStringLiteral("psnr"), a, b);
            std::printf("%s, frame %d: SSIM %.4f, PSNR %.2f dB\n", look.name, frameIndex, ssim, psnr);
            EXPECT_GE(ssim, 0.98) << frameIndex;
            // 38 dB allows a mean squared error of about 65025 / 10^3.8 = 10.3, roughly 3 levels
            // out of 255.
            EXPECT_GE(psnr, 38) << frameIndex;
            // A frame from a third of a second away fails the same test.
            ASSERT_TRUE(previewAt(t + 10 / 30.0).save(other));
            // Falling below one of the two thresholds is enough here. Ten frames move the bands by
            // 30 pixels, and even for frame 40 the later time, 1.667, is still inside the 1.7
            // seconds of output.
            EXPECT_FALSE(compare(QStringLiteral("ssim"), other, b) >= 0.98 && compare(QStringLiteral("psnr"), other, b) >= 38)
                << frameIndex;
        }
    }
    // Puts the shared style back after the meter look changed it.
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::titles);
}
