#pragma once

namespace vesk::media {

// FFmpeg writes its diagnostics to stderr; keep them to errors (a damaged packet is
// worth a line, per-frame chatter is not). Idempotent, callable from any thread.
void initMediaLog();

} // namespace vesk::media
