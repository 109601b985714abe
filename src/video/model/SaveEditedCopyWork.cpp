/*
 * Wraps a weak reference to the editor in a callable that locks it only when the sheet starts the
 * work, so waiting work does not keep the editor alive.
 */
#include "video/model/SaveEditedCopyWork.h"

#include "video/model/VideoEditorVM.h"

namespace vesk {

ExportWork saveEditedCopyWork(std::weak_ptr<VideoEditorVM> editor) {
    return [editor = std::move(editor)](const ExportSheetHandle& sheet) -> QFuture<ExportOutcome> {
        const std::shared_ptr<VideoEditorVM> model = editor.lock();
        if (!model)
            return finishedExport(ExportOutcome::failure());
        return keepingAlive(model->copyEditedVideo(sheet.progress, sheet.isCancelled), model);
    };
}

} // namespace vesk
