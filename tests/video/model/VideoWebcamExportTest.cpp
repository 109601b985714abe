// Exports with the webcam overlay, read back from the written movies: where the webcam
// lands for each shape and anchor, when it is absent (hidden ranges, a webcam movie that
// ends early), the progress it reports, cancelling, an unusable webcam movie, and the
// watermark lifted above the chapter bar.

#include "MovieFixtures.h"
#include "support/video/VideoModelFixture.h"

#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "export/video/ChapterBarOverlay.h"
#include "export/video/ExportWorkFolders.h"
#include "media/MediaReader.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "video/VideoChapterDisplayStyle.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>

using namespace vesk;
using namespace vesk::test;

namespace {

// Grey main picture, green webcam with red corner squares.
bool isGreen(QRgb c) { return qGreen(c) > 180 && qRed(c) < 90 && qBlue(c) < 90; }
bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90; }
bool isGrey(QRgb c) { return std::abs(qRed(c) - 0x30) < 16 && std::abs(qGreen(c) - 0x30) < 16 && std::abs(qBlue(c) - 0x30) < 16; }

class VideoWebcamExportTest : public VideoModelTest {
protected:
    void SetUp() override {
        WatermarkPause::pause();
        AppLogger::shared().setRecentLogs({});
    }
    void TearDown() override { WatermarkPause::resumeEarly(); }

