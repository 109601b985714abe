#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vesk {

// One display of the source picker.
struct DisplayEntry {
    std::uint32_t id = 0;
    // "Display 2  1920×1080": position in the list and the size in logical pixels.
    QString title;
    int width = 0;
    int height = 0;
    // The display's frame in Qt's logical desktop coordinates (y down).
    QRectF screenFrame;
    // Set once the thumbnail has been taken.
    std::optional<QImage> thumbnail;
};

// One window of the source picker.
struct WindowEntry {
    std::uint32_t id = 0;
    // The application's name, " — " and the window's title; the name alone without a title.
    QString title;
    std::optional<QImage> appIcon;
    // The display that holds the window.
    std::uint32_t displayId = 0;
    std::optional<QImage> thumbnail;
    // The window's frame in logical pixels, for the thumbnail's proportions.
    QSizeF frameSize;
};

} // namespace vesk
