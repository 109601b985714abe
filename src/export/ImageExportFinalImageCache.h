#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace vesk {

// The final image of one Save As, rendered at most once and shared by the size estimates
// and the write: the first demand renders it (the panel's first estimate, as the panel
// opens), later demands get the same image. A failed render is not remembered, so the
// next demand tries again. GUI thread only.
class ImageExportFinalImageCache {
public:
    // The editor's export rendering with the watermark applied unless it is paused;
    // absent when it cannot be rendered.
    using Render = std::function<std::optional<QImage>()>;

    explicit ImageExportFinalImageCache(Render render) : m_render(std::move(render)) {}

    std::optional<QImage> image();
    bool isCached() const { return m_cached.has_value(); }

private:
    Render m_render;
    std::optional<QImage> m_cached;
};

} // namespace vesk
