#include "video/model/EditorBackgroundWork.h"

#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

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

void lowerThisThreadsPriority() {
    // Niceness is kept per thread on Linux, and Qt's own thread priorities change nothing
    // under the default scheduling policy; 10 is what the desktop's background work runs at.
    thread_local bool lowered = false;
    if (!lowered) {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        lowered = true;
    }
}

} // namespace

void runAtLowPriority(std::function<void()> work) {
    backgroundPool().start([work = std::move(work)] {
        lowerThisThreadsPriority();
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
