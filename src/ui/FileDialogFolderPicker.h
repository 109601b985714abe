#pragma once

#include "foundation/FolderPicker.h"

namespace vesk {

// Chooses a folder with the desktop's folder dialog (the portal's or the toolkit's own
// where the platform provides one, else Qt's), shown free-standing and without blocking:
// open() and a completion, never exec().
class FileDialogFolderPicker : public FolderPicker {
public:
    void pickFolder(const QString& prompt, const std::optional<QString>& startDirectory, Completion done) override;
};

} // namespace vesk
