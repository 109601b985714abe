#pragma once

#include "foundation/AppLogger.h"
#include "recording/CaptureState.h"
#include "recording/values/QualityPreset.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vesk::RecordingLogLines {

// "[Recording] SCStreamConfiguration: 1600×1200 sourceRect=(0.0, 0.0, 800.5, 600.25)";
// "none" for a whole display.
QString configuration(int width, int height, const std::optional<QRectF>& sourceRect);

// "[Recording] Starting recording 1920×1080@30fps sysAudio=true mic=false codec=h264
// quality=standard".
QString start(int width, int height, int fps, bool systemAudio, bool microphone, const QString& codec,
              QualityPreset quality);

// What the stop reports about the writing, in one line.
struct Diagnostics {
    int writerStatus = -1; // -1 without a writer
    bool sessionStarted = false;
    std::int64_t videoFrames = 0;
    std::int64_t missingStatus = 0;
    std::int64_t nonComplete = 0;
    std::int64_t invalidVideoPTS = 0;
    std::int64_t videoPTSRepair = 0;
    std::int64_t audioReject = 0;
    AudioStats audio;
};
QString diagnostics(const Diagnostics& d);

// The warnings about empty or silent audio that follow the diagnostics line.
std::vector<std::pair<LogLevel, QString>> audioWarnings(bool systemAudioEnabled, bool microphoneEnabled, const AudioStats& stats);

// The shortest decimal that reads back as the same float, always with a fraction or an
// exponent: 0 gives "0.0".
QString shortestFloat(float value);

} // namespace vesk::RecordingLogLines
