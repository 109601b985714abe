#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vesk::test {

// The long pages that scroll-capture tests and benchmarks scroll: painted by one piece of
// code, whether the whole page at once (the reference a stitched capture must equal), the
// part a viewport shows at an offset (a frame), or a widget inside a real scroll area
// (ScrollPageApp, grabbed from the screen).
class ScrollPage {
public:
    enum class Kind {
        text,     // headings and paragraphs of varied words
        grid,     // a table of 300 rows x 8 columns with borders and numbers
        sticky,   // the text page under a header fixed at the top and a footer fixed at the bottom
        repeated, // 200 identical rows of a list
        table,    // a title over 150 rows 33 pixels tall, alike but for their numbers
        dark,     // a chat in a dark theme: bubbles of light text left and right
        gap,      // text, a blank stretch of 2,400 rows, text
        noisy,    // text on a grainy background under a header fixed at the top
        mixed,    // headings, paragraphs, lists, tables, code and pictures
        animated, // the text page with boxes that change at every frame (see animatedAreas)
    };
    static std::optional<Kind> kindFromName(const QString& name);

    static constexpr int kHeaderHeight = 48;
    static constexpr int kFooterHeight = 36;

    // `lines` is the length of the text pages.
    ScrollPage(Kind kind, int width, int lines = 400);

    Kind kind() const { return m_kind; }
    int width() const { return m_width; }
    int contentHeight() const { return m_contentHeight; }
    int headerHeight() const { return m_kind == Kind::sticky || m_kind == Kind::noisy ? kHeaderHeight : 0; }
    int footerHeight() const { return m_kind == Kind::sticky ? kFooterHeight : 0; }
    // The viewport height that a window of `windowHeight` leaves to the scrolling content.
    int contentViewportHeight(int windowHeight) const { return windowHeight - headerHeight() - footerHeight(); }
    // The largest scroll offset for a window of `windowHeight`.
    int maxOffset(int windowHeight) const;

    // Paints the content rows of `area` (content coordinates) with the painter's origin at
    // the content's top-left; `phase` is the moment of the animated boxes.
    void paintContent(QPainter& painter, const QRect& area, int phase = 0) const;
    void paintHeader(QPainter& painter) const;
    void paintFooter(QPainter& painter) const;

    // Header, the whole content and footer in one image.
    QImage renderWhole() const;
    // What a window of `windowHeight` shows with the content scrolled by `offset`, its
    // animated boxes at `phase`.
    QImage renderViewport(int offset, int windowHeight, int phase = 0) const;
    // The boxes of the animated page in whole-page coordinates: what they show depends on
    // the moment a frame caught them.
    std::vector<QRect> animatedAreas() const;

private:
    enum class BlockType { heading, line, code, picture, tableRow, listItem, bubbleLeft, bubbleRight, animation };
    struct Line {
        int y = 0;
        int height = 0;
        bool heading = false;
        QString text;
        BlockType type = BlockType::line;
        int seed = 0;
    };

    void buildText(int lines, std::uint32_t seed, int startY, int animationEvery = 0);
    void buildMixed(int blocks);
    void buildChat(int bubbles);
    void paintBlock(QPainter& p, const Line& line, int phase) const;
    QColor background() const;

    Kind m_kind;
    int m_width;
    int m_contentHeight = 0;
    std::vector<Line> m_lines; // text pages
};

} // namespace vesk::test
