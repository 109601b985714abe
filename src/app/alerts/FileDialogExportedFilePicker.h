#pragma once

#include "app/model/ExportedFilePicker.h"

namespace vesk {

// The open panel of an exported file as Qt's own file dialog (the same on every desktop):
// one existing file of the offered kinds, the message as its title and the prompt on its
// accept button.
class FileDialogExportedFilePicker final : public ExportedFilePicker {
public:
    std::optional<QString> chooseExportedFile(const Request& request) override;
};

} // namespace vesk
