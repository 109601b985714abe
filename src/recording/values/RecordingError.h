#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk {

// The writer inputs of a recording's main movie, in this order.
enum class RecordingWriterInputKind {
    video,       // screen frames
    systemAudio, // the system-audio track when the microphone has its own
    microphone,  // the microphone track when system audio has its own
    audio,       // the one audio track when only one source is recorded
};

// "Video", "System Audio", "Microphone" or "Audio", through the localisation lookup.
QString displayName(RecordingWriterInputKind kind);

// Why a recording could not start. The descriptions pass through the localisation lookup
// (the English text when a translation lacks them) before the case's value is filled
// in; the alert of a failed start shows them. Codes follow the order of the cases.
namespace RecordingError {
inline constexpr const char* kDomain = "vesk.recording";
inline constexpr int kWriterInputRejected = 0;
inline constexpr int kTargetWindowNotVisible = 1;
inline constexpr int kAlreadyRecording = 2;
inline constexpr int kDisplayNotFound = 3;
inline constexpr int kWindowNotFound = 4;
inline constexpr int kInvalidConfig = 5;
inline constexpr int kWriterStartFailed = 6;

// "The recording writer rejected the %@ input."
Error writerInputRejected(RecordingWriterInputKind kind);
// "Please switch to the Space containing %@ and try again.", %@ being the title between
// corner brackets, or "the selected window" for an empty title.
Error targetWindowNotVisible(const QString& windowTitle);
// "A recording is already in progress."
Error alreadyRecording();
// "The selected display could not be found."
Error displayNotFound();
// "The selected window could not be found."
Error windowNotFound();
// "The recording configuration is invalid."
Error invalidConfig();
// "The recording writer failed to start."
Error writerStartFailed();

bool isRecordingError(const Error& error);
} // namespace RecordingError

} // namespace vesk
