#pragma once

#include "foundation/FolderPicker.h"

#include <QString>

namespace vesk {

// Chooses a folder with the desktop's folder dialog (the portal's or the toolkit's own
// where the platform provides one, else Qt's), shown free-standing and without blocking:
// open() and a completion, never exec().
class FileDialogFolderPicker : public FolderPicker {
public:
    void pickFolder(const QString& prompt, const std::optional<QString>& startDirectory, Completion done) override;
};

// The alert of a chosen folder that cannot be used, naming the folder and the reason; shown
// without blocking. Its object name is "folderRefusedAlert".
void showFolderRefusedAlert(const QString& folder, const QString& reason);

} // namespace vesk
