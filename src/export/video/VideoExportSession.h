#pragma once

#include "export/ExportOutcome.h"
#include "export/video/ExportAudioMix.h"
#include "export/video/VideoExportTimeMap.h"
#include "export/video/VideoFrameSettings.h"
#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include <QFuture>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The webcam movie laid over the frames (where, how, and its mask are in the frame
// settings' `webcam`). Only its pictures are read; its sound never is.
struct VideoExportWebcam {
    QString path;
    // The edit laid onto the webcam movie: the same cuts and speeds, its inserted ranges
    // cut at the webcam movie's end.
    VideoExportComposition composition;
    // The webcam movie's length in source seconds: from there on nothing shows.
    double end = 0;
    // Output time where the webcam is hidden, sorted.
    std::vector<ExportTimeRange> hiddenRanges;
    // The width to decode the webcam frames at (0: their own).
    int decodeWidth = 0;
};

// What one pass of the export writes.
struct VideoExportJob {
    QString sourcePath;
    QString destination;
    // Names the pass in every log line.
    QString label = QStringLiteral("main video");
    VideoExportComposition composition;
    int fps = 30;
    // The size of the written frames (even).
    QSize renderSize;
    // None: the source frames go to the encoder as they are (still re-encoded).
    SharedFrameSettings frameSettings;
    std::vector<ExportAudioTrack> audio;
    // The webcam, decoded on a stage of its own; needs frame settings with a webcam.
    std::optional<VideoExportWebcam> webcam;
    // Files the destination must not be (the source movie, its webcam movie, its
    // project): replacing one would destroy what the export is made from.
    std::vector<QString> protectedPaths;
};

struct VideoExportResult {
    ExportOutcome outcome;
    // The reason to show the user when the export failed for a reason of theirs.
    std::optional<QString> userMessage;
    // Frames whose picture could not be decoded and showed the one before.
    int damagedFrames = 0;
};

// Runs one export pass as a pipeline of named threads meeting through bounded queues:
// export.decode reads the source frames forward through the time map, export.compose
// (one worker per core but one) draws them (on the decoder's own 4:2:0 pictures where
// YuvFrameCompositor can, else in BGRA with VideoFrameCompositor), export.webcam reads the webcam movie's frames
// for the same output times when there is one, the writer encodes them in order (libx264,
// constant quality 18, preset "faster", high profile, B-frames, 4:2:0 BT.709 limited
// range) beside export.audio's mix (AAC 192 kb/s), into a plain MP4. The movie is
// written into a hidden temporary file beside the destination and renamed onto it only
// when complete; whatever the outcome, no temporary file stays and one log line tells
// how it ended. At most 10 frames are in flight between the decoder and the writer, and
// no more than 96 MiB of them (more only to keep every compose worker busy).
//
// GUI thread: started there; `progress` (0...1) and `isCancelled` are called there every
// 200 ms while it runs (no timer when neither is given), and the future finishes there.
namespace VideoExportSession {

inline constexpr int kConstantQuality = 18;
inline constexpr const char* kPreset = "faster";
inline constexpr int kKeyFrameInterval = kExportKeyFrameInterval;
inline constexpr std::int64_t kFramesInFlightBytes = 96LL * 1024 * 1024;
inline constexpr std::int64_t kMostFramesInFlight = 10;

QFuture<VideoExportResult> run(VideoExportJob job, std::function<void(double)> progress = {},
                               std::function<bool()> isCancelled = {});

// The text shown when the destination is the movie the export is made from.
QString sameFileMessage();

// The encoder settings of an export's video track.
media::VideoInputSettings videoSettings(QSize renderSize, int fps);

// Whether source time `sourceSeconds` lies in a range the composition shows.
bool showsSource(const VideoExportComposition& composition, double sourceSeconds);
// Whether the webcam shows at output time `t`, and the time of its own movie then.
std::optional<double> webcamTime(const VideoExportWebcam& webcam, double t);

// How the export reads the source's pictures: converted as the player converts them, so
// an exported frame is the picture the preview showed, and its 4:2:0 colour comes back
// through the encoder as it was (each chroma sample repeated over its 2 x 2 block, which
// the encoder averages back), at a quarter of the filtering converter's cost.
media::MediaReader::Options sourceReaderOptions();

} // namespace VideoExportSession

} // namespace vesk
