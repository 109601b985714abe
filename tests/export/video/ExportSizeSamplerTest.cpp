/*
 * Checks the size estimate against real exports. Each case samples a job, turns the sample into an
 * estimate, then runs the same job through VideoExportSession and compares the estimate with the
 * size of the file written. The sources are generated into the fixture's temporary folder: a
 * nearly still screen and a noisy camera, which lie at opposite ends of what an encoder has to
 * spend. A last test covers a measurement that is asked to stop.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "export/video/ExportSizeSampler.h"
#include "export/video/VideoExportSession.h"
#include "support/WaitUntil.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace vesk;

namespace {

// The generated movies, the jobs and the estimate's canvas share this size, so no scaling enters
// the comparison.
constexpr QSize kSize{640, 360};
constexpr double kSeconds = 8;

// A screen recording: a window of text that hardly changes, a pointer gliding over it, a
// line being typed.
QImage screenFrame(int index, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 70, 120));
    QPainter painter(&image);
    const QRect window(40, 30, size.width() - 80, size.height() - 60);
    painter.fillRect(window, QColor(245, 245, 240));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 20)), QColor(210, 210, 215));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 20; ++line)
        painter.drawText(window.left() + 8, window.top() + 36 + line * 14,
                         QStringLiteral("%1  The quick brown fox jumps over the lazy dog 0123456789").arg(line, 2));
    // One more character every third frame; after 60 of them, at frame 180, the line is empty
    // again and typing restarts.
    painter.drawText(window.left() + 8, window.bottom() - 8, QStringLiteral("> ") + QString(index / 3 % 60, QLatin1Char('x')));
    // The picture depends on the index alone, so each run produces the same frames. The pointer
    // swings 200 pixels sideways and 100 up and down around the middle, which keeps it inside the
    // window.
    const double t = index / 30.0;
    painter.fillRect(QRectF(320 + 200 * std::sin(t * 0.8), 180 + 100 * std::cos(t * 0.6), 8, 14), Qt::black);
    return image;
}

class ExportSizeSamplerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString screenMovie() {
        const QString path = dir.filePath(QStringLiteral("screen.mp4"));
        test::PatternMovieSettings clip;
        clip.seconds = kSeconds;
        clip.size = kSize;
        clip.keyFrameInterval = 60;
        clip.frame = &screenFrame;
        // The optional holds an error, so empty means success. EXPECT is used because ASSERT
        // cannot compile in a function that returns a value.
        EXPECT_FALSE(test::writePatternMovie(path, clip).has_value());
        return path;
    }

    // A camera: detail everywhere, moving, with sensor noise in every frame.
    QString cameraMovie() {
        const QString path = dir.filePath(QStringLiteral("camera.mp4"));
        // The generator has no end of its own, so -t sets the length. The noise flag t changes the
        // pattern with every frame, and the low crf keeps that noise from being smoothed away in
        // the source.
        EXPECT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("mandelbrot=s=640x360:r=30,noise=alls=10:allf=t+u"), QStringLiteral("-t"),
                                     QString::number(kSeconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                     QStringLiteral("-crf"), QStringLiteral("16"), QStringLiteral("-pix_fmt"),
                                     QStringLiteral("yuv420p"), path}));
        return path;
    }

    VideoExportJob job(const QString& source, const VideoExportComposition& composition) {
        VideoExportJob j;
        j.sourcePath = source;
        // Named after the source, so both screen cases export to screen-export.mp4; each size has
        // to be read before the next case runs.
        j.destination = dir.filePath(QFileInfo(source).baseName() + QStringLiteral("-export.mp4"));
        j.composition = composition;
        j.fps = 30;
        j.renderSize = kSize;
        return j;
    }

    // Keeps the whole movie, so a speed region is the only thing that can change its length. The
    // result is dereferenced unchecked: the inputs must form a valid composition.
    static VideoExportComposition edit(std::vector<SpeedRegion> speeds = {}) {
        VideoExportCompositionInputs in;
        in.keptRanges = {{0, kSeconds}};
        in.speedRegions = std::move(speeds);
        in.movieLength = in.duration = kSeconds;
        return *buildComposition(in);
    }

    static std::int64_t exportedBytes(const VideoExportJob& j) {
        QFuture<VideoExportResult> future = VideoExportSession::run(j);
        // A timeout is recorded as a failure but does not leave the function; result() below then
        // blocks until the export ends.
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)));
        EXPECT_TRUE(future.result().outcome.completed);
        return QFileInfo(j.destination).size();
    }
};

} // namespace

// The estimate comes from encoding a few stretches of the edit as the export does: it
// follows what the pictures show, within 30 % of the written movie for a screen that
// hardly changes and for a camera whose every frame is new (50 times as many bytes).
TEST_F(ExportSizeSamplerTest, TheEstimateFollowsWhatTheEncoderWrites) {
    // Four seconds at double speed play in two, so this edit lasts 6 s instead of 8.
    SpeedRegion fast;
    fast.startSec = 2;
    fast.endSec = 6;
    fast.speed = 2;
    struct Case {
        const char* name;
        QString source;
        VideoExportComposition composition;
    };
    // The second case only names the file that screenMovie() writes for the first, which saves
    // encoding it again.
    const Case cases[] = {
        {"screen", screenMovie(), edit()},
        {"screen, 2x over [2, 6)", dir.filePath(QStringLiteral("screen.mp4")), edit({fast})},
        {"camera", cameraMovie(), edit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoExportJob j = job(c.source, c.composition);
        auto sample = ExportSizeSampler::sample(j, {});
        ASSERT_TRUE(sample.has_value()) << qPrintable(sample.error().description);
        ExportSizeEstimateInputs in;
        in.canvas = QSizeF(kSize);
        // Taken from the composition, not kSeconds: counting 8 s for the 6 s edit would put the
        // estimate about a third too high.
        in.length = c.composition.duration();
        in.fps = 30;
        in.sample = *sample;
        const std::optional<std::int64_t> estimate = estimatedExportFileSize(in);
        ASSERT_TRUE(estimate);
        const std::int64_t written = exportedBytes(j);
        const double ratio = double(*estimate) / double(written);
        // Printed for passing cases too, so a drift towards the limits shows before a case fails.
        std::printf("%s: estimate %lld bytes, written %lld (%.2f)\n", c.name, static_cast<long long>(*estimate),
                    static_cast<long long>(written), ratio);
        EXPECT_GT(ratio, 0.7);
        EXPECT_LT(ratio, 1.3);
    }
}

// The token is already stopped on entry. The other test samples the same movie and edit
// successfully, so the missing value here comes from the stop.
TEST_F(ExportSizeSamplerTest, AStopRequestEndsTheMeasurement) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(ExportSizeSampler::sample(job(screenMovie(), edit()), {}, stop.get_token()).has_value());
}
