#pragma once

#include "inspector/StampFilePicker.h"

namespace vesk {

// Asks for one existing PNG file with the desktop's file dialog (the portal's or the
// toolkit's own where the platform provides one, else Qt's), shown free-standing and
// without blocking: open() and a completion, never exec().
class FileDialogStampFilePicker final : public StampFilePicker {
public:
    void pickPng(const QString& prompt, std::function<void(std::optional<QString>)> completion) override;
};

} // namespace vesk