    QString movie(const QString& name, QSize size, double seconds, int fps = 10) {
        const QString file = path(name);
        EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=0x303030:s=%1x%2:r=%3:d=%4")
                                   .arg(size.width()).arg(size.height()).arg(fps).arg(seconds),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), file}));
        return file;
    }

    // 640 x 360 (16:9) green with 48-pixel red squares in its corners; from `blueFrom` on
    // seconds of its own, blue in place of the green.
    QString webcam(double seconds, std::optional<double> blueFrom = std::nullopt, const QStringList& encoder = {}) {
        const QString file = path(QStringLiteral("Talk.webcam.mp4"));
        QString filters;
        if (blueFrom)
            filters += QStringLiteral(",drawbox=x=0:y=0:w=iw:h=ih:color=blue:t=fill:enable='gte(t,%1)'").arg(*blueFrom);
        for (const char* at : {"x=0:y=0", "x=iw-48:y=0", "x=0:y=ih-48", "x=iw-48:y=ih-48"})
            filters += QStringLiteral(",drawbox=%1:w=48:h=48:color=red:t=fill").arg(QLatin1String(at));
        EXPECT_TRUE(runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("color=c=0x00ff00:s=640x360:r=10:d=%1").arg(seconds),
                                          QStringLiteral("-vf"), filters.mid(1), QStringLiteral("-pix_fmt"),
                                          QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264")}
                              + encoder + QStringList{file}));
        return file;
    }

    std::unique_ptr<VideoEditorVM> editor(const QString& source, double seconds, const QString& cam,
                                          const WebcamLayout& layout) {
        auto model = makeModel(Setup().withSource(source).withDuration(seconds).withWebcam(cam).withFiles(projectPath()));
        model->setWebcamLayout(layout);
        model->setShowChapterProgressBar(false);
        return model;
    }

    static ExportOutcome wait(QFuture<ExportOutcome> future) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)));
        return future.resultCount() > 0 ? future.result() : ExportOutcome{true, true};
    }

    static std::vector<QImage> frames(const QString& file) {
        std::vector<QImage> out;
        auto reader = media::MediaReader::open(file);
        EXPECT_TRUE(reader);
        while (reader) {
            auto frame = (*reader)->nextFrame();
            if (!frame || !*frame)
                break;
            out.push_back((*frame)->image);
        }
        return out;
    }

    static QStringList workFolders() {
        return QDir(ExportWorkFolders::baseFolder() + QStringLiteral("/VideoExport"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static bool loggedStart(const QString& prefix) {
        for (const QString& line : loggedLines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
};

WebcamLayout layoutOf(WebcamAnchor anchor, WebcamMaskShape shape, WebcamSizePreset size) {
    WebcamLayout layout;
    layout.visible = true;
    layout.anchor = anchor;
    layout.maskShape = shape;
    layout.sizePreset = size;
    return layout;
}

TEST_F(VideoWebcamExportTest, TheWebcamLandsWhereItsLayoutSaysInItsShape) {
    const QString cam = webcam(1);
    WebcamLayout custom = layoutOf(WebcamAnchor::custom, WebcamMaskShape::rect, WebcamSizePreset::medium);
    custom.x = 0.5;
    custom.y = 0.9;
    struct Probe {
        QPoint at;
        bool (*colour)(QRgb);
    };
    const struct {
        const char* name;
        QSize canvas;
        WebcamLayout layout;
        std::vector<Probe> probes;
    } rows[] = {
        // The box x 1520...1904, y 776...1064 from the top; squeezed, so all four corner
        // markers show.
        {"rect bottomRight",
         {1920, 1080},
         layoutOf(WebcamAnchor::bottomRight, WebcamMaskShape::rect, WebcamSizePreset::medium),
         {{{1712, 920}, isGreen}, {{1524, 780}, isRed}, {{1899, 780}, isRed}, {{1524, 1059}, isRed},
          {{1899, 1059}, isRed}, {{1514, 920}, isGrey}, {{1712, 770}, isGrey}, {{1712, 1070}, isGrey}}},
        // Its centre 10 % of the height below the top.
        {"custom centre", {1920, 1080}, custom, {{{960, 108}, isGreen}, {{1140, 108}, isGreen}, {{1160, 108}, isGrey}, {{960, 258}, isGrey}}},
        // A circle 16 pixels from the top and left edges; the main picture in the box's corners.
        {"circle topLeft",
         {1280, 720},
         layoutOf(WebcamAnchor::topLeft, WebcamMaskShape::circle, WebcamSizePreset::large),
         {{{195, 195}, isGreen}, {{195, 19}, isGreen}, {{19, 195}, isGreen}, {{195, 12}, isGrey}, {{12, 195}, isGrey},
          {{22, 22}, isGrey}, {{369, 369}, isGrey}}},
    };
    for (const auto& row : rows) {
        const QString source = movie(QStringLiteral("Main.mp4"), row.canvas, 1);
        auto model = editor(source, 1, cam, row.layout);
        const QString out = path(QStringLiteral("out.mp4"));
        ASSERT_EQ(wait(model->exportVideo(out)), ExportOutcome::success()) << row.name;
        const std::vector<QImage> written = frames(out);
        ASSERT_EQ(written.size(), 10u) << row.name;
        const QImage& frame = written[5];
        ASSERT_EQ(frame.size(), row.canvas) << row.name;
        for (const Probe& probe : row.probes)
            EXPECT_TRUE(probe.colour(frame.pixel(probe.at)))
                << row.name << " at " << probe.at.x() << "," << probe.at.y() << ": " << std::hex << frame.pixel(probe.at);
    }
}

// The webcam is hidden over source [0.5, 1.0) and its movie ends 1 s before the recording.
TEST_F(VideoWebcamExportTest, TheWebcamIsAbsentInHiddenRangesAndAfterItsMovieEnds) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 3);
    auto model = editor(source, 3, webcam(2), layoutOf(WebcamAnchor::topLeft, WebcamMaskShape::rounded, WebcamSizePreset::large));
    model->addWebcamHiddenRegion(0.5, 1.0);
    const QString out = path(QStringLiteral("out.mp4"));
    ASSERT_EQ(wait(model->exportVideo(out)), ExportOutcome::success());
    const std::vector<QImage> written = frames(out);
    ASSERT_EQ(written.size(), 30u);
    std::vector<int> shown;
    for (int i = 0; i < 30; ++i)
        if (isGreen(written[i].pixel(60, 50)))
            shown.push_back(i);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        if (i < 5 || i >= 10)
            expected.push_back(i);
    EXPECT_EQ(shown, expected);
}

// A webcam movie that runs on after the recording follows the same edit (here a trim of
// [1, 1.5)): it turns blue at its own 2.5 s, which is output frame 20, and the export ends
// with the recording.
TEST_F(VideoWebcamExportTest, AWebcamMovieLongerThanTheRecordingFollowsItsEdit) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 3);
    auto model = editor(source, 3, webcam(4, 2.5), layoutOf(WebcamAnchor::topLeft, WebcamMaskShape::rect, WebcamSizePreset::large));
    ASSERT_TRUE(model->addTrimRegion(1, 1.5).has_value());
    const QString out = path(QStringLiteral("out.mp4"));
    ASSERT_EQ(wait(model->exportVideo(out)), ExportOutcome::success());
    const std::vector<QImage> written = frames(out);
    ASSERT_EQ(written.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        const QRgb at = written[i].pixel(60, 50);
        EXPECT_TRUE(i < 20 ? isGreen(at) : isBlue(at)) << "frame " << i << ": " << std::hex << at;
    }
}

