#pragma once

#include "platform/atspi/AccessibilityScrollLocator.h"

#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk::atspi {

// What the selection overlay needs of the accessibility searches while the pointer moves:
// whether asking can be of use, and a snap area found off the GUI thread.
class SnapAreaScanner {
public:
    virtual ~SnapAreaScanner() = default;
    // False once accessibility is known to be off.
    virtual bool maybeTrusted() const = 0;
    // `done` runs later on the GUI thread, unless `context` is gone by then.
    virtual void locateSnapArea(std::int64_t pid, const QPointF& point, const AccessibleWindowHint& window, QObject* context,
                                std::function<void(std::optional<AccessibilitySnapArea>)> done) = 0;
};

} // namespace vesk::atspi
