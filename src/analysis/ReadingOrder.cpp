#include "analysis/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk::ReadingOrder {

bool precedes(const QRectF& a, const QRectF& b) {
    if (std::abs(a.y() - b.y()) > kLineTolerance)
        return a.y() > b.y();
    return a.x() < b.x();
}

namespace {

using Items = std::vector<std::size_t>;

// A blank stripe between the boxes of some items: where it begins and ends along its axis.
struct Gap {
    double from = 0;
    double to = 0;
    double width() const { return to - from; }
};

// The blank stripes between the spans [low, high) of `items`, in order along the axis.
template <typename Span> std::vector<Gap> gapsBetween(const std::vector<LineShape>& lines, const Items& items, Span span) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(items.size());
    for (std::size_t i : items)
        spans.push_back(span(lines[i].box));
    std::sort(spans.begin(), spans.end());
    std::vector<Gap> gaps;
    double reach = spans.empty() ? 0 : spans.front().second;
    for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first > reach)
            gaps.push_back({reach, spans[k].first});
        reach = std::max(reach, spans[k].second);
    }
    return gaps;
}

std::pair<double, double> horizontalSpan(const QRectF& box) { return {box.left(), box.right()}; }
std::pair<double, double> verticalSpan(const QRectF& box) { return {box.top(), box.bottom()}; }

int medianCharacters(const std::vector<LineShape>& lines, const Items& items) {
    std::vector<int> counts;
    for (std::size_t i : items)
        counts.push_back(lines[i].characters);
    const auto middle = counts.begin() + std::ptrdiff_t(counts.size() / 2);
    std::nth_element(counts.begin(), middle, counts.end());
    return *middle;
}

// Whether most lines of the shorter side have a line of the other side beside them (rows
// of the same stretch of the page), as columns of a page have; a chat's bubbles on the
// left and the right take turns instead.
bool sideBySide(const std::vector<LineShape>& lines, const Items& left, const Items& right) {
    const Items& fewer = left.size() <= right.size() ? left : right;
    const Items& more = left.size() <= right.size() ? right : left;
    std::size_t beside = 0;
    for (std::size_t i : fewer) {
        const QRectF& a = lines[i].box;
        beside += std::any_of(more.begin(), more.end(),
                              [&](std::size_t j) {
                                  const QRectF& b = lines[j].box;
                                  return a.top() < b.bottom() && b.top() < a.bottom();
                              })
                      ? 1
                      : 0;
    }
    return 2 * beside >= fewer.size();
}

// The widest gutter between columns of text, as the items left and right of it.
std::optional<std::pair<Items, Items>> columnSplit(const std::vector<LineShape>& lines, const Items& items) {
    if (items.size() < 2 * kMinColumnLines)
        return std::nullopt;
    std::optional<std::pair<Items, Items>> best;
    double widest = 0;
    for (const Gap& gap : gapsBetween(lines, items, horizontalSpan)) {
        if (gap.width() <= widest)
            continue;
        Items left, right;
        for (std::size_t i : items)
            (lines[i].box.right() <= gap.from ? left : right).push_back(i);
        if (left.size() < kMinColumnLines || right.size() < kMinColumnLines)
            continue;
        if (medianCharacters(lines, left) < kColumnLineCharacters ||
            medianCharacters(lines, right) < kColumnLineCharacters || !sideBySide(lines, left, right))
            continue;
        widest = gap.width();
        best = std::pair(std::move(left), std::move(right));
    }
    return best;
}

// The items above and below the widest blank band across all of them.
std::optional<std::pair<Items, Items>> rowSplit(const std::vector<LineShape>& lines, const Items& items) {
    const std::vector<Gap> gaps = gapsBetween(lines, items, verticalSpan);
    if (gaps.empty())
        return std::nullopt;
    const Gap widest = *std::max_element(gaps.begin(), gaps.end(),
                                         [](const Gap& a, const Gap& b) { return a.width() < b.width(); });
    Items above, below;
    for (std::size_t i : items)
        (lines[i].box.bottom() <= widest.from ? above : below).push_back(i);
    return std::pair(std::move(above), std::move(below));
}

void order(const std::vector<LineShape>& lines, QSizeF size, Items items, Items& out) {
    std::optional<std::pair<Items, Items>> parts = columnSplit(lines, items);
    if (!parts && items.size() > 1)
        parts = rowSplit(lines, items);
    if (parts) {
        order(lines, size, std::move(parts->first), out);
        order(lines, size, std::move(parts->second), out);
        return;
    }
    // One row (or lines that overlap each other): the rule of precedes() on the normalised
    // boxes.
    auto normalised = [&](std::size_t i) {
        const QRectF& b = lines[i].box;
        return QRectF(b.left() / size.width(), 1.0 - b.bottom() / size.height(), b.width() / size.width(),
                      b.height() / size.height());
    };
    ReadingOrder::sort(items, [&](std::size_t a, std::size_t b) { return precedes(normalised(a), normalised(b)); });
    out.insert(out.end(), items.begin(), items.end());
}

} // namespace

std::vector<std::size_t> layoutOrder(const std::vector<LineShape>& lines, QSizeF imageSize) {
    Items all(lines.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    if (imageSize.isEmpty())
        return all;
    Items out;
    out.reserve(all.size());
    order(lines, imageSize, std::move(all), out);
    return out;
}

} // namespace vesk::ReadingOrder
