/*
 * Limits FFmpeg's process-wide logging to errors, once, however many threads call.
 */
#include "media/MediaLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace vesk::media {

void initMediaLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

} // namespace vesk::media
