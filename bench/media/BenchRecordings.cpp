/*
 * Produces synthetic screen recordings on demand and reads the frame number back out of their
 * pictures. A request picks its settings with specOf, reuses a finished file of that name if there
 * is one, and otherwise has write encode it under a temporary name. write draws the desktop once,
 * then for each frame paints the motion over a copy, appends it, and appends the sound that is due
 * by the end of that frame. drawFrame stamps the index as a strip of black and white blocks which
 * recordingFrameIndex decodes, so both must agree on the strip's layout.
 */
#include "BenchRecordings.h"

#include "media/AudioTrackRole.h"
#include "media/MediaWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace vesk::bench {
namespace {

using namespace std::chrono;

// Sixteen bits count to 65,535, enough for the longest recording: 600 s at 30 fps is 18,000
// frames. The strip takes 16 * 32 = 512 pixels of the top edge. Files already written keep the
// layout they were made with, so a change here calls for deleting them.
constexpr int kBits = 16;
constexpr int kBlock = 32;
constexpr int kRate = 48000;
constexpr int kChunk = 1024;

// The name is also the key under which a recording is reused, so changed settings under an old
// name have no effect until the old file is deleted. keyFrameInterval counts frames: 300 at 30 fps
// is a key frame every 10 s.
struct Spec {
    const char* name;
    double seconds;
    int fps;
    int keyFrameInterval;
    std::int64_t bitRate;
};

Spec specOf(BenchRecording recording) {
    switch (recording) {
    case BenchRecording::tenMinutesKeyEvery2s:
        return {"rec-10min-key2s.mp4", 600, 30, 60, 8'000'000};
    case BenchRecording::tenMinutesKeyEvery10s:
        return {"rec-10min-key10s.mp4", 600, 30, 300, 8'000'000};
    case BenchRecording::minuteAt60fps:
        return {"rec60.mp4", 60, 60, 120, 12'000'000};
    case BenchRecording::minuteAt30fps:
        return {"rec30.mp4", 60, 30, 60, 8'000'000};
    }
    return {};
}

// A desktop with a few windows of text, drawn once.
QImage desktop() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(40, 70, 120));
    sky.setColorAt(1, QColor(150, 90, 60));
    painter.fillRect(image.rect(), sky);
    const QRect windows[] = {{120, 140, 900, 700}, {1000, 220, 780, 560}};
    for (const QRect& window : windows) {
        painter.fillRect(window, QColor(245, 245, 240));
        painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 36)), QColor(210, 210, 215));
        painter.setPen(Qt::black);
        for (int line = 0; line < (window.height() - 60) / 22; ++line)
            painter.drawText(window.left() + 16, window.top() + 64 + line * 22,
                             QStringLiteral("%1  The quick brown fox jumps over the lazy dog; 0123456789 (%2)")
                                 .arg(line, 3)
                                 .arg(line * 37 % 101));
    }
    return image;
}

void drawFrame(QImage& frame, const QImage& base, int index, int fps) {
    // A deep copy starts every frame from the clean desktop, so nothing painted for the previous
    // frame remains.
    frame = base.copy();
    QPainter painter(&frame);
    // A moving picture in one window, a pointer and a line being typed: the motion of a
    // screen recording.
    const double t = double(index) / fps;
    const QRect video(1040, 300, 640, 360);
    QLinearGradient moving(video.topLeft(), video.bottomRight());
    // The hue moves 40 degrees a second and wraps after 9 s. At t = 8 the two ends have hues 320
    // and 440 % 360 = 80.
    moving.setColorAt(0, QColor::fromHsv(int(t * 40) % 360, 200, 220));
    moving.setColorAt(1, QColor::fromHsv(int(t * 40 + 120) % 360, 200, 120));
    painter.fillRect(video, moving);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(video.left() + 320 + 250 * std::sin(t * 1.3), video.top() + 180 + 120 * std::cos(t * 0.9)), 40, 40);
    painter.fillRect(QRectF(960 + 700 * std::sin(t * 0.7), 540 + 400 * std::cos(t * 0.5), 14, 22), Qt::black);
    painter.setPen(Qt::darkBlue);
    painter.drawText(140, 820, QStringLiteral("Typing at %1 s: ").arg(t, 0, 'f', 2) + QString(index % 60, QLatin1Char('x')));
    // Painted last so that nothing covers the strip. The lowest bit is leftmost: index 5 gives
    // white blocks 0 and 2 and black ones elsewhere.
    for (int bit = 0; bit < kBits; ++bit)
        painter.fillRect(QRect(bit * kBlock, 0, kBlock, kBlock), (index >> bit) & 1 ? Qt::white : Qt::black);
}

