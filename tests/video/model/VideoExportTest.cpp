/*
 * Runs whole exports of a short numbered movie through the editor model and checks what ends up on
 * disk, on the clipboard and in the log. The fixture writes the movie on first use, builds an
 * editor over it and turns an export's future into a plain outcome, after which ffprobe and the
 * media reader inspect the result. Each source frame carries its own index in the picture, so a
 * test can tell which seconds survived an edit. The last two tests run no export: they ask the
 * model which audio tracks it would mix and how large the frames would be.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"
#include "support/video/VideoModelFixture.h"

#include "export/WatermarkPause.h"
#include "export/video/VideoExportSession.h"
#include "media/MediaReader.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;

class VideoExportTest : public VideoModelTest {
protected:
    // 3 s of numbered 320 x 240 frames at 30 fps with a system and a microphone track.
    QString source() {
        const QString movie = path(QStringLiteral("Talk.mp4"));
        // Written only when missing, so repeated calls within a test return the same untouched
        // file. The test that compares the movie's bytes before and after an export depends on
        // this.
        if (!QFile::exists(movie)) {
            PatternMovieSettings clip;
            clip.seconds = 3;
            clip.audioTracks = 2;
            EXPECT_FALSE(writePatternMovie(movie, clip));
        }
        return movie;
    }

    std::unique_ptr<VideoEditorVM> editor(Setup setup = Setup()) {
        // The duration is set by hand and has to agree with clip.seconds above. The setup arrives
        // by value, so a test can add its own parts, such as a clipboard, before the source is
        // filled in.
        return makeModel(setup.withSource(source()).withDuration(3).withFiles(projectPath()));
    }

    static ExportOutcome wait(QFuture<ExportOutcome> future) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)));
        // result() blocks on a future that has none yet, as after a timeout, so an outcome with
        // both flags set is returned instead and the test fails rather than hangs.
        return future.resultCount() > 0 ? future.result() : ExportOutcome{true, true};
    }

    static QString probe(const QString& path, const QString& entry) {
        // csv=p=0 drops the section name, leaving the bare values, such as 320,240. If ffprobe
        // fails the result is an empty string, which matches none of the expected values.
        return runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"), entry,
                           QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                          path)
            .value_or(QString())
            .trimmed();
    }
};

TEST_F(VideoExportTest, EverythingTrimmedWritesNothingAndSaysWhy) {
    auto model = editor();
    // The region spans the full 3 s, so no frame is left to encode.
    model->addTrimRegion(0, 3);
    const QString out = path(QStringLiteral("out.mp4"));
    EXPECT_EQ(wait(model->exportVideo(out)), ExportOutcome::failure());
    EXPECT_EQ(model->lastExportFailureMessage(), QStringLiteral("All content has been trimmed."));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(loggedLines().contains(QStringLiteral("[VideoEditor] vesk.videoExport code=4")));
}

TEST_F(VideoExportTest, AnExportFollowsTheEditAndIgnoresRatesAndHeightsItDoesNotOffer) {
    auto model = editor();
    // Removes the middle second, which is frames 30 to 59 of the 90.
    model->addTrimRegion(1, 2);
    model->setExportFps(25);                // not offered: the source's rate
    model->setExportResolutionHeight(900); // not offered: no scaling
    const QString out = path(QStringLiteral("edited.mp4"));
    ASSERT_EQ(wait(model->exportVideo(out)), ExportOutcome::success());
    EXPECT_EQ(probe(out, QStringLiteral("stream=width,height")), QStringLiteral("320,240"));
    // ffprobe prints this rate as a fraction, so 30 fps reads 30/1.
    EXPECT_EQ(probe(out, QStringLiteral("stream=avg_frame_rate")), QStringLiteral("30/1"));
    // Prints one index per audio stream. A single line with 1 means one audio stream, right after
    // the video at index 0; a second stream would add a second line.
    EXPECT_EQ(runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=index"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                         out)
                  .value_or(QString())
                  .trimmed(),
              QStringLiteral("1")); // both tracks in one
    auto reader = media::MediaReader::open(out);
    ASSERT_TRUE(reader);
    std::vector<int> frames;
    // Two ends are possible: an empty outer result, or a result that holds no frame. Either way a
    // movie that stops early shows up in the frame count below.
    while (auto frame = (*reader)->nextFrame()) {
        if (!*frame)
            break;
        // An unreadable index is stored as -1, so the frame still counts and the positions after
        // it stay right.
        frames.push_back(patternFrameIndex((*frame)->image).value_or(-1));
    }
    // 90 frames less the 30 trimmed. Fatal, because the next lines index into the vector.
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_EQ(frames[29], 29);
    EXPECT_EQ(frames[30], 60); // the trimmed second is gone
    EXPECT_FALSE(model->lastExportFailureMessage());
}

TEST_F(VideoExportTest, TheMovieAndItsProjectAreNeverReplacedByTheExport) {
    auto model = editor();
    QFile project(projectPath());
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    // The project file needs to exist with known bytes, or there would be nothing to compare after
    // the refused export.
    project.write("{}");
    project.close();
    for (const QString& destination : {source(), projectPath()}) {
        // Read inside a lambda so that the file is closed again before the export is asked to
        // write to the same path.
        const QByteArray before = [&] {
            QFile f(destination);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_EQ(wait(model->exportVideo(destination)), ExportOutcome::failure());
        EXPECT_EQ(model->lastExportFailureMessage(), VideoExportSession::sameFileMessage());
        QFile after(destination);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
    }
}

TEST_F(VideoExportTest, CopyPutsTheEditedMovieOnTheClipboard) {
    QStringList copied;
    // Each copy appends two strings, the file and its context, so a list of size 2 below means
    // exactly one copy.
    auto model = editor(Setup().withClipboard([&](const QString& file, const QString& context) {
        copied << file << context;
        return true;
    }));
    // Leaves only the first half second, 15 frames, to encode.
    model->addTrimRegion(0.5, 3);
    std::vector<double> progress;
    ASSERT_EQ(wait(model->copyEditedVideo([&](double p) { progress.push_back(p); })), ExportOutcome::success());
    ASSERT_EQ(copied.size(), 2);
    const QFileInfo file(copied[0]);
    EXPECT_EQ(file.fileName(), QStringLiteral("Talk-edited.mp4"));
    // 32 hexadecimal digits and 4 hyphens, without braces.
    EXPECT_EQ(file.dir().dirName().size(), 36); // a UUID
    // The layout is VideoCopy, then the UUID folder, then the movie. Taking the folder itself as a
    // QFileInfo makes dir() step up to its parent.
    EXPECT_EQ(QFileInfo(file.dir().absolutePath()).dir().dirName(), QStringLiteral("VideoCopy"));
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(copied[1], QStringLiteral("edited video"));
    // The checks below pin the first value and the last two, so three reports are the least that
    // can satisfy them; this also keeps size() - 2 in range.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0);
    // The step from 0.99 to 1.0 is the very last one, so a progress bar does not show completion
    // before the final report.
    EXPECT_EQ(progress[progress.size() - 2], 0.99);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Cancelled during the export: nothing reaches the clipboard.
    copied.clear();
    bool cancel = false;
    // The first progress report raises the flag that the second callback reads, so the
    // cancellation comes once the export is under way and not before it starts.
    EXPECT_EQ(wait(model->copyEditedVideo([&](double) { cancel = true; }, [&] { return cancel; })),
              ExportOutcome::cancellation());
    EXPECT_TRUE(copied.isEmpty());
}

TEST_F(VideoExportTest, AnEditorWithoutAClipboardCannotCopy) {
    auto model = editor();
    model->addTrimRegion(0.5, 3);
    EXPECT_EQ(wait(model->copyEditedVideo()), ExportOutcome::failure());
    // Kept in one variable because both iterators of the count have to come from the same list.
    const QStringList lines = loggedLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& line) { return line.contains(QStringLiteral("no clipboard is available")); }),
              1);
}

// What has no pictures to export: nothing is written, and the log says so.
TEST_F(VideoExportTest, ASourceWithoutPicturesWritesNothing) {
    // Three kinds of unusable source follow: a valid file with sound only, bytes that are no movie
    // at all, and a path where no file exists.
    const QString sound = path(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), sound}));
    const QString garbage = path(QStringLiteral("garbage.mp4"));
    QFile junk(garbage);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString out = path(QStringLiteral("out.mp4"));
    for (const QString& file : {sound, garbage, path(QStringLiteral("removed.mp4"))}) {
        // Cleared on each round, since all three expect the same log line and one left from the
        // previous round would satisfy the check.
        AppLogger::shared().setRecentLogs({});
        // Hidden entries are listed too, so a leftover temporary file with a dotted name would
        // also make the two listings differ.
        const QStringList before = QDir(path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        auto model = makeModel(Setup().withSource(file).withDuration(1).withFiles(projectPath()));
        EXPECT_EQ(wait(model->exportVideo(out)), ExportOutcome::failure()) << file.toStdString();
        EXPECT_TRUE(loggedLines().contains(QStringLiteral("[VideoEditor] Failed to load the video track"))) << file.toStdString();
        EXPECT_EQ(QDir(path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << file.toStdString() << ": no movie and no temporary file";
    }
}

// Which of the recording's tracks are mixed into the export: with two, the first is the
// system's and the second the microphone's, so switching the system off must leave the
// second, not the first.
TEST_F(VideoExportTest, TheChosenTracksKeepTheirRoles) {
    using media::AudioTrackRole;
    // Only the first number, the stream index, is compared below; it tells which of the two tracks
    // was picked.
    const std::vector<media::AudioTrackInfo> two{{1, QStringLiteral("system"), 48000, 2},
                                                  {2, QStringLiteral("microphone"), 48000, 1}};
    const std::vector<media::AudioTrackInfo> one{{1, QString(), 48000, 2}};
    using Chosen = std::vector<std::pair<AudioTrackRole, int>>;
    const struct {
        const char* name;
        bool separate;
        bool system;
        bool mic;
        // A reference, so the named lists are shared between rows. The empty list in the last row
        // is a temporary that brace initialization keeps alive as long as the table.
        const std::vector<media::AudioTrackInfo>& tracks;
        Chosen chosen;
    } rows[] = {
        {"both", true, true, true, two, {{AudioTrackRole::system, 1}, {AudioTrackRole::microphone, 2}}},
        {"system off", true, false, true, two, {{AudioTrackRole::microphone, 2}}},
        {"microphone off", true, true, false, two, {{AudioTrackRole::system, 1}}},
        {"both off", true, false, false, two, {}},
        // One track plays the microphone's part, whatever the system switch says.
        {"one track", false, false, true, one, {{AudioTrackRole::microphone, 1}}},
        {"one track, microphone off", false, true, false, one, {}},
        {"separate, but one track in the file", true, true, true, one, {{AudioTrackRole::microphone, 1}}},
        {"no track", true, true, true, {}, {}},
    };
    auto model = editor();
    for (const auto& row : rows) {
        // One model serves all rows, so each row sets all three switches and inherits nothing from
        // the row before.
        model->setHasSeparateAudioTracks(row.separate);
        model->setSystemAudioTrackEnabled(row.system);
        model->setMicTrackEnabled(row.mic);
        Chosen chosen;
        // The track list is passed in directly, so the choice is tested without a movie that has
        // those tracks.
        for (const auto& source : model->exportAudioSources(row.tracks))
            chosen.emplace_back(source.role, source.track.streamIndex);
        EXPECT_EQ(chosen, row.chosen) << row.name;
    }
}

// The canvas the webcam is placed on (the effects panel's size of the webcam export) is the
// size the export's frames have, read from the movie's own track.
TEST_F(VideoExportTest, TheWebcamCanvasIsTheSizeOfTheExportedFrames) {
    const struct {
        const char* name;
        std::function<void(VideoEditorVM&)> edit;
        // Padding counts on both sides: 320 + 2 × 40 = 400 and 240 + 2 × 40 = 320. The square
        // takes the longer side, 320. The crop keeps half of each side, 160 x 120. At height 720
        // the padded 400 x 320 grows by 720 / 320 = 2.25 to 900 x 720.
        QSizeF size;
    } rows[] = {
        {"as recorded", [](VideoEditorVM&) {}, {320, 240}},
        {"padding 40", [](VideoEditorVM& m) { m.setShowBackground(true); m.setBackgroundPadding(40); }, {400, 320}},
        {"square", [](VideoEditorVM& m) { m.setCanvasAspectRatio(1.0); }, {320, 320}},
        {"cropped", [](VideoEditorVM& m) { m.setCropRect(QRectF(0.1, 0.1, 0.5, 0.5)); }, {160, 120}},
        {"padding 40 at 720", [](VideoEditorVM& m) { m.setShowBackground(true); m.setBackgroundPadding(40); m.setExportResolutionHeight(720); },
         {900, 720}},
    };
    const WebcamLayout layout = WebcamLayout::defaultLayout();
    for (const auto& row : rows) {
        // A new editor for each row, so that padding or a crop from one row does not carry over
        // into the next.
        auto model = editor();
        row.edit(*model);
        QFuture<QSizeF> size = model->exportRenderSizeForWebcamPass();
        ASSERT_TRUE(waitUntil([&] { return size.isFinished(); }));
        EXPECT_EQ(size.result(), row.size) << row.name;
        // The same size has to come out of the frame settings built from the known 320 x 240, so
        // the two ways of computing it cannot drift apart unnoticed.
        EXPECT_EQ(size.result(), QSizeF(model->makeFrameSettings(QSizeF(320, 240), false, &layout)->canvas.renderSize)) << row.name;
    }
    // A movie that cannot be read counts as 1280 × 720.
    auto model = makeModel(Setup().withSource(path(QStringLiteral("removed.mp4"))).withDuration(3));
    QFuture<QSizeF> size = model->exportRenderSizeForWebcamPass();
    ASSERT_TRUE(waitUntil([&] { return size.isFinished(); }));
    EXPECT_EQ(size.result(), QSizeF(1280, 720));
}
