/*
 * Paints made-up pages that come out the same in every run, either whole or as the window that a
 * scroll offset shows, so a stitched image can be compared with the page it came from row by row.
 * The constructor lays out most kinds once as blocks stacked downwards in m_lines; the grid and
 * the identical rows store only a height and work out their rows while painting. Both render
 * methods go through paintContent, which paints in content coordinates, and they move the painter
 * to place that content between the fixed header and footer.
 */
#include "ScrollPage.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <utility>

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
// The banner over the identical rows: the only rows that tell where the page stands.
constexpr int kListBanner = 120;

// Sizes are in pixels, not points, so text keeps its height whatever DPI the screen reports and
// still fits the fixed block heights.
QFont pageFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Drawn from by index, so reordering, adding or removing a word changes the text of the pages
// built from seeds.
const std::array<const char*, 48> kWords = {
    "scroll", "capture", "frame", "window", "region", "pixel", "stitch", "offset", "border", "column",
    "report", "quarter", "margin", "header", "footer", "number", "random", "signal", "system", "amber",
    "delta", "harbor", "island", "jigsaw", "kettle", "lantern", "meadow", "nickel", "orbit", "pepper",
    "quartz", "ribbon", "saddle", "timber", "umbra", "velvet", "walnut", "xenon", "yonder", "zephyr",
    "an", "of", "to", "in", "by", "we", "it", "is"};

} // namespace

// The match is exact and case-sensitive, and an unknown name gives nullopt. A new Kind needs an
// entry here before it can be chosen by name.
std::optional<ScrollPage::Kind> ScrollPage::kindFromName(const QString& name) {
    static const std::pair<const char*, Kind> names[] = {
        {"text", Kind::text},   {"grid", Kind::grid}, {"sticky", Kind::sticky}, {"repeated", Kind::repeated},
        {"table", Kind::table}, {"dark", Kind::dark}, {"gap", Kind::gap},       {"noisy", Kind::noisy},
        {"mixed", Kind::mixed}, {"animated", Kind::animated},
    };
    for (const auto& [text, kind] : names)
        if (name == QLatin1String(text))
            return kind;
    return std::nullopt;
}

namespace {

constexpr int kTableRows = 150;
constexpr int kTableRowHeight = 33;
// Blank rows between the two texts of the gap page. At a captured height of 500 rows this alone is
// more than four frames without content.
constexpr int kGapRows = 2400;
// The tallest block: a paint of an area starts this far above it.
constexpr int kTallestBlock = 240;
constexpr int kNoiseTileRows = 2048;

// A plain remainder on mt19937 is used because the standard fixes that generator's sequence, while
// the results of uniform_int_distribution may differ between standard libraries. Each word takes
// one draw, so changing a count shifts everything the same generator yields afterwards.
QString words(std::mt19937& random, int count) {
    QString text;
    for (int w = 0; w < count; ++w) {
        if (w > 0)
            text += QLatin1Char(' ');
        text += QString::fromLatin1(kWords[random() % kWords.size()]);
    }
    return text;
}

// A grain of light grays, the same for every paint of a page this wide.
const QImage& noiseTile(int width) {
    // One tile is kept per width. Nodes of a std::map stay in place when others are added, so a
    // returned reference outlives later calls for other widths.
    static std::map<int, QImage> tiles;
    QImage& tile = tiles[width];
    if (tile.isNull()) {
        tile = QImage(width, kNoiseTileRows, QImage::Format_RGB32);
        std::mt19937 random(77u + static_cast<unsigned>(width));
        for (int y = 0; y < tile.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Gives 228 to 251, light enough for dark text to stay readable, yet no stretch of
                // rows is plain.
                const int v = 228 + static_cast<int>(random() % 24);
                row[x] = qRgb(v, v, v - 3);
            }
        }
    }
    return tile;
}

} // namespace

