/*
 * Calls the render callback until it yields a non-null image, then answers each call from that
 * one.
 */
#include "export/ImageExportFinalImageCache.h"

namespace vesk {

std::optional<QImage> ImageExportFinalImageCache::image() {
    if (m_cached)
        return m_cached;
    std::optional<QImage> rendered = m_render ? m_render() : std::nullopt;
    if (rendered && !rendered->isNull())
        m_cached = rendered;
    return m_cached;
}

} // namespace vesk
