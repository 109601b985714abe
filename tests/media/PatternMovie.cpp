/*
 * Draws test pictures that carry their own frame number, reads that number back from decoded
 * images, and encodes such pictures, with optional tone tracks, into a movie file through
 * MediaWriter. patternFrame and patternFrameIndex share the block layout set by kBits, so they
 * must change together. writePatternMovie has to follow the writer's order: add the inputs, start
 * writing, start the session, append, finish, then wait for completion. The first failure ends it
 * with an error text.
 */
#include "PatternMovie.h"

#include "media/AudioTrackRole.h"

#include <QPainter>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesk::test {
namespace {
// Ten bits hold the numbers 0 to 1023; patternFrame drops higher bits, so frame 1024 reads back as
// 0.
constexpr int kBits = 10;
} // namespace

QImage patternFrame(int index, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A slow colour drift and a moving bar, so the encoder has real motion to code.
    image.fill(QColor::fromHsv((index * 7) % 360, 120, 200));
    QPainter painter(&image);
    painter.fillRect(QRect((index * 5) % size.width(), size.height() / 2, size.width() / 8, size.height() / 3), Qt::darkBlue);
    // At 320 pixels wide a block is 32 pixels square. Bit 0 is leftmost, so index 5 (binary 101)
    // paints blocks 0 and 2 white and the others black.
    const int block = size.width() / kBits;
    for (int bit = 0; bit < kBits; ++bit)
        painter.fillRect(QRect(bit * block, 0, block, block), (index >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

std::optional<int> patternFrameIndex(const QImage& image) {
    const int block = image.width() / kBits;
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The centre of a block lies farthest from its edges, where compression and scaling blur
        // black into white.
        const int gray = qGray(image.pixel(bit * block + block / 2, block / 2));
        // A grey from 81 to 174 is neither colour for certain, and one doubtful block rejects the
        // whole number rather than yielding a wrong one.
        if (gray > 80 && gray < 175)
            return std::nullopt;
        if (gray >= 175)
            index |= 1 << bit;
    }
    return index;
}

QByteArray sineSamples(std::int64_t first, int frames, int sampleRate, int channels) {
    QByteArray bytes(static_cast<qsizetype>(frames) * channels * sizeof(float), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < frames; ++i) {
        // The phase comes from the absolute sample number, so consecutive chunks join without a
        // jump.
        const float value = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * double(first + i) / sampleRate));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = value;
    }
    return bytes;
}

std::optional<QString> writePatternMovie(const QString& path, const PatternMovieSettings& clip) {
    using namespace std::chrono;
    auto created = media::MediaWriter::create(path, clip.options);
    if (!created)
        return created.error().description;
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = clip.size.width();
    video.height = clip.size.height();
    video.averageBitRate = 2'000'000;
    video.expectedFrameRate = clip.fps;
    video.maxKeyFrameInterval = clip.keyFrameInterval;
    const int frames = static_cast<int>(std::lround(clip.seconds * clip.fps));
    // Room for the whole clip: the fixture never has to wait for the encoder.
    video.queueCapacity = frames + 1;
    auto videoInput = writer.addVideoInput(video);
    if (!videoInput)
        return videoInput.error().description;
    std::vector<media::MediaWriter::InputId> audioInputs;
    for (int track = 0; track < clip.audioTracks; ++track) {
        media::AudioInputSettings audio;
        media::setAudioTrackRoleTitle(audio, track == 1);
        // Two seconds give 93.75 chunks, cut to 93 and raised to 95, while the loop below appends
        // 93.
        audio.queueCapacity = static_cast<int>(clip.seconds * 48000 / 1024) + 2;
        auto input = writer.addAudioInput(audio);
        if (!input)
            return input.error().description;
        audioInputs.push_back(*input);
    }
    if (auto started = writer.startWriting(); !started)
        return started.error().description;
    // Source times on an arbitrary clock, as a capture delivers them.
    const nanoseconds origin = seconds(1000);
    writer.startSession(origin);
    constexpr int kChunk = 1024;
    std::int64_t nextSample = 0;
    for (int i = 0; i < frames; ++i) {
        // Computed from the index rather than by adding up a rounded frame length, so rounding
        // errors do not accumulate.
        const nanoseconds at = origin + nanoseconds(std::llround(i * 1e9 / clip.fps));
        if (!writer.appendVideoFrame(*videoInput, clip.frame ? clip.frame(i, clip.size) : patternFrame(i, clip.size), at))
            return QStringLiteral("frame %1 refused").arg(i);
        const std::int64_t samplesUpTo = std::llround((i + 1) * 48000.0 / clip.fps);
        // Only whole chunks are appended, and the remainder waits for the next frame: at 30 fps
        // frame 0 allows 1600 samples, so 1024 go out and 576 stay. What is left after the last
        // frame is not written, so two seconds of sound end 768 samples (16 ms) early.
        while (nextSample + kChunk <= samplesUpTo) {
            const nanoseconds sampleAt = origin + nanoseconds(nextSample * 1'000'000'000 / 48000);
            for (auto input : audioInputs) {
                if (!writer.appendAudioSamples(input, sineSamples(nextSample, kChunk), sampleAt))
                    return QStringLiteral("audio at %1 refused").arg(nextSample);
            }
            nextSample += kChunk;
        }
    }
    writer.finishWriting();
    if (!writer.waitForCompletion(seconds(60)))
        return QStringLiteral("finishing timed out");
    if (writer.status() != media::MediaWriterStatus::completed)
        return writer.error() ? writer.error()->description : QStringLiteral("status %1").arg(media::toInt(writer.status()));
    return std::nullopt;
}

} // namespace vesk::test