// Stacks headings and lines from startY down and appends them to m_lines, then sets
// m_contentHeight to the end of the last one plus a margin. With animationEvery above 0, animated
// blocks are slipped in between.
void ScrollPage::buildText(int lines, std::uint32_t seed, int startY, int animationEvery) {
    // A fixed seed: every run, and the scrolled program, paints the same document.
    std::mt19937 random(seed);
    int y = startY;
    for (int i = 0; i < lines; ++i) {
        if (animationEvery > 0 && i % animationEvery == animationEvery / 2) {
            m_lines.push_back({y, 48, false, QStringLiteral("Loading the next part"), BlockType::animation, i});
            y += 48;
        }
        const bool heading = i % 23 == 0;
        QString text = words(random, heading ? 3 + static_cast<int>(random() % 3) : 6 + static_cast<int>(random() % 9));
        // The line number makes each body line of one call differ from the others, even if the
        // same words were drawn.
        if (!heading)
            text += QStringLiteral(" %1.").arg(i);
        const int height = heading ? kHeadingHeight : kTextLineHeight;
        m_lines.push_back({y, height, heading, text, heading ? BlockType::heading : BlockType::line, i});
        y += height;
    }
    m_contentHeight = y + kMargin;
}

// Each block is a heading, two to six lines of text and then one of four things: code, a picture,
// table rows or a list. Text, code, table and list rows differ in height, so the page has no
// single row spacing.
void ScrollPage::buildMixed(int blocks) {
    std::mt19937 random(4242u);
    int y = kMargin;
    const auto add = [&](BlockType type, int height, QString text, int seed) {
        m_lines.push_back({y, height, type == BlockType::heading, std::move(text), type, seed});
        y += height;
    };
    for (int b = 0; b < blocks; ++b) {
        add(BlockType::heading, kHeadingHeight, words(random, 3), b);
        for (int i = 0, n = 2 + static_cast<int>(random() % 5); i < n; ++i)
            add(BlockType::line, kTextLineHeight, words(random, 7 + static_cast<int>(random() % 7)), i);
        switch (random() % 4) {
        case 0:
            for (int i = 0, n = 4 + static_cast<int>(random() % 6); i < n; ++i)
                add(BlockType::code, 18, QStringLiteral("    let %1 = %2(%3);").arg(words(random, 1), words(random, 1)).arg(i),
                    i);
            break;
        case 1:
            // The height is 150 to 229 rows, which must stay within kTallestBlock or the picture
            // would vanish from windows that show only its lower end. The drawn seed is stored so
            // that each paint makes the same picture.
            add(BlockType::picture, 150 + static_cast<int>(random() % 80), QString(), static_cast<int>(random() % 1000));
            break;
        case 2:
            for (int i = 0, n = 4 + static_cast<int>(random() % 8); i < n; ++i)
                add(BlockType::tableRow, 28, words(random, 2), i);
            break;
        default:
            for (int i = 0, n = 3 + static_cast<int>(random() % 4); i < n; ++i)
                add(BlockType::listItem, 22, words(random, 4 + static_cast<int>(random() % 5)), i);
            break;
        }
        // The space after a block belongs to no entry in m_lines and shows only the background.
        y += 12;
    }
    m_contentHeight = y + kMargin;
}

void ScrollPage::buildChat(int bubbles) {
    std::mt19937 random(9001u);
    int y = kMargin;
    for (int b = 0; b < bubbles; ++b) {
        const int lines = 1 + static_cast<int>(random() % 4);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << words(random, 3 + static_cast<int>(random() % 5));
        // One to four lines of 18 rows plus 8 rows of padding above and below: 34 to 88 rows.
        const int height = 16 + lines * 18;
        const bool right = random() % 3 == 0;
        m_lines.push_back({y, height, false, text.join(QLatin1Char('\n')),
                           right ? BlockType::bubbleRight : BlockType::bubbleLeft, b});
        y += height + 10;
    }
    m_contentHeight = y + kMargin;
}

