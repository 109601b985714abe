#pragma once

#include <QRectF>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vesk {

// Orders recognised text for reading. The precedence tests used here treat boxes whose
// edges lie within a tolerance as one line, and "within a tolerance" is not transitive:
// fragments 0.008 apart chain a ~ b ~ c while a precedes c. No such test is a strict weak
// ordering, and std::sort or std::stable_sort over it is undefined behaviour. The order
// is therefore made by one defined procedure that gives the same result every run:
//   - fewer than 64 items: a stable insertion sort; each item, taken in list order, moves
//     towards the front past every item that it precedes and stops at the first that it
//     does not precede;
//   - 64 items or more: runs of 32 items sorted that way, then merged pairwise, bottom up,
//     taking the right-hand item only when it precedes the left-hand one (stable).
namespace ReadingOrder {

inline constexpr std::size_t kInsertionSortLimit = 64;
inline constexpr std::size_t kRunLength = 32;
// Bottom edges closer than this fraction of the image height are on one line.
inline constexpr double kLineTolerance = 0.01;

// Whether a box comes before another, both normalised with the origin at the lower left:
// the higher line first when the bottom edges differ by more than the tolerance, else the
// one further left.
bool precedes(const QRectF& a, const QRectF& b);

// A recognised line as the page layout sees it: its box in pixels (origin at the top left)
// and how many characters it holds.
struct LineShape {
    QRectF box;
    int characters = 0;
};

// Columns of text are at least this many lines, whose median length is at least
// kColumnLineCharacters: a form's labels and values, a table's cells or a chat's bubbles
// are not columns and keep being read row by row.
inline constexpr std::size_t kMinColumnLines = 2;
inline constexpr int kColumnLineCharacters = 20;

// The order in which to read `lines`, as indices into it. A page is cut where a blank
// stripe runs across all of it: down a gutter between columns of text (the left column is
// read before the right), else along the widest blank band between rows (the part above
// first); each part is cut again, and what can no longer be cut is ordered by precedes().
// A gutter counts only between columns of text whose lines stand side by side; without
// one the order is that of rows, top to bottom.
std::vector<std::size_t> layoutOrder(const std::vector<LineShape>& lines, QSizeF imageSize);

namespace detail {

template <typename T, typename Precedes>
void insertionSort(std::vector<T>& items, std::size_t first, std::size_t last, Precedes& precedes) {
    for (std::size_t i = first + 1; i < last; ++i) {
        std::size_t j = i;
        while (j > first && precedes(items[i], items[j - 1]))
            --j;
        if (j != i) {
            T moving = std::move(items[i]);
            for (std::size_t k = i; k > j; --k)
                items[k] = std::move(items[k - 1]);
            items[j] = std::move(moving);
        }
    }
}

} // namespace detail

// Sorts `items` into the order `precedes(a, b)` ("a comes before b") describes, by the
// procedure above; items that neither precedes keep their order.
template <typename T, typename Precedes>
void sort(std::vector<T>& items, Precedes precedes) {
    const std::size_t n = items.size();
    if (n < kInsertionSortLimit) {
        detail::insertionSort(items, 0, n, precedes);
        return;
    }
    for (std::size_t first = 0; first < n; first += kRunLength)
        detail::insertionSort(items, first, std::min(n, first + kRunLength), precedes);
    std::vector<T> buffer;
    buffer.reserve(n);
    for (std::size_t width = kRunLength; width < n; width *= 2) {
        buffer.clear();
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(n, left + width);
            const std::size_t right = std::min(n, left + 2 * width);
            std::size_t i = left, j = mid;
            while (i < mid && j < right)
                buffer.push_back(precedes(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]));
            while (i < mid)
                buffer.push_back(std::move(items[i++]));
            while (j < right)
                buffer.push_back(std::move(items[j++]));
        }
        items.swap(buffer);
    }
}

} // namespace ReadingOrder
} // namespace vesk
