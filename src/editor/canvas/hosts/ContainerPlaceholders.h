#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace vesk {

// The two views the container shows in place of the canvas, each 800 x 600 on black and
// centred in the editing area: the empty state, and the placeholder while a video loads.
namespace ContainerPlaceholders {

inline constexpr QSize kSize{800, 600};

// "No capture loaded — press Ctrl+Shift+4 to start" with the keys that start an area
// capture now, in the desktop's own notation; without any, where else a capture starts.
QString emptyStateText(const std::optional<QString>& captureKeys);

// A label holding emptyStateText(), named "emptyStateText".
QWidget* makeEmptyStateView(const std::optional<QString>& captureKeys);
// A busy indicator above "Loading video…".
QWidget* makeLoadingVideoView();

// The colour of the placeholders' text: a secondary label on black.
QColor secondaryTextColor();

} // namespace ContainerPlaceholders
} // namespace vesk
