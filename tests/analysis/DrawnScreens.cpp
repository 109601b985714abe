/*
 * Makes test images whose contents are known exactly. loadPiiCorpus() strips the labels from each
 * line and turns them into offsets; drawCorpusScreens() draws those lines and uses inkBetween() to
 * measure where each labelled span landed. drawInterfaceWindow() stands apart: it draws a fixed
 * set of controls, a picture and text, and lists the rectangle of each object as it goes. Nothing
 * is random, so the same input and font give the same layout.
 */
#include "DrawnScreens.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace vesk::test {

// A file that cannot be opened gives an empty corpus rather than an error, so callers should check
// for that.
std::vector<CorpusLine> loadPiiCorpus(const QString& path) {
    std::vector<CorpusLine> corpus;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return corpus;
    // The lazy second group stops at the first closing brackets, which keeps two labels on one
    // line apart.
    static const QRegularExpression label(QStringLiteral(R"(\[\[([A-Za-z]+)\|(.*?)\]\])"));
    for (const QString& row : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (row.isEmpty() || row.startsWith(QLatin1Char('#')))
            continue;
        // A row is the source, a tab and the marked text. Without a tab the index is -1, and both
        // source and text get the whole row.
        const qsizetype tab = row.indexOf(QLatin1Char('\t'));
        CorpusLine line;
        line.source = row.left(tab);
        const QString marked = row.mid(tab + 1);
        // How far `marked` has been copied into the text.
        qsizetype at = 0;
        for (const QRegularExpressionMatch& m : label.globalMatch(marked)) {
            line.text += marked.mid(at, m.capturedStart() - at);
            const std::optional<DetectedPII::Kind> kind = DetectedPIIKinds::fromRaw(m.captured(1));
            // The offset is the text's length before the span's own words are added, so this must
            // come first. "Call [[kind|Ann]] now" gives offset 5, length 3 and the text "Call Ann
            // now". A label of unknown kind keeps its words but gets no span.
            if (kind)
                line.spans.push_back({*kind, int(line.text.size()), int(m.capturedLength(2)), {}});
            line.text += m.captured(2);
            at = m.capturedEnd();
        }
        // The rest after the last label, or the whole line when it has none.
        line.text += marked.mid(at);
        corpus.push_back(std::move(line));
    }
    return corpus;
}

