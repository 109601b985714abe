#include "ScrollPage.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <array>
#include <random>

namespace vesk::test {

namespace {

constexpr int kMargin = 16;
constexpr int kTextLineHeight = 20;
constexpr int kHeadingHeight = 34;
constexpr int kGridRows = 300;
constexpr int kGridColumns = 8;
constexpr int kGridRowHeight = 26;
constexpr int kListRows = 200;
constexpr int kListRowHeight = 40;

QFont pageFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

const std::array<const char*, 48> kWords = {
    "scroll", "capture", "frame", "window", "region", "pixel", "stitch", "offset", "border", "column",
    "report", "quarter", "margin", "header", "footer", "number", "random", "signal", "system", "amber",
    "delta", "harbor", "island", "jigsaw", "kettle", "lantern", "meadow", "nickel", "orbit", "pepper",
    "quartz", "ribbon", "saddle", "timber", "umbra", "velvet", "walnut", "xenon", "yonder", "zephyr",
    "an", "of", "to", "in", "by", "we", "it", "is"};

} // namespace

std::optional<ScrollPage::Kind> ScrollPage::kindFromName(const QString& name) {
    if (name == QLatin1String("text"))
        return Kind::text;
    if (name == QLatin1String("grid"))
        return Kind::grid;
    if (name == QLatin1String("sticky"))
        return Kind::sticky;
    if (name == QLatin1String("repeated"))
        return Kind::repeated;
    return std::nullopt;
}

ScrollPage::ScrollPage(Kind kind, int width, int lines) : m_kind(kind), m_width(width) {
    switch (kind) {
    case Kind::text:
    case Kind::sticky: {
        // A fixed seed: every run, and the scrolled program, paints the same document.
        std::mt19937 random(20261217u);
        int y = kMargin;
        for (int i = 0; i < lines; ++i) {
            const bool heading = i % 23 == 0;
            QString text;
            const int words = heading ? 3 + static_cast<int>(random() % 3) : 6 + static_cast<int>(random() % 9);
            for (int w = 0; w < words; ++w) {
                if (w > 0)
                    text += QLatin1Char(' ');
                text += QString::fromLatin1(kWords[random() % kWords.size()]);
            }
            if (!heading)
                text += QStringLiteral(" %1.").arg(i);
            const int height = heading ? kHeadingHeight : kTextLineHeight;
            m_lines.push_back({y, height, heading, text});
            y += height;
        }
        m_contentHeight = y + kMargin;
        break;
    }
    case Kind::grid:
        m_contentHeight = kMargin * 2 + kGridRows * kGridRowHeight + 1;
        break;
    case Kind::repeated:
        m_contentHeight = kMargin * 2 + kListRows * kListRowHeight;
        break;
    }
}

int ScrollPage::maxOffset(int windowHeight) const {
    return std::max(0, m_contentHeight - contentViewportHeight(windowHeight));
}

void ScrollPage::paintContent(QPainter& p, const QRect& area) const {
    p.fillRect(QRect(0, area.top(), m_width, area.height()), Qt::white);
    switch (m_kind) {
    case Kind::text:
    case Kind::sticky: {
        const auto first = std::lower_bound(m_lines.begin(), m_lines.end(), area.top() - kHeadingHeight,
                                            [](const Line& line, int y) { return line.y < y; });
        for (auto line = first; line != m_lines.end() && line->y <= area.bottom(); ++line) {
            p.setFont(pageFont(line->heading ? 18 : 13, line->heading));
            p.setPen(line->heading ? QColor(20, 40, 90) : QColor(30, 30, 30));
            p.drawText(QRect(kMargin, line->y, m_width - 2 * kMargin, line->height), Qt::AlignLeft | Qt::AlignVCenter,
                       line->text);
        }
        break;
    }
    case Kind::grid: {
        const int columnWidth = (m_width - 2 * kMargin) / kGridColumns;
        p.setFont(pageFont(13));
        const int firstRow = std::max(0, (area.top() - kMargin) / kGridRowHeight - 1);
        for (int row = firstRow; row < kGridRows; ++row) {
            const int y = kMargin + row * kGridRowHeight;
            if (y > area.bottom())
                break;
            if (row % 2 == 1)
                p.fillRect(QRect(kMargin, y, columnWidth * kGridColumns, kGridRowHeight), QColor(238, 242, 248));
            for (int column = 0; column < kGridColumns; ++column) {
                const QRect cell(kMargin + column * columnWidth, y, columnWidth, kGridRowHeight);
                p.setPen(QColor(150, 160, 175));
                p.drawRect(cell);
                p.setPen(QColor(25, 25, 25));
                const long value = (static_cast<long>(row) * 7919 + column * 104729L) % 99991;
                const QString text = column == 0 ? QStringLiteral("Row %1").arg(row + 1) : QString::number(value);
                p.drawText(cell.adjusted(6, 0, -6, 0), (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                           text);
            }
        }
        break;
    }
    case Kind::repeated: {
        p.setFont(pageFont(13));
        const int firstRow = std::max(0, (area.top() - kMargin) / kListRowHeight - 1);
        for (int row = firstRow; row < kListRows; ++row) {
            const int y = kMargin + row * kListRowHeight;
            if (y > area.bottom())
                break;
            p.fillRect(QRect(kMargin, y + 8, 24, 24), QColor(70, 130, 180));
            p.setPen(QColor(30, 30, 30));
            p.drawText(QRect(kMargin + 36, y, m_width - 2 * kMargin - 36, kListRowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Same list entry with the same words"));
            p.setPen(QColor(210, 210, 210));
            p.drawLine(kMargin, y + kListRowHeight - 1, m_width - kMargin, y + kListRowHeight - 1);
        }
        break;
    }
    }
}

void ScrollPage::paintHeader(QPainter& p) const {
    p.fillRect(QRect(0, 0, m_width, kHeaderHeight), QColor(40, 44, 52));
    p.setFont(pageFont(16, true));
    p.setPen(Qt::white);
    p.drawText(QRect(kMargin, 0, m_width - 2 * kMargin, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Fixed page header"));
}

void ScrollPage::paintFooter(QPainter& p) const {
    p.fillRect(QRect(0, 0, m_width, kFooterHeight), QColor(230, 120, 40));
    p.setFont(pageFont(13, true));
    p.setPen(Qt::black);
    p.drawText(QRect(kMargin, 0, m_width - 2 * kMargin, kFooterHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("We use cookies. Accept all"));
}

QImage ScrollPage::renderWhole() const {
    QImage image(m_width, headerHeight() + m_contentHeight + footerHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    if (headerHeight() > 0)
        paintHeader(p);
    p.save();
    p.translate(0, headerHeight());
    paintContent(p, QRect(0, 0, m_width, m_contentHeight));
    p.restore();
    if (footerHeight() > 0) {
        p.translate(0, headerHeight() + m_contentHeight);
        paintFooter(p);
    }
    return image;
}

QImage ScrollPage::renderViewport(int offset, int windowHeight) const {
    QImage image(m_width, windowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int viewport = contentViewportHeight(windowHeight);
    p.save();
    p.setClipRect(QRect(0, headerHeight(), m_width, viewport));
    p.translate(0, headerHeight() - offset);
    paintContent(p, QRect(0, offset, m_width, viewport));
    p.restore();
    if (headerHeight() > 0)
        paintHeader(p);
    if (footerHeight() > 0) {
        p.translate(0, windowHeight - footerHeight());
        paintFooter(p);
    }
    return image;
}

} // namespace vesk::test