// Packets of the webcam movie that cannot be decoded: the webcam frame before them stands
// in (still green with its red corners, never a broken picture), one line counts them,
// and the export completes.
TEST_F(VideoWebcamExportTest, DamagedWebcamFramesAreStoodInForByThePreviousOne) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 2);
    const QString cam = webcam(2, std::nullopt, {QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("100")});
    ASSERT_TRUE(test::damageVideoPackets(cam, {6, 7, 8}));
    auto model = editor(source, 2, cam, layoutOf(WebcamAnchor::topLeft, WebcamMaskShape::rect, WebcamSizePreset::large));
    const QString out = path(QStringLiteral("out.mp4"));
    ASSERT_EQ(wait(model->exportVideo(out)), ExportOutcome::success());
    const std::vector<QImage> written = frames(out);
    ASSERT_EQ(written.size(), 20u);
    // The large rect at the top left of 320 x 240: x 16...105, y 16...83, its corner
    // squares about 7 pixels wide.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(isGreen(written[i].pixel(60, 50))) << "frame " << i << ": " << std::hex << written[i].pixel(60, 50);
        EXPECT_TRUE(isRed(written[i].pixel(19, 19))) << "frame " << i << ": " << std::hex << written[i].pixel(19, 19);
    }
    const QStringList lines = loggedLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& line) {
                                return line.contains(QStringLiteral("damaged frames of the webcam movie showed the frame before them"));
                            }),
              1)
        << lines.join(u'\n').toStdString();
}

// A hidden webcam layout: the one pass of the recording alone, without the webcam's
// progress share, and no webcam in the picture.
TEST_F(VideoWebcamExportTest, AHiddenWebcamLeavesThePlainExport) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 1);
    WebcamLayout hidden = layoutOf(WebcamAnchor::topLeft, WebcamMaskShape::rect, WebcamSizePreset::large);
    hidden.visible = false;
    auto model = editor(source, 1, webcam(1), hidden);
    const QString out = path(QStringLiteral("out.mp4"));
    std::vector<double> seen;
    ASSERT_EQ(wait(model->exportVideo(out, [&](double p) { seen.push_back(p); })), ExportOutcome::success());
    EXPECT_TRUE(loggedStart(QStringLiteral("[VideoEditor] Export completed (main video): ")))
        << loggedLines().join(u'\n').toStdString();
    EXPECT_FALSE(loggedStart(QStringLiteral("[VideoEditor] Export completed (webcam composition)")));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0.2), 0);
    const std::vector<QImage> written = frames(out);
    ASSERT_EQ(written.size(), 10u);
    for (const QImage& frame : written)
        EXPECT_TRUE(isGrey(frame.pixel(60, 50))) << std::hex << frame.pixel(60, 50);
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(VideoWebcamExportTest, ProgressReachesOneOnlyOnceTheMovieIsInPlace) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 2);
    auto model = editor(source, 2, webcam(2), layoutOf(WebcamAnchor::bottomRight, WebcamMaskShape::rect, WebcamSizePreset::small));
    const QString out = path(QStringLiteral("out.mp4"));
    std::vector<double> seen;
    std::vector<bool> existed;
    ASSERT_EQ(wait(model->exportVideo(out, [&](double p) {
                  seen.push_back(p);
                  existed.push_back(QFile::exists(out));
              })),
              ExportOutcome::success());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0.2);
    EXPECT_FALSE(existed.front());
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(existed.back());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(VideoWebcamExportTest, CancellingDuringThePassLeavesTheDestinationAndNoWorkingFolder) {
    const QString source = movie(QStringLiteral("Main.mp4"), {640, 480}, 20, 30);
    auto model = editor(source, 20, webcam(2), layoutOf(WebcamAnchor::bottomRight, WebcamMaskShape::circle, WebcamSizePreset::medium));
    const QString out = path(QStringLiteral("out.mp4"));
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier export");
    existing.close();
    bool passStarted = false;
    const ExportOutcome outcome = wait(model->exportVideo(
        out, [&](double p) { passStarted = passStarted || p > 0.2; }, [&] { return passStarted; }));
    EXPECT_EQ(outcome, ExportOutcome::cancellation());
    EXPECT_TRUE(loggedLines().contains(QStringLiteral("[VideoEditor] Export cancelled (webcam composition)")));
    EXPECT_TRUE(workFolders().isEmpty());
    QFile after(out);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("earlier export"));
}

