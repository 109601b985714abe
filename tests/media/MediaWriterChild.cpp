// A separate process for the writer tests that end a process: it writes a movie with
// MediaWriter and is then killed (a fragmented file must survive), or runs under a file
// size limit (a real EFBIG).
//
//   media_writer_child fragments <path>   write 95 frames, say "appended", wait to be killed
//   media_writer_child efbig <path> <bytes>   write 2 s under RLIMIT_FSIZE, print the outcome

#include "PatternMovie.h"

#include "media/MediaWriter.h"

#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono;

namespace {

int writeFragmentsAndWait(const QString& path) {
    auto created = media::MediaWriter::create(path);
    if (!created)
        return 2;
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = 320;
    video.height = 240;
    video.averageBitRate = 1'000'000;
    video.expectedFrameRate = 30;
    video.maxKeyFrameInterval = 30;
    video.queueCapacity = 100;
    media::AudioInputSettings audio;
    audio.queueCapacity = 200;
    auto videoInput = writer.addVideoInput(video);
    auto audioInput = writer.addAudioInput(audio);
    if (!videoInput || !audioInput || !writer.startWriting())
        return 3;
    writer.startSession(nanoseconds(0));
    std::int64_t nextSample = 0;
    for (int i = 0; i < 95; ++i) {
        if (!writer.appendVideoFrame(*videoInput, test::patternFrame(i, QSize(320, 240)), nanoseconds(i * 1'000'000'000LL / 30)))
            return 4;
        while (nextSample + 1024 <= (i + 1) * 1600) {
            writer.appendAudioSamples(*audioInput, test::sineSamples(nextSample, 1024), nanoseconds(nextSample * 1'000'000'000LL / 48000));
            nextSample += 1024;
        }
    }
    std::printf("appended\n");
    std::fflush(stdout);
    // Until the test kills us.
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) != 0) {
    }
    return 0;
}

int writeUnderLimit(const QString& path, long bytes) {
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    // Without this the kernel ends the process at the limit instead of failing the write.
    std::signal(SIGXFSZ, SIG_IGN);
    auto created = media::MediaWriter::create(path);
    if (!created)
        return 3;
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = 320;
    video.height = 240;
    video.averageBitRate = 2'000'000;
    video.expectedFrameRate = 30;
    // Fragments of a third of a second, so several are whole before the limit.
    video.maxKeyFrameInterval = 10;
    video.queueCapacity = 100;
    auto videoInput = writer.addVideoInput(video);
    if (!videoInput || !writer.startWriting())
        return 4;
    writer.startSession(nanoseconds(0));
    for (int i = 0; i < 60; ++i) {
        if (!writer.isReadyForMoreMediaData(*videoInput))
            break;
        writer.appendVideoFrame(*videoInput, test::patternFrame(i, QSize(320, 240)), nanoseconds(i * 1'000'000'000LL / 30));
    }
    writer.finishWriting();
    writer.waitForCompletion(seconds(60));
    const auto error = writer.error();
    std::printf("status=%d\n", media::toInt(writer.status()));
    if (error) {
        std::printf("code=%d\n", error->underlying ? error->underlying->code : 0);
        std::printf("text=%s\n", qPrintable(error->description));
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "fragments") == 0)
        return writeFragmentsAndWait(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "efbig") == 0)
        return writeUnderLimit(QString::fromLocal8Bit(argv[2]), std::atol(argv[3]));
    std::fprintf(stderr, "usage: media_writer_child fragments <path> | efbig <path> <bytes>\n");
    return 1;
}
