#pragma once

#include <QString>

namespace vesk {

// The player's time text: "m:ss" below an hour, "h:mm:ss" from there on, fractions
// dropped. Negative, infinite and not-a-number times read "0:00".
QString formatPlaybackTime(double seconds);

} // namespace vesk
