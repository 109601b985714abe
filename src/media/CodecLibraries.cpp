#include "media/CodecLibraries.h"

#include <QThreadPool>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vesk::media {

void preloadCodecLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] {
            // One call into each library binds it, and the loader maps it with all it needs.
            avformat_version();
            avcodec_version();
            avfilter_version();
            avutil_version();
            swscale_version();
            swresample_version();
        });
    });
}

} // namespace vesk::media