// Whatever the kind, this must leave m_contentHeight set and m_lines in ascending y, as the
// painting searches it by y. The gap, table, grid and repeated kinds have fixed sizes and ignore
// lines.
ScrollPage::ScrollPage(Kind kind, int width, int lines) : m_kind(kind), m_width(width) {
    switch (kind) {
    case Kind::text:
    case Kind::sticky:
        buildText(lines, 20261217u, kMargin);
        break;
    case Kind::noisy:
        buildText(lines, 31337u, kMargin);
        break;
    case Kind::animated:
        buildText(lines, 20261217u, kMargin, 25);
        break;
    case Kind::gap: {
        buildText(40, 555u, kMargin);
        const std::vector<Line> first = m_lines;
        m_lines.clear();
        // The first call left m_contentHeight at 860 (16 + 2 headings of 34 + 38 lines of 20 +
        // 16), so the second text starts at 3260 and the page ends at 4104. The argument is read
        // before the call overwrites the member.
        buildText(40, 556u, m_contentHeight + kGapRows);
        // The upper text goes back in front to keep m_lines in ascending y.
        m_lines.insert(m_lines.begin(), first.begin(), first.end());
        break;
    }
    case Kind::table: {
        m_lines.push_back({kMargin, 48, true, QStringLiteral("Quarterly entries"), BlockType::heading, 0});
        for (int row = 0; row < kTableRows; ++row)
            m_lines.push_back({kMargin + 48 + row * kTableRowHeight, kTableRowHeight, false,
                               QStringLiteral("Entry %1").arg(row + 1), BlockType::tableRow, row});
        m_contentHeight = kMargin + 48 + kTableRows * kTableRowHeight + kMargin;
        break;
    }
    case Kind::dark:
        // The line count is only a rough measure of length here: 200 lines make 66 bubbles, and a
        // small count still gives 8.
        buildChat(std::max(8, lines / 3));
        break;
    case Kind::mixed:
        buildMixed(std::max(4, lines / 10));
        break;
    case Kind::grid:
        // The extra row holds the bottom border of the last cells, since drawRect with a one-pixel
        // pen reaches one pixel past the rectangle's height. The total is 32 + 300 * 26 + 1 =
        // 7833.
        m_contentHeight = kMargin * 2 + kGridRows * kGridRowHeight + 1;
        break;
    case Kind::repeated:
        m_contentHeight = kMargin * 2 + kListBanner + kListRows * kListRowHeight;
        break;
    }
}

// The offset at which the last content row sits at the bottom of the viewport: content of 7833
// rows in a viewport of 600 gives 7233. A page shorter than its viewport gives 0 and cannot
// scroll.
int ScrollPage::maxOffset(int windowHeight) const {
    return std::max(0, m_contentHeight - contentViewportHeight(windowHeight));
}

QColor ScrollPage::background() const { return m_kind == Kind::dark ? QColor(32, 33, 36) : QColor(Qt::white); }

// The boxes in the coordinates of renderWhole, hence the added header height. firstDifferentRow
// blacks them out, so they must match the spinner rectangle in paintBlock; if one moves, the other
// has to follow.
std::vector<QRect> ScrollPage::animatedAreas() const {
    std::vector<QRect> areas;
    for (const Line& line : m_lines)
        if (line.type == BlockType::animation)
            areas.push_back(QRect(m_width - kMargin - 44, headerHeight() + line.y + 6, 36, 36));
    return areas;
}

