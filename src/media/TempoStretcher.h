#pragma once

#include "foundation/Error.h"
#include "media/MediaHandles.h"

#include <cstdint>
#include <span>
#include <vector>

struct AVFilterContext;

namespace vesk::media {

// Changes the speed of 48 kHz interleaved stereo float sound without changing its pitch.
// The preview and the export both stretch the sound of sped-up and slowed-down spans; they
// share this so a span sounds the same in both.
class TempoStretcher {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // The tempo filter keeps its best quality between half and double speed: other speeds
    // are reached by chaining steps, halvings or doublings first and the remainder last.
    static std::vector<double> steps(double speed);

    static Result<TempoStretcher> make(double speed);

    // Feeds whole frames of `samples`, stamped `pts` (in frames), and appends to `out` what
    // the filter lets out so far.
    Result<void> push(std::span<const float> samples, std::int64_t pts, std::vector<float>& out);
    // Ends the input and appends the rest.
    Result<void> finish(std::vector<float>& out);

private:
    TempoStretcher() = default;
    void drain(std::vector<float>& out);

    FilterGraphPtr m_graph;
    AVFilterContext* m_in = nullptr;
    AVFilterContext* m_out = nullptr;
    FramePtr m_frame;
};

} // namespace vesk::media
