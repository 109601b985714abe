// Trim Borders: the composite cut to its content, handed on for a new editor.

#include "editor/ContentBounds.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "foundation/NotificationHub.h"

#include <QVariant>

namespace vesk {

bool EditorVM::trimBorders() {
    const std::optional<QImage> composite = renderComposite();
    if (!composite)
        return false;
    std::optional<QImage> trimmed = trimmedToContent(*composite);
    if (!trimmed)
        return false;
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kTrimCompleted),
                                   QVariant::fromValue(std::move(*trimmed)));
    return true;
}

} // namespace vesk
