#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QWidget;

namespace vesk {

// The two views the container shows in place of the canvas, each 800 x 600 on black and
// centred in the editing area: the empty state, and the placeholder while a video loads.
namespace ContainerPlaceholders {

inline constexpr QSize kSize{800, 600};

// The shortcut that starts an area capture, in the desktop's own notation.
QString captureShortcutText();
// "No capture loaded — press Ctrl+Shift+4 to start".
QString emptyStateText();

// A label holding emptyStateText().
QWidget* makeEmptyStateView();
// A busy indicator above "Loading video…".
QWidget* makeLoadingVideoView();

// The colour of the placeholders' text: a secondary label on black.
QColor secondaryTextColor();

} // namespace ContainerPlaceholders
} // namespace vesk
