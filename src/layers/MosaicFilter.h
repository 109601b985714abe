#pragma once

#include <QImage>
#include <QRect>

#include <memory>

namespace vesk::MosaicFilter {

// What a Gaussian blur keeps of its last run: the pixels it blurred and their blur. A
// blurred area is usually blurred again after a change to a small part of it (a shape
// dragged beneath it, an eraser stroke through it); with the memo of the last run, only
// the pixels within the kernel's reach of what changed are blurred again, and the result
// is the same to the bit as a blur without a memo. What changed is found by comparing
// the pixels themselves, so a memo can never serve a stale result; it only saves work.
class BlurMemo {
public:
    BlurMemo();
    ~BlurMemo();
    BlurMemo(BlurMemo&&) noexcept;
    BlurMemo& operator=(BlurMemo&&) noexcept;

    // Whether the last run blurred again only part of its pixels, for tests.
    bool lastRunWasPartial() const { return m_lastRunWasPartial; }

private:
    friend struct BlurMemoAccess;
    struct State;
    std::unique_ptr<State> m_state;
    bool m_lastRunWasPartial = false;
};

// The pixels of `outputRect` of `source` blurred with a Gaussian of standard deviation
// `sigma`, reading only the pixels of `sourceRect` and repeating its edge pixels outwards
// (so the result has no faded or darkened border). `outputRect` must lie inside
// `sourceRect`, and both inside the image. Large deviations are blurred on a reduced copy
// and interpolated back, which keeps the cost independent of the radius at no visible
// loss. A null image when the rectangles are unusable or the pixels cannot be read.
// With `memo`, the last run's pixels are reused where they still hold, and the memo then
// holds this run's.
QImage gaussianBlur(const QImage& source, const QRect& sourceRect, const QRect& outputRect, double sigma,
                    BlurMemo* memo = nullptr);

// The deviation from which gaussianBlur works on a reduced copy.
inline constexpr double kReducedBlurFromSigma = 16.0;

// `area` of `source` pixelated into blocks of `blockSize` pixels, each block the average
// of the source pixels it covers. The grid starts at the bottom-left corner of the area;
// a partial row or column left over at the top or right is merged into its neighbour, so
// every block averages at least `blockSize` pixels on each side the area allows and no
// single source pixel is ever copied through. A null image when the area has fewer than
// two pixels (it cannot be hidden by averaging), lies outside the image, or the pixels
// cannot be read.
QImage pixelate(const QImage& source, const QRect& area, int blockSize);

// The block size pixelation uses for a requested intensity: rounded, at least 2, so a
// tiny intensity still hides the pixels.
int blockSizeFor(double intensity);

} // namespace vesk::MosaicFilter