// System audio: a chord that swells and fades; microphone: speech-like bursts.
void audioChunk(std::vector<float>& out, std::int64_t first, bool microphone) {
    out.resize(kChunk * 2);
    for (int i = 0; i < kChunk; ++i) {
        // Time is taken from the absolute sample number, not from the start of the chunk, so the
        // waves run on without a jump between chunks.
        const double t = double(first + i) / kRate;
        double v;
        if (microphone) {
            const bool talking = std::fmod(t, 1.7) < 1.1;
            v = talking ? 0.3 * std::sin(2 * std::numbers::pi * (180 + 40 * std::sin(t * 7)) * t) : 0.0;
        } else {
            const double swell = 0.5 + 0.5 * std::sin(t * 0.4);
            v = swell * (0.2 * std::sin(2 * std::numbers::pi * 220 * t) + 0.15 * std::sin(2 * std::numbers::pi * 277 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 330 * t));
        }
        // Left and right get the same value, interleaved, which is why the buffer holds 2 * kChunk
        // floats.
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
}

// Polls until the input accepts more data. It gives up once the writer is no longer in the writing
// state, since a writer that has failed might otherwise be waited for without end.
bool waitForRoom(const media::MediaWriter& writer, media::MediaWriter::InputId input) {
    while (!writer.isReadyForMoreMediaData(input)) {
        if (writer.status() != media::MediaWriterStatus::writing)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

bool write(const QString& path, const Spec& spec) {
    auto created = media::MediaWriter::create(path);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error().description));
        return false;
    }
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = 1920;
    video.height = 1080;
    video.averageBitRate = spec.bitRate;
    video.maxKeyFrameInterval = spec.keyFrameInterval;
    video.expectedFrameRate = spec.fps;
    const auto videoInput = writer.addVideoInput(video);
    media::AudioInputSettings system;
    media::setAudioTrackRoleTitle(system, false);
    media::AudioInputSettings microphone;
    media::setAudioTrackRoleTitle(microphone, true);
    const auto systemInput = writer.addAudioInput(system);
    const auto microphoneInput = writer.addAudioInput(microphone);
    if (!videoInput || !systemInput || !microphoneInput || !writer.startWriting())
        return false;
    // Picture and sound times are both offset by this origin, so frame 0 and sample 0 start
    // together at 1000 s.
    const nanoseconds origin = seconds(1000);
    writer.startSession(origin);
    const QImage base = desktop();
    QImage frame;
    std::vector<float> samples;
    std::int64_t nextSample = 0;
    const int frames = static_cast<int>(spec.seconds * spec.fps);
    for (int i = 0; i < frames; ++i) {
        drawFrame(frame, base, i, spec.fps);
        if (!waitForRoom(writer, *videoInput) ||
            !writer.appendVideoFrame(*videoInput, frame, origin + nanoseconds(std::llround(i * 1e9 / spec.fps))))
            return false;
        // The sample position at which frame i ends. At 30 fps a frame spans 1600 samples, so
        // frame 0 allows one chunk of 1024 and frame 1, ending at 3200, allows two more. Counting
        // from the start rather than adding up per frame keeps rounding from accumulating.
        const std::int64_t upTo = std::llround((i + 1) * double(kRate) / spec.fps);
        // Only whole chunks are written. A minute has 2,880,000 samples, or 2812.5 chunks, so its
        // last 512 samples are left out; ten minutes divide evenly.
        for (; nextSample + kChunk <= upTo; nextSample += kChunk) {
            // Multiplying before dividing keeps the precision, and 64 bits hold it: 28,800,000
            // samples times 1e9 is about 2.9e16.
            const nanoseconds at = origin + nanoseconds(nextSample * 1'000'000'000 / kRate);
            for (const auto& [input, isMicrophone] : {std::pair{*systemInput, false}, std::pair{*microphoneInput, true}}) {
                audioChunk(samples, nextSample, isMicrophone);
                const QByteArray bytes(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
                if (!waitForRoom(writer, input) || !writer.appendAudioSamples(input, bytes, at))
                    return false;
            }
        }
        if (i % (spec.fps * 60) == 0)
            std::fprintf(stderr, "writing %s: %d s\n", spec.name, i / spec.fps);
    }
    // Finishing goes on after this call returns, so the result counts only once the writer reports
    // completion within five minutes.
    writer.finishWriting();
    return writer.waitForCompletion(minutes(5)) && writer.status() == media::MediaWriterStatus::completed;
}

} // namespace

int benchRecordingFps(BenchRecording recording) { return specOf(recording).fps; }

std::optional<QString> benchRecording(BenchRecording recording) {
    const Spec spec = specOf(recording);
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/recordings"));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(QString::fromLatin1(spec.name));
    if (QFile::exists(path))
        return path;
    // Encoding goes to a side name and is renamed only when complete. An interrupted run therefore
    // leaves no file that the existence check above would take for a finished recording.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!write(partial, spec) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return std::nullopt;
    }
    return path;
}

// Expects the frame at its recorded size, because the blocks are looked up at fixed pixel
// positions; only the width is checked.
std::optional<int> recordingFrameIndex(const QImage& frame) {
    if (frame.width() < kBits * kBlock)
        return std::nullopt;
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The middle of a block is sampled, 16 pixels from its edges, where compression blurs the
        // least.
        const int gray = qGray(frame.pixel(bit * kBlock + kBlock / 2, kBlock / 2));
        // Black and white should come back near 0 and 255. A middle gray makes the whole number
        // unreadable, since a single wrong bit would name a different frame.
        if (gray > 80 && gray < 175)
            return std::nullopt;
        if (gray >= 175)
            index |= 1 << bit;
    }
    return index;
}

} // namespace vesk::bench
