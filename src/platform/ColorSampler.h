#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// A colour as four sRGB components, nominally 0 to 1.
struct SRGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const SRGBColor&) const = default;
};

// Lets the user pick the colour of one pixel anywhere on the screen.
//
// pick() starts one pick; `done` runs exactly once, on the GUI thread and never inside
// pick() itself, with the picked colour (alpha 1) or with nothing when the user cancelled
// or the pick could not run. A pick started while another runs ends at once as cancelled.
// Destroying the sampler ends a running pick without calling `done`.
class ColorSampler {
public:
    using Completion = std::function<void(std::optional<SRGBColor>)>;

    virtual ~ColorSampler() = default;
    virtual void pick(Completion done) = 0;

protected:
    // Runs done(color) from the event loop of the GUI thread, unless this sampler has
    // been destroyed by then.
    void answerLater(Completion done, std::optional<SRGBColor> color);

private:
    // Expires with the sampler, so that an answer queued for delivery is dropped with it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vesk
