#pragma once

#include "support/CountingBeeper.h"
#include "support/ManualClock.h"
#include "video/model/VideoEditorVM.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::test {

// Model tests over the real movie player: a 60 s movie of 64x36 at 30 fps (made once per
// process), the player's time and the autosave timer on one ManualClock, beeps counted.
class VideoModelTest : public ::testing::Test {
protected:
    struct Setup {
        // Seconds; the movie's own duration when absent.
        std::optional<double> duration;
        // The movie the editor works on; "Demo.mp4" in the test's folder by default. The
        // model never reads it (the player plays the shared movie).
        std::optional<QString> sourcePath;
        std::optional<QString> webcamPath;
        // "Demo.vesk-video" in the test's folder by default.
        std::optional<VideoEditorVM::ProjectFiles> files;
        // What the shell gives the editor to put files on the clipboard; none by default.
        std::function<bool(const QString&, const QString&)> clipboard;

        Setup& withDuration(double seconds) { duration = seconds; return *this; }
        Setup& withSource(const QString& path) { sourcePath = path; return *this; }
        Setup& withWebcam(const QString& path) { webcamPath = path; return *this; }
        Setup& withClipboard(std::function<bool(const QString&, const QString&)> copy) {
            clipboard = std::move(copy);
            return *this;
        }
        Setup& withFiles(std::optional<QString> target, std::optional<QString> loaded = std::nullopt,
                         const QString& transientName = QString()) {
            files = VideoEditorVM::ProjectFiles{std::move(target), std::move(loaded), transientName};
            return *this;
        }
    };

    static QString moviePath();
    static double movieDuration();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString projectPath() const { return path(QStringLiteral("Demo.vesk-video")); }

    std::unique_ptr<VideoEditorVM> makeModel(const Setup& setup = Setup());
    // The services an opened editor gets: the real player of each file it asks for, on
    // this test's clock, without sound.
    VideoEditorServices services();
    // VideoEditorVM::open with services(), settled.
    std::unique_ptr<VideoEditorVM> openModel(const QString& source, std::optional<QString> opened,
                                             std::optional<QString> library, std::optional<double> duration = {});
    // A copy of the shared movie in the test's folder under `name`.
    QString copyOfMovie(const QString& name) const;

    // Lets queued player calls (ticks, rates, the end) reach the model, and waits out a
    // seek the model made while playing: the player holds its time until the frame there
    // is shown.
    void settle(VideoEditorVM& model);
    // Moves the clock `seconds` ahead in steps of 1/60 s, settling after each.
    void play(VideoEditorVM& model, double seconds);

    ManualClock clock;
    CountingBeeper beeper;

private:
    QTemporaryDir m_dir;
};

} // namespace vesk::test
