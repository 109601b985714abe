#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vesk {

// Asks the user for one PNG file to import as a stamp. The panel holds the picker behind
// this interface so the import flow runs the same with the desktop's dialog and in tests.
class StampFilePicker {
public:
    virtual ~StampFilePicker() = default;
    // Starts the question and returns; `completion` is called once, on the GUI thread,
    // with the chosen path or nothing when the user cancelled.
    virtual void pickPng(const QString& prompt, std::function<void(std::optional<QString>)> completion) = 0;
};

} // namespace vesk
