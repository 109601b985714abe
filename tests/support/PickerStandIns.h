#pragma once

#include "platform/ScreenSource.h"
#include "platform/WindowThumbnailSource.h"

#include <QColor>

#include <mutex>
#include <set>
#include <vector>

namespace vesk::test {

// A desktop whose displays and windows the test writes down, for the source picker's
// model without a display server.
class ScriptedScreenSource final : public ScreenSource {
public:
    std::vector<DisplayInfo> displayList;
    std::vector<WindowInfo> windowList;
    std::optional<Error> failure; // every list fails with it when set

    QString backendName() const override { return QStringLiteral("scripted"); }
    Result<std::vector<DisplayInfo>> displays() override {
        if (failure)
            return std::unexpected(*failure);
        return displayList;
    }
    Result<std::vector<WindowInfo>> windows() override {
        if (failure)
            return std::unexpected(*failure);
        return windowList;
    }
    Result<QImage> grab(const QRect&, const std::set<std::uint32_t>&) override {
        return std::unexpected(ScreenSourceError::unsupported(QStringLiteral("scripted")));
    }
};

// Thumbnails in plain colours, with a record of what was asked. Windows in `unmapped`
// have no contents, as minimised ones on X11; windows in `withIcon` name an icon.
class StandInThumbnails final : public WindowThumbnailSource {
public:
    std::set<std::uint32_t> unmapped;
    std::set<std::uint32_t> withIcon;

    Result<QImage> windowThumbnail(std::uint32_t window, QSize size) override {
        {
            const std::lock_guard lock(m_mutex);
            m_windowSizes.emplace_back(window, size);
        }
        if (unmapped.contains(window))
            return std::unexpected(ScreenSourceError::protocol(QStringLiteral("CompositeNameWindowPixmap: BadMatch")));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    QImage windowIcon(std::uint32_t window, int preferredSide) override {
        if (!withIcon.contains(window))
            return {};
        QImage icon(preferredSide, preferredSide, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::magenta);
        return icon;
    }
    Result<QImage> displayThumbnail(const QRect& area, QSize size) override {
        {
            const std::lock_guard lock(m_mutex);
            m_displayAreas.emplace_back(area, size);
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }

    std::vector<std::pair<std::uint32_t, QSize>> windowSizes() const {
        const std::lock_guard lock(m_mutex);
        return m_windowSizes;
    }
    std::vector<std::pair<QRect, QSize>> displayAreas() const {
        const std::lock_guard lock(m_mutex);
        return m_displayAreas;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::uint32_t, QSize>> m_windowSizes;
    std::vector<std::pair<QRect, QSize>> m_displayAreas;
};

} // namespace vesk::test
