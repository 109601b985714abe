#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vesk::panel {

// Where the recording panel goes on one screen, in y-down global logical coordinates.
struct ScreenPlacement {
    QPointF origin;
    // False when every position beside the recorded area was tried and none fitted: the
    // panel then sits in the corner over the area.
    bool clearOfArea = true;
};

// The bottom-right corner of the visible frame `visible`, 24 from its edges; when that
// covers `area`, just below the area, else above it, else to its right, else to its
// left (those two centred on the area vertically within the screen), 12 from it. A
// panel taller than the screen keeps its top on the screen. An area that is empty or
// not finite counts as none. Nothing when the frame or the size is not usable.
std::optional<ScreenPlacement> placeOnScreen(const QRectF& visible, const QSizeF& panel, const std::optional<QRectF>& area);

// The panel's origin over all screens: the target screen's placement when it keeps the
// panel off the area; otherwise the first other screen, nearest to the area first, where
// it does (a recording of a whole monitor puts the panel on its neighbour); otherwise
// the target's corner over the area. Nothing when the target has no usable frame.
std::optional<QPointF> placePanel(const std::vector<QRectF>& visibleFrames, std::size_t target, const QSizeF& panel,
                                  const std::optional<QRectF>& area);

} // namespace vesk::panel
