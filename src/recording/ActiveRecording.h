#pragma once

// Internal to the recording engine: what one recording holds while it runs.

#include "media/MediaWriter.h"
#include "platform/AudioCaptureSource.h"
#include "recording/RecordingOptions.h"
#include "recording/ReservedMovieFile.h"
#include "recording/SampleIntake.h"
#include "recording/VideoStage.h"
#include "recording/values/RecordingGeometry.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>
#include <set>

namespace vesk {

// The tick of the elapsed seconds and of the writer-failure check.
inline constexpr auto kDurationTick = std::chrono::seconds(1);

struct ActiveRecording {
    int generation = 0;
    QString outputURL;
    ReservedMovieFile file;
    std::unique_ptr<media::MediaWriter> writer;
    SampleIntake::WriterInputs inputs;
    bool singleAudioMode = false;
    // The stream: the frame clock with its source, and the system audio.
    std::unique_ptr<VideoStage> video;
    std::unique_ptr<AudioCaptureSource> systemAudio;
    bool microphoneRunning = false;
    bool cameraRunning = false;
    std::optional<QString> webcamOutputURL;
    // What this recording records, after the start switched off what could not start.
    RecordingOptions options;
    int fps = 15;
    QRectF recordingAreaRect;
};

} // namespace vesk
