#pragma once

namespace vesk::media {

// The program loads FFmpeg the first time it calls into it (cmake/LazyLink.cmake), which
// maps some ninety libraries: about a twentieth of a second. Called when a user starts on
// the way to a recording, this has a worker make that first call while they choose what
// to record, so that the take starts as quickly as if the libraries had been there from
// the start. Once per run; returns at once; any thread.
void preloadCodecLibraries();

} // namespace vesk::media