// The ink of columns [x0, x1) between rows top and bottom: the box of its dark pixels.
QRect inkBetween(const QImage& image, int x0, int x1, int top, int bottom) {
    // Stays null when no pixel is dark enough; uniting a null rectangle with a pixel gives that
    // pixel.
    QRect ink;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        // Reads whole 32-bit pixels, so the image must be in a format such as RGB32.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x)
            if (qGray(row[x]) < 170)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// Fills the screens in corpus order. A count below 1 still gives one screen, and an empty corpus
// gives blank ones.
std::vector<CorpusScreen> drawCorpusScreens(const std::vector<CorpusLine>& corpus, QSize size, int count) {
    std::vector<CorpusScreen> screens(std::size_t(std::max(count, 1)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    constexpr int kMargin = 24;
    // Rounded up so that no line is left over: 100 lines on 3 screens make 34 per screen, the last
    // holding 32, in columns of 17.
    const std::size_t perScreen = (corpus.size() + screens.size() - 1) / screens.size();
    // Two columns; the lines as close as fits, never closer than the font's own spacing.
    const int perColumn = int((perScreen + 1) / 2);
    // At a height of 1080, 17 lines share 1032 pixels, about 60.7 each. The inner maximum avoids
    // dividing by zero for an empty corpus.
    const double pitch = std::max(metrics.lineSpacing(), double(size.height() - 2 * kMargin) / std::max(perColumn, 1));
    for (std::size_t s = 0; s < screens.size(); ++s) {
        CorpusScreen& screen = screens[s];
        screen.image = QImage(size, QImage::Format_RGB32);
        screen.image.fill(QColor(252, 252, 250));
        QPainter painter(&screen.image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor(28, 28, 30));
        for (std::size_t i = 0; i < perScreen && s * perScreen + i < corpus.size(); ++i) {
            // A copy, since the ink boxes are written into its spans.
            CorpusLine line = corpus[s * perScreen + i];
            const int column = int(i) / perColumn;
            const QPointF topLeft(kMargin + column * size.width() / 2, kMargin + (int(i) % perColumn) * pitch);
            // Laid out once, so the spans' places are where the glyphs are drawn.
            QTextLayout layout(line.text, font);
            layout.beginLayout();
            // Only one line is laid out, so text too wide for the image would lose its wrapped
            // part.
            QTextLine textLine = layout.createLine();
            textLine.setLineWidth(size.width());
            layout.endLayout();
            layout.draw(&painter, topLeft);
            for (LabelledSpan& span : line.spans) {
                // cursorToX() counts from the layout's left edge, hence the added offset. Rounding
                // goes outwards: 100.4 to 151.2 searches columns 100 to 151. The text must already
                // be drawn, as the box is read from the pixels.
                const double x0 = topLeft.x() + textLine.cursorToX(span.offset);
                const double x1 = topLeft.x() + textLine.cursorToX(span.offset + span.length);
                span.inkBox = inkBetween(screen.image, int(std::floor(x0)), int(std::ceil(x1)), int(topLeft.y()),
                                         int(std::ceil(topLeft.y() + textLine.height())));
            }
            screen.lines.push_back(std::move(line));
        }
    }
    return screens;
}

// Positions are fixed and do not scale with `size`: the picture reaches x 1420 and the last
// baseline is at y 680, so a smaller window cuts off objects that are still listed.
DrawnWindow drawInterfaceWindow(QSize size) {
    using Kind = DetectedSimplifyObject::Kind;
    DrawnWindow window;
    window.image = QImage(size, QImage::Format_RGB32);
    const QColor background(246, 246, 246);
    window.image.fill(background);
    QPainter painter(&window.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    // Draws a control and records the same rectangle, so picture and list agree. The label inside
    // is not listed as a text object. An invalid border colour, as the icons pass, means no
    // outline.
    auto box = [&](Kind kind, QRect rect, QColor fill, QColor border, const QString& label, QColor ink) {
        painter.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
        painter.setBrush(fill);
        // Half a pixel in, so a one-pixel outline stays inside the recorded rectangle: a left edge
        // at 120 puts the path at 120.5, covering 120 to 121.
        painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!label.isEmpty()) {
            painter.setPen(ink);
            painter.drawText(rect.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
        }
        window.objects.push_back({kind, rect, fill});
    };
    // Buttons with labels.
    const QStringList buttons{"Save", "Cancel", "Open", "Share"};
    for (int i = 0; i < buttons.size(); ++i)
        box(Kind::button, QRect(120 + i * 180, 120, 130, 32), QColor(224, 226, 230), QColor(150, 152, 158), buttons[i],
            QColor(24, 24, 24));
    // Text fields with placeholder text.
    box(Kind::textField, QRect(120, 240, 420, 30), Qt::white, QColor(140, 140, 140), "Search files", QColor(90, 90, 90));
    box(Kind::textField, QRect(120, 310, 420, 30), Qt::white, QColor(140, 140, 140), "Email address",
        QColor(90, 90, 90));
    // Icons.
    const QList<QColor> icons{QColor(230, 80, 70), QColor(60, 140, 220), QColor(70, 170, 90), QColor(240, 180, 40)};
    for (int i = 0; i < icons.size(); ++i)
        box(Kind::icon, QRect(120 + i * 90, 420, 40, 40), icons[i], QColor(), QString(), QColor());
    // A picture: a gradient inside a frame.
    const QRect picture(900, 120, 520, 340);
    // Gradient points are in image coordinates, so they are taken from the picture's corners.
    QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
    gradient.setColorAt(0, QColor(70, 110, 170));
    gradient.setColorAt(1, QColor(110, 170, 140));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRect(picture);
    // The colour is left invalid because a gradient has no single fill.
    window.objects.push_back({Kind::image, picture, QColor()});
    // Free lines of text.
    painter.setPen(QColor(30, 30, 30));
    const QStringList lines{"Recent documents were synced with the server", "Storage used: three of five folders"};
    for (int i = 0; i < lines.size(); ++i) {
        // The left end of the baseline, not the top corner. tightBoundingRect() is measured from
        // that same origin, so moving it here gives the ink's place, and toAlignedRect() rounds
        // outwards to whole pixels.
        const QPointF at(120, 620 + i * 60);
        painter.drawText(at, lines[i]);
        window.objects.push_back(
            {Kind::text, metrics.tightBoundingRect(lines[i]).translated(at).toAlignedRect(), background});
    }
    return window;
}

} // namespace vesk::test
