/*
 * Turns the raw _NET_WM_ICON words of a window into one image ready for painting. read fetches the
 * property in a single request and passes a view of the reply's memory to chooseIcon, so the reply
 * has to outlive that call. chooseIcon walks the records front to back, remembers only where the
 * best one lies, and copies pixels once at the end. Nothing is kept between calls.
 */
#include "platform/x11/X11WindowIcons.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vesk::x11 {
namespace {

struct IconSpan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t offset = 0; // first pixel word
};

// A whole property of the largest icon we accept and a few smaller ones beside it.
constexpr std::uint32_t kMaxPropertyWords = 2 * X11WindowIcons::kMaxSide * X11WindowIcons::kMaxSide;

} // namespace

QImage X11WindowIcons::chooseIcon(std::span<const std::uint32_t> words, int preferredSide) {
    std::optional<IconSpan> best;
    auto distance = [&](const IconSpan& s) { return std::abs(int(std::max(s.width, s.height)) - preferredSide); };
    std::size_t at = 0;
    // The pixel check below keeps `at` from passing the end, so this subtraction cannot wrap.
    while (words.size() - at >= 2) {
        const std::uint32_t w = words[at];
        const std::uint32_t h = words[at + 1];
        // Both sides are bounded before they are multiplied, so the product cannot wrap.
        if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
            break;
        const std::size_t pixels = std::size_t(w) * h;
        if (pixels > words.size() - at - 2)
            break;
        const IconSpan span{w, h, at + 2};
        // For a preferred side of 48, icons of 32 and 64 are both 16 away, and the 64 one wins
        // wherever it stands in the list.
        if (!best || distance(span) < distance(*best)
            || (distance(span) == distance(*best) && std::max(w, h) > std::max(best->width, best->height)))
            best = span;
        at += 2 + pixels;
    }
    if (!best)
        return {};
    QImage image(int(best->width), int(best->height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t row = best->offset + std::size_t(y) * best->width;
        for (int x = 0; x < image.width(); ++x)
            line[x] = words[row + std::size_t(x)];
    }
    // EWMH icons carry straight alpha; everything we paint with is premultiplied.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage X11WindowIcons::read(XcbConnection& conn, std::uint32_t window, int preferredSide) {
    xcb_connection_t* c = conn.get();
    auto r = reply(xcb_get_property_reply, c,
                   xcb_get_property(c, 0, window, conn.ewmh()._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, kMaxPropertyWords));
    // An absent property answers with format 0.
    if (!r || r->format != 32)
        return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes. A property longer than the request arrives cut off, and an icon
    // split by the cut fails the pixel check.
    const int length = xcb_get_property_value_length(r.get()) / 4;
    return chooseIcon(std::span<const std::uint32_t>(data, std::size_t(std::max(length, 0))), preferredSide);
}

} // namespace vesk::x11
