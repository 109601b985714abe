#pragma once

#include <QString>

#include <optional>

namespace vesk::ScrollStitcher {

// How the processing of one captured frame ended; the session loop decides on it.
enum class CaptureOutcome {
    appended,                // registered, and its new rows appended (or the first frame stored)
    appendedUsingPrediction, // appended with the predicted wheel step instead of a measured one
    duplicate,               // no new content: the page did not move
    noMatch,                 // the frame could not be registered
    failed,                  // the capture was cancelled while the frame was processed
    limitExceeded,           // appending would pass the memory limit of the stitched image
    compositionFailed,       // the appended image could not be composed
};

QString toRaw(CaptureOutcome outcome);
std::optional<CaptureOutcome> captureOutcomeFromRaw(const QString& raw);

} // namespace vesk::ScrollStitcher