// Paints one block in full at its content position, even when only part of it shows, and leaves
// the cutting to the caller's clip or the image edge. Apart from the animation, the result depends
// only on the block and the page width, never on the scroll offset.
void ScrollPage::paintBlock(QPainter& p, const Line& line, int phase) const {
    const QRect box(kMargin, line.y, m_width - 2 * kMargin, line.height);
    switch (line.type) {
    case BlockType::heading:
    case BlockType::line:
        p.setFont(pageFont(line.heading ? 18 : 13, line.heading));
        p.setPen(line.heading ? QColor(20, 40, 90) : QColor(30, 30, 30));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line.text);
        break;
    case BlockType::code: {
        p.fillRect(box, QColor(243, 244, 246));
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(12);
        p.setFont(mono);
        p.setPen(QColor(90, 30, 120));
        p.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, line.text);
        break;
    }
    case BlockType::picture: {
        // Seeded anew from the block, so colours and circles do not depend on what was painted
        // before or on how much of the picture is visible.
        std::mt19937 random(static_cast<unsigned>(line.seed));
        const QRect picture(kMargin, line.y + 6, std::min(420, m_width - 2 * kMargin), line.height - 12);
        QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
        gradient.setColorAt(0, QColor::fromHsv(static_cast<int>(random() % 360), 120, 230));
        gradient.setColorAt(1, QColor::fromHsv(static_cast<int>(random() % 360), 200, 120));
        p.fillRect(picture, gradient);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor::fromHsv(static_cast<int>(random() % 360), 180, 200));
            p.setPen(Qt::NoPen);
            // Diameters run from 30 to 89. The lower bound of 1 below keeps the remainder from
            // dividing by zero or a negative difference on a page narrower than the circle.
            const int d = 30 + static_cast<int>(random() % 60);
            p.drawEllipse(picture.x() + static_cast<int>(random() % static_cast<unsigned>(std::max(1, picture.width() - d))),
                          picture.y() + static_cast<int>(random() % static_cast<unsigned>(std::max(1, picture.height() - d))),
                          d, d);
        }
        // The painter is shared with the blocks that follow. A brush left set would fill the cells
        // that a table row outlines with drawRect.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case BlockType::tableRow: {
        // Alike rows: the same cells but for a small number in the first.
        const int numberWidth = 56;
        const int columns = 4;
        // The division drops the remainder, so up to three pixels at the right stay empty. A page
        // 1024 wide has a box of 992 and columns of (992 - 56) / 4 = 234.
        const int columnWidth = (box.width() - numberWidth) / columns;
        p.setPen(QColor(150, 160, 175));
        p.drawRect(QRect(box.x(), box.y(), numberWidth, box.height()));
        p.setFont(pageFont(10));
        p.setPen(QColor(120, 120, 120));
        p.drawText(QRect(box.x() + 4, box.y(), numberWidth - 8, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(line.seed + 1));
        p.setFont(pageFont(13));
        for (int column = 0; column < columns; ++column) {
            const QRect cell(box.x() + numberWidth + column * columnWidth, box.y(), columnWidth, box.height());
            p.setPen(QColor(150, 160, 175));
            p.drawRect(cell);
            p.setPen(QColor(25, 25, 25));
            p.drawText(cell.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       column == 0 ? QStringLiteral("Entry") : QStringLiteral("pending"));
        }
        break;
    }
    case BlockType::listItem:
        p.setBrush(QColor(60, 60, 60));
        p.setPen(Qt::NoPen);
        p.drawRect(box.x() + 6, box.y() + box.height() / 2 - 2, 5, 5);
        p.setBrush(Qt::NoBrush);
        p.setFont(pageFont(13));
        p.setPen(QColor(30, 30, 30));
        p.drawText(box.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, line.text);
        break;
    case BlockType::bubbleLeft:
    case BlockType::bubbleRight: {
        const bool right = line.type == BlockType::bubbleRight;
        // Widths vary with the bubble's index, not with its text. On a page 480 wide the box is
        // 448, so bubble 7 gets 140 + 259 % 224 = 175.
        const int width = std::min(box.width(), 140 + (line.seed * 37) % std::max(1, box.width() / 2));
        const QRect bubble(right ? box.right() - width : box.x(), box.y(), width, box.height());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(right ? QColor(0, 92, 75) : QColor(54, 55, 60));
        p.drawRoundedRect(bubble, 9, 9);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setFont(pageFont(13));
        p.setPen(QColor(214, 216, 220));
        p.drawText(bubble.adjusted(10, 8, -10, -8), Qt::AlignLeft | Qt::AlignTop, line.text);
        break;
    }
    case BlockType::animation: {
        p.setFont(pageFont(13));
        p.setPen(QColor(30, 30, 30));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line.text);
        const QRect spinner(m_width - kMargin - 44, line.y + 6, 36, 36);
        // The colour moves with phase, so two captures at the same offset still differ inside this
        // box. The block's seed keeps neighbouring boxes from changing in step: block 12 at phase
        // 1 has hue 47 + 156 = 203.
        p.fillRect(spinner, QColor::fromHsv((phase * 47 + line.seed * 13) % 360, 160, 210));
        p.setPen(QPen(Qt::white, 3));
        // Qt takes arc angles in sixteenths of a degree: a third of a circle, turned by 45 degrees
        // a phase.
        p.drawArc(spinner.adjusted(6, 6, -6, -6), (phase * 45 % 360) * 16, 120 * 16);
        break;
    }
    }
}

