/*
 * Supplies the shared objects that a main window runs on when its maker passes no services of its
 * own.
 */
#include "app/view/MainWindowServices.h"

#include "capture/CaptureMgr.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"

namespace vesk {

MainWindowServices MainWindowServices::application() {
    // Values are matched to the struct's fields by position; CaptureMgr::shared() is called only
    // when a capture starts, not here.
    return MainWindowServices{Cfg::shared(), Defaults::shared(), HistoryStore::shared(), ThumbnailCache::shared(),
                              [](const CaptureRequest& request) { CaptureMgr::shared().start(request); },
                              SystemClock::shared()};
}

} // namespace vesk