TEST_F(VideoWebcamExportTest, AnUnusableWebcamMovieFailsTheExportAndSaysWhy) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 1);
    const QString sound = path(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=d=1"), QStringLiteral("-c:a"), QStringLiteral("aac"), sound}));
    const QString garbage = path(QStringLiteral("garbage.mp4"));
    QFile junk(garbage);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString failed = QStringLiteral("[VideoEditor] Webcam export composition failed: ");
    const struct {
        QString file;
        QString line;
    } rows[] = {
        {sound, failed + QStringLiteral("The webcam recording has no video track")},
        {garbage, failed + QStringLiteral("Could not open the webcam recording: ")},
        {path(QStringLiteral("missing.mp4")), failed + QStringLiteral("Could not open the webcam recording: ")},
    };
    for (const auto& row : rows) {
        AppLogger::shared().setRecentLogs({});
        auto model = editor(source, 1, row.file, WebcamLayout::defaultLayout());
        const QString out = path(QStringLiteral("out.mp4"));
        EXPECT_EQ(wait(model->exportVideo(out)), ExportOutcome::failure()) << row.file.toStdString();
        // The log keeps to ASCII: the texts arrive escaped.
        EXPECT_TRUE(loggedStart(sanitizeLogText(row.line))) << loggedLines().join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(workFolders().isEmpty());
    }
}

// A 320 x 240 recording exported 720 pixels tall with its webcam and two chapters: the
// bar is drawn at the recording's size and scaled with the picture, so the watermark
// stands on the bar as it is in the movie, not on a bar of the output height.
TEST_F(VideoWebcamExportTest, TheWatermarkStandsAboveTheChapterBarAsDrawn) {
    const QString source = movie(QStringLiteral("Main.mp4"), {320, 240}, 1);
    auto model = editor(source, 1, webcam(1), layoutOf(WebcamAnchor::bottomRight, WebcamMaskShape::rect, WebcamSizePreset::medium));
    ChapterSegment first, second;
    first.endSec = 0.5;
    first.title = QStringLiteral("A long first chapter title");
    second.startSec = 0.5;
    second.endSec = 1;
    second.title = QStringLiteral("The second chapter");
    model->setChapterSegments({first, second});
    model->setShowChapterProgressBar(true);
    model->setExportResolutionHeight(720);
    const QString marked = path(QStringLiteral("marked.mp4"));
    const QString plain = path(QStringLiteral("plain.mp4"));
    ASSERT_EQ(wait(model->exportVideo(plain)), ExportOutcome::success());
    WatermarkPause::resumeEarly();
    ASSERT_EQ(wait(model->exportVideo(marked)), ExportOutcome::success());

    // Frame 5 of each, as ffmpeg decodes it.
    const auto frameFive = [&](const QString& movie) {
        const QString png = movie + QStringLiteral(".png");
        EXPECT_TRUE(runFfmpeg({QStringLiteral("-i"), movie, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,5)"),
                               QStringLiteral("-frames:v"), QStringLiteral("1"), png}));
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    };
    const QImage with = frameFive(marked), without = frameFive(plain);
    ASSERT_EQ(with.size(), QSize(960, 720));
    ASSERT_EQ(without.size(), QSize(960, 720));
    // The bar as the frame draws it: its height for the recording's 240 rows, times 3.
    const int barRows = 3 * int(std::ceil(chapterBarHeight(VideoChapterDisplayStyles::current(), 240)));
    // The watermark is where the two movies differ clearly (the encoder's own differences
    // are far smaller); its lowest such row is above the bar.
    int lowest = -1;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (std::abs(qGray(a) - qGray(b)) > 60)
                lowest = y;
        }
    ASSERT_GE(lowest, 0) << "no watermark";
    EXPECT_LT(lowest, 720 - barRows) << "the bar is " << barRows << " rows tall";
    std::printf("watermark's lowest row %d, bar from row %d\n", lowest, 720 - barRows);
}

} // namespace