// Paints what falls into area, given in content coordinates; the caller has already translated the
// painter. Rows, grain and gradients are placed from the top of the content, not of the area, so a
// content row looks the same in whichever window it appears.
void ScrollPage::paintContent(QPainter& p, const QRect& area, int phase) const {
    if (m_kind == Kind::noisy) {
        const QImage& tile = noiseTile(m_width);
        // Tiles start at multiples of 2048 content rows, so the grain scrolls with the text. An
        // area starting at 3000 uses the tile at 2048 and copies from its row 952.
        for (int top = area.top() / kNoiseTileRows * kNoiseTileRows; top <= area.bottom(); top += kNoiseTileRows) {
            const int from = std::max(top, area.top());
            // QRect::bottom() is the last row inside, so one is added to get an exclusive end.
            const int to = std::min(top + kNoiseTileRows, area.bottom() + 1);
            p.drawImage(QPoint(0, from), tile, QRect(0, from - top, m_width, to - from));
        }
    } else {
        p.fillRect(QRect(0, area.top(), m_width, area.height()), background());
    }
    switch (m_kind) {
    case Kind::text:
    case Kind::sticky:
    case Kind::table:
    case Kind::dark:
    case Kind::gap:
    case Kind::noisy:
    case Kind::mixed:
    case Kind::animated: {
        // Skips straight to the first block that could still reach into the area: for a top of
        // 1000 that is the first at y 760 or below. The loop then drops blocks that end above the
        // area and stops at the first that starts beneath it.
        const auto first = std::lower_bound(m_lines.begin(), m_lines.end(), area.top() - kTallestBlock,
                                            [](const Line& line, int y) { return line.y < y; });
        for (auto line = first; line != m_lines.end() && line->y <= area.bottom(); ++line)
            if (line->y + line->height > area.top())
                paintBlock(p, *line, phase);
        break;
    }
    case Kind::grid: {
        const int columnWidth = (m_width - 2 * kMargin) / kGridColumns;
        p.setFont(pageFont(13));
        // Starts one row early, because a cell's bottom border lies on the first pixel row of the
        // next cell. The clamp covers areas that begin in the margin.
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
                // 7919 and 99991 share no factor, so within a column no two of the 300 rows hold
                // the same number. Column 1 starts with 104729 % 99991 = 4738, followed by 12657.
                const long value = (static_cast<long>(row) * 7919 + column * 104729L) % 99991;
                const QString text = column == 0 ? QStringLiteral("Row %1").arg(row + 1) : QString::number(value);
                p.drawText(cell.adjusted(6, 0, -6, 0), (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                           text);
            }
        }
        break;
    }
    case Kind::repeated: {
        // The gradient spans the whole banner, not its visible part, so a banner cut by the window
        // keeps its colours.
        if (area.top() < kMargin + kListBanner) {
            const QRect banner(kMargin, kMargin, m_width - 2 * kMargin, kListBanner - 8);
            QLinearGradient gradient(banner.topLeft(), banner.bottomLeft());
            gradient.setColorAt(0, QColor(70, 130, 180));
            gradient.setColorAt(1, QColor(20, 40, 90));
            p.fillRect(banner, gradient);
            p.setFont(pageFont(18, true));
            p.setPen(Qt::white);
            p.drawText(banner.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("The same list"));
        }
        p.setFont(pageFont(13));
        const int listTop = kMargin + kListBanner;
        // For a top of 1000 this is (1000 - 136) / 40 - 1 = 20, one row before the one that spans
        // the top. Entries carry no number, so windows 40 rows apart look alike once the banner is
        // out of view.
        const int firstRow = std::max(0, (area.top() - listTop) / kListRowHeight - 1);
        for (int row = firstRow; row < kListRows; ++row) {
            const int y = listTop + row * kListRowHeight;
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

// Paints at the painter's origin, like the header, but belongs at the bottom: the caller
// translates there first.
void ScrollPage::paintFooter(QPainter& p) const {
    p.fillRect(QRect(0, 0, m_width, kFooterHeight), QColor(230, 120, 40));
    p.setFont(pageFont(13, true));
    p.setPen(Qt::black);
    p.drawText(QRect(kMargin, 0, m_width - 2 * kMargin, kFooterHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("We use cookies. Accept all"));
}

// The page as a stitched capture should show it: the header once, all the content, then the footer
// once. firstDifferentRow compares against this image.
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

// What the window shows at offset: the fixed bars stay put while the content moves between them.
// The offset is used as given, so the caller keeps it between 0 and maxOffset.
QImage ScrollPage::renderViewport(int offset, int windowHeight, int phase) const {
    QImage image(m_width, windowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int viewport = contentViewportHeight(windowHeight);
    p.save();
    // Set before the translation, so it is in window coordinates. Blocks are painted in full, and
    // without the clip those at the edges would spill into the space of the bars.
    p.setClipRect(QRect(0, headerHeight(), m_width, viewport));
    // Content row y lands on window row headerHeight() + y - offset, which puts the row at offset
    // just under the header.
    p.translate(0, headerHeight() - offset);
    paintContent(p, QRect(0, offset, m_width, viewport), phase);
    // Drops both the clip and the translation; the bars lie outside the clip and would not appear
    // otherwise.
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
