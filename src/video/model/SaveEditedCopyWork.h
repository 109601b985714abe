#pragma once

#include "export/ExportWork.h"

#include <memory>

namespace vesk {

class VideoEditorVM;

// The work of the "Copying Video…" sheet: the editor's edited movie rendered and put on
// the clipboard, with the sheet's progress and Cancel, its outcome passed on unchanged.
// The editor is held while the copy runs and until the sheet has been told its end (a
// temporary editor has nobody else); an editor already gone when the sheet starts the
// work is a failure.
ExportWork saveEditedCopyWork(std::weak_ptr<VideoEditorVM> editor);

} // namespace vesk
