// loadWaveforms as a process of its own, so that its time and peak memory compare with
// the ffmpeg process that computes the same levels: media_waveform_process MOVIE SECONDS
#include "media/AudioWaveformSampler.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const auto waveforms = vesk::media::AudioWaveformSampler::loadWaveforms(QString::fromLocal8Bit(argv[1]), std::atof(argv[2]));
    if (!waveforms || !waveforms->first || !waveforms->second) {
        std::fprintf(stderr, "no waveforms\n");
        return 1;
    }
    std::printf("%zu %zu\n", waveforms->first->levels.size(), waveforms->second->levels.size());
    return 0;
}
