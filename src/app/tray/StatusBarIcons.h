#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace vesk::StatusBarIcons {

// The tray's mark: black for light panels, white for dark ones (the application's palette
// tells which), or null when the resource cannot be read.
QImage mark(bool darkPanel, int pixelSize);
// The mark's silhouette filled with `color`.
QImage tinted(const QImage& mark, const QColor& color);

// The three pictures of the tray item. Each is made anew when asked for, so a change of the
// palette shows at the next change of the picture.
QIcon normal();
QIcon recording();
QIcon capturing();

// Whether the application's palette is a dark one.
bool paletteIsDark();

} // namespace vesk::StatusBarIcons
