#pragma once

#include <QPointer>

#include <functional>

namespace vesk {

class VideoEditorVM;

// How the video editor hands work to other threads and takes results back. Internal to
// the model.
namespace videowork {

// Runs `work` on the editor's pool of background threads, at the low priority of work
// nobody waits for (the loads of an opened recording, moving folders to the Trash).
void runAtLowPriority(std::function<void()> work);

// Calls `apply` with the model on the GUI thread, later; nothing when the model is gone
// by then. Any thread may call it: the model is only looked at on the GUI thread.
void deliverToModel(QPointer<VideoEditorVM> model, std::function<void(VideoEditorVM&)> apply);

// Runs `work` on the GUI thread, later.
void deliverToGuiThread(std::function<void()> work);

// Waits until no background work runs or is queued, at most `msecs`; true when idle. For
// tests and measurements that must know the loads have ended.
bool waitForBackgroundWork(int msecs);

} // namespace videowork
} // namespace vesk
