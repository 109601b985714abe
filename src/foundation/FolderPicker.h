#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vesk {

// Lets the user choose one existing folder (or create one in the chooser). The widget
// layer implements it with the desktop's folder dialog.
class FolderPicker {
public:
    // The chosen folder's path, or absent when the user cancelled.
    using Completion = std::function<void(const std::optional<QString>& folder)>;

    virtual ~FolderPicker() = default;

    // Shows the chooser with `prompt` as its message, opened in `startDirectory` when one is
    // given, and returns at once; `done` runs later on the GUI thread, exactly once.
    virtual void pickFolder(const QString& prompt, const std::optional<QString>& startDirectory, Completion done) = 0;

    // `done` wrapped so that only the first call reaches it; copies share that guard.
    static Completion answerOnce(Completion done) {
        auto pending = std::make_shared<Completion>(std::move(done));
        return [pending](const std::optional<QString>& folder) {
            if (*pending)
                std::exchange(*pending, nullptr)(folder);
        };
    }
};

} // namespace vesk
