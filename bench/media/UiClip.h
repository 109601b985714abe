#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vesk::bench {

// A screen recording as the GIF export meets it: a static desktop (gradient wallpaper,
// top bar, dock, an editor and a file browser full of text) with one window dragged
// slowly around by the pointer. Frame `index` of a clip at `fps`.
QImage uiClipFrame(int index, int fps, QSize size = QSize(1920, 1080));

// Writes `seconds` of the clip at `fps` as H.264 with our writer, at the recording bit
// rate, unless `path` already exists. Returns an error text on failure.
std::optional<QString> writeUiClip(const QString& path, double seconds, int fps, QSize size = QSize(1920, 1080));

} // namespace vesk::bench
