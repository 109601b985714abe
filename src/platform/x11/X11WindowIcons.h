#pragma once

#include <QImage>

#include <cstdint>
#include <span>

namespace vesk::x11 {

class XcbConnection;

// The icons a window names in _NET_WM_ICON. The property comes from another client and
// is read as outside input: each icon is a width, a height and width × height ARGB words,
// and an icon whose sides are out of range or whose pixels run past the end stops the
// reading there (the icons before it still count).
namespace X11WindowIcons {

// The largest side an icon may claim; beyond it the rest of the property is skipped.
inline constexpr std::uint32_t kMaxSide = 1024;

// The icon of `words` whose larger side is nearest `preferredSide` (the larger one on a
// tie), as a premultiplied ARGB image; null when the data holds no readable icon.
QImage chooseIcon(std::span<const std::uint32_t> words, int preferredSide);

// Reads the property of `window` and chooses from it; null when the window has none.
QImage read(XcbConnection& conn, std::uint32_t window, int preferredSide);

} // namespace X11WindowIcons
} // namespace vesk::x11
