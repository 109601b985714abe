#pragma once

#include "platform/FrameSource.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

// The pictures that cover our own windows in the recorded frames: for each window inside
// the recorded rectangle, what lay there before it appeared. Set on the GUI thread,
// painted over each frame on the video thread.
class KeepOutMask {
public:
    struct Patch {
        std::uint32_t window = 0;
        QRect rootRect;  // where it covers, root coordinates in device pixels
        QImage pixels;   // rootRect's size
    };

    // The recorded rectangle (root coordinates) while a frame source records; nothing
    // otherwise.
    void setRecordedArea(std::optional<QRect> area);
    std::optional<QRect> recordedArea() const;

    void setPatches(std::vector<Patch> patches);
    std::vector<Patch> patches() const;

    // Paints the patches over `frame`, a picture of the recorded area.
    void paint(QImage& frame) const;

private:
    mutable std::mutex m_lock;
    std::optional<QRect> m_area;
    std::vector<Patch> m_patches;
};

// A frame source whose frames have the mask painted over them.
class KeepOutFrameSource : public FrameSource {
public:
    KeepOutFrameSource(std::unique_ptr<FrameSource> inner, std::shared_ptr<KeepOutMask> mask, const QRect& rootArea);
    ~KeepOutFrameSource() override;

    QSize frameSize() const override { return m_inner->frameSize(); }
    Result<SourceFrame> grab() override;
    std::optional<Error> streamFailure() override { return m_inner->streamFailure(); }

private:
    std::unique_ptr<FrameSource> m_inner;
    std::shared_ptr<KeepOutMask> m_mask;
};

} // namespace vesk
