/*
 * Builds stereo test signals as functions of time and encodes them, one track per signal, beside
 * numbered pictures into a movie file. writeToneMovie evaluates each signal at the absolute time
 * of a sample, so a signal needs no state and stays continuous across buffers. Sound and pictures
 * are appended in turn, one frame and then the sound up to that frame's end. Unlike
 * writePatternMovie, it also writes buffers shorter than a chunk, so the sound reaches its full
 * length.
 */
#include "ToneMovie.h"

#include "PatternMovie.h"

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <numbers>
#include <tuple>

namespace vesk::test {

ToneSignal sineSignal(double frequency, double amplitude) {
    // Captured by value, because the returned function outlives this call's parameters.
    return [frequency, amplitude](double t) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * t));
        return std::pair{value, value};
    };
}

ToneSignal evenSignal(double frequency, double rms) {
    return [frequency, rms](double t) {
        const double phase = 2 * std::numbers::pi * frequency * t;
        // The squares of sine and cosine add up to 1, so the mean square over both channels is
        // amplitude² / 2 at each single sample. An rms of 0.1 therefore needs an amplitude of
        // about 0.1414.
        const double amplitude = rms * std::numbers::sqrt2;
        return std::pair{static_cast<float>(amplitude * std::sin(phase)), static_cast<float>(amplitude * std::cos(phase))};
    };
}

ToneSignal steppedSignal() {
    return [](double t) {
        // The limits belong to the later part: t = 2.0 is already silent and t = 4.0 already has
        // amplitude 0.1.
        const double amplitude = t < 2.0 ? 0.5 : (t < 4.0 ? 0.0 : 0.1);
        const double phase = 2 * std::numbers::pi * 1000.0 * t;
        return std::pair{static_cast<float>(amplitude * std::sin(phase)), static_cast<float>(amplitude * std::cos(phase))};
    };
}

std::optional<QString> writeToneMovie(const QString& path, const ToneMovieSpec& spec) {
    using namespace std::chrono;
    constexpr int kRate = 48000;
    constexpr int kChunk = 1024;
    auto created = media::MediaWriter::create(path, spec.options);
    if (!created)
        return created.error().description;
    media::MediaWriter& writer = **created;
    const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
    media::VideoInputSettings video;
    video.width = spec.size.width();
    video.height = spec.size.height();
    video.averageBitRate = 2'000'000;
    video.expectedFrameRate = spec.fps;
    video.maxKeyFrameInterval = spec.keyFrameInterval;
    video.allowFrameReordering = spec.frameReordering;
    video.queueCapacity = frames + 1;
    auto videoInput = writer.addVideoInput(video);
    if (!videoInput)
        return videoInput.error().description;
    std::vector<media::MediaWriter::InputId> audioInputs;
    // The ids are stored in the order of spec.tracks, since the sample loop pairs audioInputs[t]
    // with spec.tracks[t].
    for (const ToneTrack& track : spec.tracks) {
        media::AudioInputSettings audio;
        audio.title = track.title;
        // Room for every buffer of the clip: the fixture never waits for the encoder.
        audio.queueCapacity = frames * static_cast<int>(std::ceil(double(kRate) / spec.fps / kChunk) + 1) + 4;
        auto input = writer.addAudioInput(audio);
        if (!input)
            return input.error().description;
        audioInputs.push_back(*input);
    }
    if (auto started = writer.startWriting(); !started)
        return started.error().description;
    const nanoseconds origin = seconds(1000);
    writer.startSession(origin);
    std::int64_t nextSample = 0;
    const std::int64_t totalSamples = std::llround(spec.seconds * kRate);
    for (int i = 0; i < frames; ++i) {
        const nanoseconds at = origin + nanoseconds(std::llround(i * 1e9 / spec.fps));
        if (!writer.appendVideoFrame(*videoInput, spec.picture ? spec.picture(i, spec.size) : patternFrame(i, spec.size), at))
            return QStringLiteral("frame %1 refused").arg(i);
        // The last frame takes the sound up to the requested length, which frame ends may miss:
        // 1.01 s at 30 fps rounds to 30 frames ending at sample 48000, while the total is 48480.
        const std::int64_t samplesUpTo = i + 1 == frames ? totalSamples : std::llround((i + 1) * double(kRate) / spec.fps);
        while (nextSample < samplesUpTo) {
            // At 30 fps a frame's 1600 samples go out as buffers of 1024 and 576. That is two per
            // frame, within the three per frame that the queue capacity allows for.
            const int count = static_cast<int>(std::min<std::int64_t>(kChunk, samplesUpTo - nextSample));
            const nanoseconds sampleAt = origin + nanoseconds(nextSample * 1'000'000'000 / kRate);
            // Each track gets the same sample range and timestamp, which keeps the tracks aligned.
            // A track without a signal would throw here, as calling an empty std::function does.
            for (std::size_t t = 0; t < spec.tracks.size(); ++t) {
                QByteArray bytes(static_cast<qsizetype>(count) * 2 * sizeof(float), Qt::Uninitialized);
                auto* out = reinterpret_cast<float*>(bytes.data());
                for (int k = 0; k < count; ++k)
                    std::tie(out[2 * k], out[2 * k + 1]) = spec.tracks[t].signal(double(nextSample + k) / kRate);
                if (!writer.appendAudioSamples(audioInputs[t], bytes, sampleAt))
                    return QStringLiteral("audio at %1 refused").arg(nextSample);
            }
            nextSample += count;
        }
    }
    writer.finishWriting();
    if (!writer.waitForCompletion(seconds(60)))
        return QStringLiteral("finishing timed out");
    // A finished wait may also mean that writing failed, so the status decides, and the bare
    // status number stands in when the writer has no error to give.
    if (writer.status() != media::MediaWriterStatus::completed)
        return writer.error() ? writer.error()->description : QStringLiteral("status %1").arg(media::toInt(writer.status()));
    return std::nullopt;
}

} // namespace vesk::test
