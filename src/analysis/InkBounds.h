#pragma once

#include <QImage>
#include <QRect>

#include <limits>

namespace vesk {

// Where the text of a recognised box really lies in the image. A recogniser's box is a
// guess at where its symbols are, and a cover made from it can leave a stroke outside; the
// ink is measured instead. Ink is what differs from the background around the box (its
// most common level) by a good part of the contrast of the text inside it.
// Columns a box of text may not grow past: the edges of the neighbouring words.
struct InkLimits {
    int left = std::numeric_limits<int>::min();  // first column it may take
    int right = std::numeric_limits<int>::max(); // last column it may take
};

class InkBounds {
public:
    using Limits = InkLimits;

    // The ink of the text in `box` of `gray` (8-bit gray). Holds `gray`'s pixels.
    InkBounds(const QImage& gray, const QRect& box);

    // Whether the box holds text at all (enough contrast to tell ink from background).
    bool hasText() const { return m_threshold > 0; }
    bool isInk(int x, int y) const;

    // The box grown to the ink of its text. Columns beside it that hold ink are taken as long
    // as no more than `maxGap` blank columns lie between them and the box (a glyph the
    // recogniser left out, the tail of a last letter), within `limits`; rows right above
    // and below it that hold ink over its columns are taken up to half its height (accents,
    // descenders). Never less than the box (clipped to the image).
    QRect grown(int maxGap, Limits limits = {}) const;
    // The widest run of columns from `left` to `right` with no ink in the box's rows: the
    // gap between two words, measured in the image.
    int widestBlank(int left, int right) const;

    // The box of `gray` grown to its ink (see grown()).
    static QRect grow(const QImage& gray, const QRect& box, int maxGap, Limits limits = {});
    // The widest blank stretch that grown() may cross beside a box of text `height` rows
    // high: wider than the gaps between the letters of a word, narrower than a space.
    static int gapLimit(int height);
    // An image as the recogniser and the ink measure read it: 8-bit gray, transparent parts
    // over white paper.
    static QImage grayOverWhite(const QImage& image);

private:
    bool inColumn(int x, int top, int bottom) const;
    bool inRow(int y, int left, int right) const;

    QImage m_gray;
    QRect m_box;
    int m_background = 0;
    int m_threshold = 0; // 0: no text
};

} // namespace vesk
