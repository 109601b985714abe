#pragma once

namespace vesk::RegistrationRules {

// The advance expected of a first scroll step: 0.6 of the frame height, rounded half away
// from zero.
int defaultAdvance(int frameHeight);

// Whether an advance found against the stitched tail is believable after the given prior
// (0 or less: no prior); `defaultAdvance` stands in for a prior of 0.
bool acceptsTailAdvance(int advance, int priorAdvance, int defaultAdvance, int frameHeight);

// Whether a predicted step of `step` rows may be appended to a frame of width x height.
bool allowsPredictedStep(int step, int width, int height);

} // namespace vesk::RegistrationRules
