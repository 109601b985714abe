/*
 * Draws the webcam picture and the cursor effects into a frame's own pixels. For each frame, apply
 * takes a copy of the settings, lays down the webcam picture, then asks the cursor recorder for
 * one snapshot and draws halo, trail and ripples from it. That order decides what covers what,
 * with the ripples on top. Last, it ends the sprite cache's frame and counts the frame if drawing
 * had to copy its pixels.
 */
#include "recording/live/LiveFrameOverlays.h"

#include "recording/live/CursorTelemetryRecorder.h"
#include "recording/render/CursorRenderers.h"

#include <QPainter>

#include <array>

namespace vesk {

namespace {
constexpr std::array<double, 4> kTrailColour{1.0, 0.9, 0.3, 0.9};
// In seconds, like t. This and kRippleWindow both stay below the 700 ms of samples a snapshot
// holds; a longer window would run out of samples.
constexpr double kTrailWindow = 0.5;
constexpr double kTrailWidth = 10;
constexpr std::array<double, 4> kRippleColour{1.0, 0.3, 0.3, 0.85};
constexpr double kRippleWindow = 0.6;
constexpr double kRippleRadius = 40;
} // namespace

LiveFrameOverlays::LiveFrameOverlays(const CursorTelemetryRecorder& cursor, CameraPicture cameraPicture)
    : m_cursor(cursor), m_cameraPicture(std::move(cameraPicture)) {}

void LiveFrameOverlays::configure(const Settings& settings) {
    std::lock_guard lock(m_settingsLock);
    m_settings = settings;
}

void LiveFrameOverlays::apply(QImage& frame, std::chrono::nanoseconds sinceMovieStart) {
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1)
        return;
    Settings settings;
    {
        // The lock covers just the copy, so configure need not wait for the drawing below, and the
        // whole frame uses one set of settings.
        std::lock_guard lock(m_settingsLock);
        settings = m_settings;
    }
    // constBits does not detach the image, so this address can be compared after drawing; bits
    // would itself force the copy being looked for.
    const uchar* arrived = frame.constBits();
    bool drew = false;

    if (settings.pictureInPicture && m_cameraPicture) {
        const std::optional<PositionedImage> picture =
            m_cameraPicture({.frame = frame.size(), .scale = settings.webcamScale, .position = settings.webcamPosition});
        if (picture && !picture->image.isNull()) {
            QPainter painter(&frame);
            painter.drawImage(picture->offset, picture->image);
            drew = true;
        }
    }

    if (settings.halo || settings.trail || settings.ripples) {
        // A time before the movie's start counts as zero. Both units come from this value:
        // 1,234,567,890 ns gives t = 1.23456789 and ms = 1234, cut rather than rounded.
        const std::chrono::nanoseconds since = std::max(sinceMovieStart, std::chrono::nanoseconds(0));
        const double t = std::chrono::duration<double>(since).count();
        const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        const CursorTelemetryRecorder::OverlaySnapshot snap = m_cursor.snapshot(ms, settings.halo, settings.trail, settings.ripples);
        if (!snap.empty()) {
            const QRectF rect(0, 0, frame.width(), frame.height());
            std::optional<PositionedImage> halo, ripples;
            if (snap.pointer)
                halo = renderCursorHalo(ms, snap.recentClickMs, snap.pointer->cx, snap.pointer->cy, rect, &m_sprites);
            if (settings.ripples)
                ripples = renderClickRipples(snap.clicks, kRippleColour, t, kRippleWindow, rect, kRippleRadius, &m_sprites);
            const bool trail = settings.trail && snap.trail.size() >= 2;
            if (halo || trail || ripples) {
                QPainter painter(&frame);
                if (halo)
                    painter.drawImage(halo->offset, halo->image);
                // The trail goes straight onto the frame segment by segment: a bitmap of
                // the whole trail first would cost more than its segments.
                const bool trailDrawn =
                    trail && drawCursorTrail(painter, snap.trail, kTrailColour, t, kTrailWindow, rect, kTrailWidth, &m_sprites);
                if (ripples)
                    painter.drawImage(ripples->offset, ripples->image);
                drew = drew || halo || trailDrawn || ripples;
            }
        }
    }
    m_sprites.endFrame();
    // A frame that still shared its pixels was copied by the first write: worth knowing,
    // since that copy costs more than the overlays.
    if (drew && frame.constBits() != arrived)
        ++m_copiedFrames;
}

} // namespace vesk
