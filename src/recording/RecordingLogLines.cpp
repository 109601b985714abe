/*
 * Turns a recording's settings and counters into the text of its log lines. The functions keep no
 * state and write nothing to the log themselves: they return strings, or level and text pairs, for
 * the caller to log. diagnostics() and audioWarnings() read the same AudioStats, so the warnings
 * agree with the figures printed when both are given one copy.
 */
#include "recording/RecordingLogLines.h"

#include "capture/CaptureGeometry.h"

#include <charconv>

namespace vesk::RecordingLogLines {
namespace {

const QChar kTimes(0x00D7);

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QString configuration(int width, int height, const std::optional<QRectF>& sourceRect) {
    return QStringLiteral("[Recording] SCStreamConfiguration: %1%2%3 sourceRect=%4")
        .arg(width)
        .arg(kTimes)
        .arg(height)
        .arg(sourceRect ? CaptureGeometry::formatRect(*sourceRect) : QStringLiteral("none"));
}

QString start(int width, int height, int fps, bool systemAudio, bool microphone, const QString& codec,
              QualityPreset quality) {
    // The last four texts go into one arg() call, which fills them in a single pass; a percent
    // sign followed by a digit in the codec text is therefore not taken for a placeholder.
    return QStringLiteral("[Recording] Starting recording %1%2%3@%4fps sysAudio=%5 mic=%6 codec=%7 quality=%8")
        .arg(width)
        .arg(kTimes)
        .arg(height)
        .arg(fps)
        .arg(boolText(systemAudio), boolText(microphone), codec, toRaw(quality));
}

QString shortestFloat(float value) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
    // terminating zero, which is why the length is taken from the end pointer.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    // Only a plain integer gets the suffix: 1 becomes "1.0", while "0.5" and "1e+10" stay as they
    // are. The tests for 'n' and 'i' leave "nan" and "inf" alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

QString diagnostics(const Diagnostics& d) {
    const AudioStats& a = d.audio;
    // Each arg() fills the lowest-numbered placeholder left, so the calls below must keep the
    // order of the numbers. With 480 buffers received and 470 appended, the line shows
    // sysAudio=480/470.
    return QStringLiteral("[Recording] writer status=%1 sessionStarted=%2 videoFrames=%3 missingStatus=%4 nonComplete=%5 "
                          "invalidVideoPTS=%6 videoPTSRepair=%7 audioReject=%8 sysAudio=%9/%10 active=%11 max=%12 "
                          "micAudio=%13/%14 active=%15 max=%16")
        .arg(d.writerStatus)
        .arg(boolText(d.sessionStarted))
        .arg(d.videoFrames)
        .arg(d.missingStatus)
        .arg(d.nonComplete)
        .arg(d.invalidVideoPTS)
        .arg(d.videoPTSRepair)
        .arg(d.audioReject)
        .arg(a.systemReceived)
        .arg(a.systemAppended)
        .arg(a.systemActive)
        .arg(shortestFloat(a.systemMaxLevel))
        .arg(a.micReceived)
        .arg(a.micAppended)
        .arg(a.micActive)
        .arg(shortestFloat(a.micMaxLevel));
}

std::vector<std::pair<LogLevel, QString>> audioWarnings(bool systemAudioEnabled, bool microphoneEnabled, const AudioStats& s) {
    std::vector<std::pair<LogLevel, QString>> lines;
    if (systemAudioEnabled) {
        // The checks follow the sound's path from received to written to audible, and the first
        // that fails ends the chain. With nothing received, the later counters are zero as well,
        // and one line names the earliest cause.
        if (s.systemReceived == 0)
            lines.emplace_back(LogLevel::warning,
                               QStringLiteral("[Recording] System audio enabled, but ScreenCaptureKit delivered no system-audio samples"));
        else if (s.systemAppended == 0)
            lines.emplace_back(LogLevel::warning, QStringLiteral("[Recording] System audio enabled, but no system-audio samples were written"));
        else if (s.systemActive == 0)
            lines.emplace_back(LogLevel::info, QStringLiteral("[Recording] System-audio samples written, but measured level is near silence"));
    }
    // A microphone that delivered nothing gives no line here, nor does one whose written sound was
    // silent.
    if (microphoneEnabled && s.micReceived > 0 && s.micAppended == 0)
        lines.emplace_back(LogLevel::warning, QStringLiteral("[Recording] Microphone enabled, but no microphone samples were written"));
    return lines;
}

} // namespace vesk::RecordingLogLines
