#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <optional>

// The picture of the counter client: the number of its frame as binary blocks, a bar
// that moves every frame, and once in a while the whole window flashed white. Shared
// by the client that draws it and by the tests and benchmark that read it back from a
// recorded movie.
namespace vesk::test::counter {

inline constexpr int kBits = 16;
inline constexpr int kBlock = 24;
inline constexpr int kMargin = 8;
inline constexpr QRgb kBackground = 0xff303030;
inline constexpr QRgb kBitOne = 0xffffffff;
inline constexpr QRgb kBitZero = 0xff000000;
inline constexpr QRgb kBar = 0xff20c020;
// The full-screen Wayland client's colour around its counter picture.
inline constexpr QRgb kSurround = 0xff101018;

inline QSize minimumSize() { return QSize(2 * kMargin + kBits * kBlock, 2 * kMargin + kBlock + 80); }

// The block of bit `bit` (most significant first), window coordinates.
inline QRect blockRect(int bit) { return QRect(kMargin + bit * kBlock, kMargin, kBlock, kBlock); }
// Where the bar moves.
inline QRect barBand(QSize window) { return QRect(0, 2 * kMargin + kBlock, window.width(), 24); }
inline QRect barRect(QSize window, int frame) {
    const QRect band = barBand(window);
    const int travel = std::max(1, band.width() - 8);
    return QRect(band.x() + (frame * 6) % travel, band.y(), 8, band.height());
}
// A patch that is the background except while the window flashes.
inline QRect flashProbe(QSize window) { return QRect(window.width() - 48, window.height() - 48, 40, 40); }

// The frame number drawn at `origin` of `image` (window scaled by `scale` in the
// picture); absent when a block is neither black nor white.
std::optional<int> decode(const QImage& image, QPoint origin, double scale = 1.0);
// Whether the window at `origin` shows its flash.
bool isFlash(const QImage& image, QPoint origin, QSize window, double scale = 1.0);

} // namespace vesk::test::counter
