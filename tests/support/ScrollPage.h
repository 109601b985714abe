#pragma once

#include <QImage>
#include <QRect>
#include <QString>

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
    };
    static std::optional<Kind> kindFromName(const QString& name);

    static constexpr int kHeaderHeight = 48;
    static constexpr int kFooterHeight = 36;

    // `lines` is the length of the text pages.
    ScrollPage(Kind kind, int width, int lines = 400);

    Kind kind() const { return m_kind; }
    int width() const { return m_width; }
    int contentHeight() const { return m_contentHeight; }
    int headerHeight() const { return m_kind == Kind::sticky ? kHeaderHeight : 0; }
    int footerHeight() const { return m_kind == Kind::sticky ? kFooterHeight : 0; }
    // The viewport height that a window of `windowHeight` leaves to the scrolling content.
    int contentViewportHeight(int windowHeight) const { return windowHeight - headerHeight() - footerHeight(); }
    // The largest scroll offset for a window of `windowHeight`.
    int maxOffset(int windowHeight) const;

    // Paints the content rows of `area` (content coordinates) with the painter's origin at
    // the content's top-left.
    void paintContent(QPainter& painter, const QRect& area) const;
    void paintHeader(QPainter& painter) const;
    void paintFooter(QPainter& painter) const;

    // Header, the whole content and footer in one image.
    QImage renderWhole() const;
    // What a window of `windowHeight` shows with the content scrolled by `offset`.
    QImage renderViewport(int offset, int windowHeight) const;

private:
    struct Line {
        int y = 0;
        int height = 0;
        bool heading = false;
        QString text;
    };

    Kind m_kind;
    int m_width;
    int m_contentHeight = 0;
    std::vector<Line> m_lines; // text pages
};

} // namespace vesk::test
