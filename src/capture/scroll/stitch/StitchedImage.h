#pragma once

#include <QImage>

#include <optional>
#include <vector>

namespace vesk {

// The image a scroll capture has stitched so far, kept as an append-only list of row
// strips: an append adds the frame's new rows as one strip instead of copying the whole
// tall image into a new one, which at 50,000 rows would move 384 MB per step. A value
// type: copies share the strips (QImage is implicitly shared), so a background step can
// extend a copy while the session keeps the old one.
//
// A bar fixed at the bottom of the viewport is held aside as the footer and appended only
// by toImage(), so that it ends the image once instead of repeating at every seam.
class StitchedImage {
public:
    StitchedImage() = default;
    // An image of one strip, the frame as it is.
    explicit StitchedImage(const QImage& firstFrame);

    bool isEmpty() const { return m_rows == 0 && m_footer.isNull(); }
    // The widest strip, or a wider width asked for by an append.
    int width() const { return m_width; }
    // Rows of stitched content, the held footer left out.
    int height() const { return m_rows; }
    int footerRows() const { return m_footer.isNull() ? 0 : m_footer.height(); }
    const QImage& footer() const { return m_footer; }
    const std::vector<QImage>& strips() const { return m_strips; }

    // A copy with the frame's rows fromRow ..< fromRow + rowCount appended as one strip and
    // its last `footerRows` rows held as the footer (none when 0) in place of the current
    // one; `minimumWidth` widens the image. Nothing when the rows are not in the frame or
    // their memory cannot be had.
    std::optional<StitchedImage> appended(const QImage& frame, int fromRow, int rowCount, int footerRows,
                                          int minimumWidth) const;
    // A copy with row `row` of the frame appended `count` times as one strip, the footer
    // dropped (the next append holds its own); nothing when the row is not in the frame.
    std::optional<StitchedImage> appendedRepeating(const QImage& frame, int row, int count, int minimumWidth) const;
    // A copy without the last `rows` content rows (the footer stays).
    StitchedImage withoutLastRows(int rows) const;

    // The last `rows` content rows (fewer when the image is shorter) at the image's width,
    // read from the strips without composing the whole image; narrower strips leave the
    // right part transparent.
    QImage lastRows(int rows) const;

    // The whole image, footer included, as premultiplied ARGB32 of width() columns; the
    // right part of narrower rows is transparent. The rvalue form frees each strip once it
    // is copied, so the peak is the result plus one strip; a null image when it cannot be
    // allocated.
    QImage toImage() const&;
    QImage toImage() &&;

private:
    QImage compose(bool consume);

    std::vector<QImage> m_strips;
    QImage m_footer;
    int m_width = 0;
    int m_rows = 0;
};

} // namespace vesk
