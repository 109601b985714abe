/*
 * Measures where text lies in a gray image by comparing pixels with one background level. The
 * constructor settles the background and the ink threshold once; the column and row scans test
 * pixels against them, and growing a box or measuring a gap builds on those scans. A threshold of
 * 0 means no text, and then no pixel counts as ink.
 */
#include "analysis/InkBounds.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vesk {
namespace {

// Less contrast than this inside a box is no text.
constexpr int kMinContrast = 24;
// A pixel is ink when it differs from the background by this share of the text's contrast.
constexpr double kInkShare = 0.35;
// The widest blank stretch crossed, as a share of the height of the text's box.
constexpr double kGapShare = 0.3;

// Counts levels in a histogram. On a tie the darkest level wins, since max_element returns the
// first maximum.
int mostCommonLevel(const QImage& gray, const QRect& area) {
    std::array<int, 256> counts{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[row[x]];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

} // namespace

InkBounds::InkBounds(const QImage& gray, const QRect& box) : m_gray(gray), m_box(box.intersected(gray.rect())) {
    // The scans read one byte per pixel, so another format leaves the threshold at 0.
    if (m_box.isEmpty() || gray.format() != QImage::Format_Grayscale8)
        return;
    const int h = m_box.height();
    // The background: the most common level of the box's surroundings, text being sparse.
    m_background = mostCommonLevel(gray, m_box.adjusted(-h, -h / 2, h, h / 2).intersected(gray.rect()));
    // The largest difference in either direction, so light text on dark works as well.
    int contrast = 0;
    for (int y = m_box.top(); y <= m_box.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = m_box.left(); x <= m_box.right(); ++x)
            contrast = std::max(contrast, std::abs(int(row[x]) - m_background));
    }
    // A contrast of 150 gives a threshold of 52; one of 24 would give 8 and is raised to 12.
    if (contrast >= kMinContrast)
        m_threshold = std::max(kMinContrast / 2, int(contrast * kInkShare));
}

// The coordinates are not checked: callers keep them inside the image.
bool InkBounds::isInk(int x, int y) const {
    return m_threshold > 0 && std::abs(int(m_gray.constScanLine(y)[x]) - m_background) >= m_threshold;
}

bool InkBounds::inColumn(int x, int top, int bottom) const {
    for (int y = top; y <= bottom; ++y)
        if (isInk(x, y))
            return true;
    return false;
}

bool InkBounds::inRow(int y, int left, int right) const {
    for (int x = left; x <= right; ++x)
        if (isInk(x, y))
            return true;
    return false;
}

QRect InkBounds::grown(int maxGap, Limits limits) const {
    QRect result = m_box;
    if (!hasText())
        return result;
    const QRect bounds = m_gray.rect();
    const int leftmost = std::max(bounds.left(), limits.left);
    const int rightmost = std::min(bounds.right(), limits.right);
    // The edge moves only onto an inked column, so trailing blanks are never taken. With a maxGap
    // of 6, ink after six blank columns is still reached; a seventh ends the scan.
    for (int x = result.left() - 1, blank = 0; x >= leftmost && blank <= maxGap; --x) {
        if (inColumn(x, result.top(), result.bottom())) {
            result.setLeft(x);
            blank = 0;
        } else {
            ++blank;
        }
    }
    for (int x = result.right() + 1, blank = 0; x <= rightmost && blank <= maxGap; ++x) {
        if (inColumn(x, result.top(), result.bottom())) {
            result.setRight(x);
            blank = 0;
        } else {
            ++blank;
        }
    }
    // Rows come after columns, so accents over newly taken columns count. The reach is measured
    // from the original box, and the first blank row stops the growth.
    const int reach = std::max(1, m_box.height() / 2);
    for (int y = result.top() - 1; y >= std::max(bounds.top(), m_box.top() - reach) && inRow(y, result.left(), result.right());
         --y)
        result.setTop(y);
    for (int y = result.bottom() + 1;
         y <= std::min(bounds.bottom(), m_box.bottom() + reach) && inRow(y, result.left(), result.right()); ++y)
        result.setBottom(y);
    return result;
}

// Blank runs touching either end count too; an empty range gives 0.
int InkBounds::widestBlank(int left, int right) const {
    left = std::max(left, 0);
    right = std::min(right, m_gray.width() - 1);
    int widest = 0;
    int run = 0;
    for (int x = left; x <= right; ++x) {
        run = inColumn(x, m_box.top(), m_box.bottom()) ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

QRect InkBounds::grow(const QImage& gray, const QRect& box, int maxGap, Limits limits) {
    return InkBounds(gray, box).grown(maxGap, limits);
}

// 20 rows allow 6 columns; 4 rows would round to 1 and get 2.
int InkBounds::gapLimit(int height) { return std::max(2, int(std::lround(kGapShare * height))); }

QImage InkBounds::grayOverWhite(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // Gray has no alpha, so a transparent pixel stored as black would otherwise read as ink on
    // white paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace vesk
