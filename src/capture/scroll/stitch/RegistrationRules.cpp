/*
 * Pure arithmetic on row counts that judges whether an advance or a step is believable, with
 * limits that scale with the prior and the frame height.
 */
#include "capture/scroll/stitch/RegistrationRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk::RegistrationRules {

int defaultAdvance(int frameHeight) {
    return std::max(0, static_cast<int>(std::lround(0.6 * frameHeight)));
}

namespace {
bool isNear(int advance, int expected) {
    const int d = std::abs(advance - expected);
    // The two tolerances meet at 144 (144 / 3 = 48); an expected 300 accepts 200 to 400.
    return expected < 144 ? d <= 48 : d <= expected / 3;
}
} // namespace

bool acceptsTailAdvance(int advance, int priorAdvance, int defaultAdvanceRows, int frameHeight) {
    if (priorAdvance > 0) {
        if (isNear(advance, priorAdvance))
            return true;
        const int m = priorAdvance <= 240 ? 120 : priorAdvance / 2;
        return advance <= std::min(frameHeight - 8, priorAdvance + m);
    }
    if (priorAdvance == 0 && defaultAdvanceRows > 0 && isNear(advance, defaultAdvanceRows))
        return true;
    // Both branches give 80 at height 640; a frame of 800 rows must keep 100 overlapping, so 700
    // is the limit.
    const int k = frameHeight >= 640 ? frameHeight / 8 : 80;
    return advance <= frameHeight - k;
}

bool allowsPredictedStep(int step, int width, int height) {
    return width >= 1 && height >= 1 && step >= 8 && step <= std::min(height - 8, static_cast<int>(0.75 * height));
}

} // namespace vesk::RegistrationRules
