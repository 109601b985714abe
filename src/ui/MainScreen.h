#pragma once

namespace vesk {

// The height, in device-independent pixels, of the screen whose top-left corner is the
// origin of the virtual desktop (else the primary screen; 0 without screens). Code that
// converts rectangles stored bottom-up into Qt's top-down coordinates flips with it.
double mainScreenHeight();

} // namespace vesk
