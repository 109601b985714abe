#include "video/model/EditorBackgroundWork.h"

#include "foundation/BackgroundPriority.h"
#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace vesk::videowork {
namespace {

QThreadPool& backgroundPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives as long as the process; idle threads end on their own
        p->setObjectName(QStringLiteral("vesk.video.loads"));
        p->setMaxThreadCount(4); // the three loads of an opening, and a Trash move beside them
        return p;
    }();
    return *pool;
}

} // namespace

void runAtLowPriority(std::function<void()> work) {
    backgroundPool().start([work = std::move(work)] {
        lowerThisThreadToBackground();
        work();
    });
}

void deliverToModel(QPointer<VideoEditorVM> model, std::function<void(VideoEditorVM&)> apply) {
    deliverToGuiThread([model, apply = std::move(apply)] {
        if (model)
            apply(*model);
    });
}

void deliverToGuiThread(std::function<void()> work) {
    // The application object outlives every editor; a call queued after it is gone is
    // dropped with the event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool waitForBackgroundWork(int msecs) { return backgroundPool().waitForDone(msecs); }

} // namespace vesk::videowork
