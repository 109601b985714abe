#include "app/view/MainWindowServices.h"

#include "capture/CaptureMgr.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"

namespace vesk {

MainWindowServices MainWindowServices::application() {
    return MainWindowServices{Cfg::shared(), Defaults::shared(),
                              [](const CaptureRequest& request) { CaptureMgr::shared().start(request); }};
}

} // namespace vesk
