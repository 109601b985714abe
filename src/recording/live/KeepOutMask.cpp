/*
 * Lays pictures of what was behind our own windows over frames from a wrapped source.
 * KeepOutFrameSource gives the shared mask its area while it lives, and its grab lets the mask
 * paint a frame that arrived without error. One lock guards area and patches, so painting works
 * from a consistent pair.
 */
#include "recording/live/KeepOutMask.h"

#include <QPainter>

namespace vesk {

void KeepOutMask::setRecordedArea(std::optional<QRect> area) {
    std::lock_guard lock(m_lock);
    m_area = area;
    if (!area)
        m_patches.clear();
}

std::optional<QRect> KeepOutMask::recordedArea() const {
    std::lock_guard lock(m_lock);
    return m_area;
}

void KeepOutMask::setPatches(std::vector<Patch> patches) {
    std::lock_guard lock(m_lock);
    m_patches = std::move(patches);
}

std::vector<KeepOutMask::Patch> KeepOutMask::patches() const {
    std::lock_guard lock(m_lock);
    return m_patches;
}

void KeepOutMask::paint(QImage& frame) const {
    std::lock_guard lock(m_lock);
    if (m_patches.empty() || !m_area || frame.isNull())
        return;
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Patches are in root coordinates but the frame begins at the area's corner: a patch at (150,
    // 80) in an area at (100, 50) lands at (50, 30).
    for (const Patch& patch : m_patches)
        painter.drawImage(patch.rootRect.topLeft() - m_area->topLeft(), patch.pixels);
}

KeepOutFrameSource::KeepOutFrameSource(std::unique_ptr<FrameSource> inner, std::shared_ptr<KeepOutMask> mask,
                                       const QRect& rootArea)
    : m_inner(std::move(inner)), m_mask(std::move(mask)) {
    m_mask->setRecordedArea(rootArea);
}

KeepOutFrameSource::~KeepOutFrameSource() { m_mask->setRecordedArea(std::nullopt); }

Result<SourceFrame> KeepOutFrameSource::grab() {
    Result<SourceFrame> frame = m_inner->grab();
    if (frame)
        m_mask->paint(frame->image);
    return frame;
}

} // namespace vesk
