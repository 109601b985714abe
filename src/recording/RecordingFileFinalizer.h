#pragma once

#include "foundation/Error.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::media {
class MediaWriter;
}

namespace vesk {

// Ends one movie writer when a recording stops and judges its file: the finished movie,
// an incomplete file kept on disk for later recovery, or an empty leftover that is
// deleted. Called once for the main movie and once for the separate webcam movie.
namespace RecordingFileFinalizer {

struct Result {
    // The writer finished completely and the file holds data: the usable movie.
    std::optional<QString> savedURL;
    // The file stays on disk without being a finished movie (incomplete, unreadable
    // attributes, a deletion that failed, a finish that did not end in time).
    std::optional<QString> recoveryURL;

    bool operator==(const Result&) const = default;
};

// What a recording killed outright (the process ended, the machine off) may lose at
// most is the fragment still being gathered plus the frames inside the encoder: a new
// fragment at least every fragmentInterval in both movie files, whether or not a
// keyframe comes, and at most maxEncoderDelay of frames held by the encoder keep it
// under a second. Fragments are cut on time rather than by more keyframes, which under
// the recording's fixed bit rate would cost picture quality; a fragment need not start
// with a keyframe for the file to play from its start. Each adds a few hundred bytes of
// index.
struct CrashBound {
    // Zero: fragments close at keyframes only.
    std::chrono::milliseconds fragmentInterval{500};
    // Zero: the encoder holds what its preset and threads make it hold.
    std::chrono::milliseconds maxEncoderDelay{250};

    bool operator==(const CrashBound&) const = default;
};

// How long finishing may take before the file is kept for recovery instead: a stalled
// write (a full or hung file system) must not hold the stop forever.
struct FinishLimit {
    std::chrono::nanoseconds base = std::chrono::seconds(10);
    // One more second for each this many bytes still queued when the finish starts.
    std::int64_t bytesPerExtraSecond = 100LL * 1000 * 1000;
    std::chrono::nanoseconds limitFor(std::int64_t queuedBytes) const;
};

// `finish` true: a writing writer is finished and waited for (within `limit`); false: a
// writing writer is cancelled. Then the file at `url` is judged by its own size (lstat;
// a symbolic link is judged, never followed): data and a completed writer give
// savedURL; data otherwise gives recoveryURL; an empty file is unlinked (gone, nothing
// left) or kept for recovery when that fails; a vanished file gives nothing. Failures
// are logged, never returned. Blocks the calling thread; run it off the GUI thread.
Result finalize(media::MediaWriter* writer, const std::optional<QString>& url, bool finish, const FinishLimit& limit = {});

// The error of a writer that has failed, for the check the recording runs every second;
// none for no writer or one that has not failed.
std::optional<Error> writerFailure(const media::MediaWriter* writer);

// The code of the error a failed writer reports when it has none of its own.
inline constexpr int kUnknownWriterErrorCode = -11800;

} // namespace RecordingFileFinalizer
} // namespace vesk
