/*
 * Lays out a symbol label and a message label in a row and paints a rounded orange box behind
 * them. The constructor leaves the message label empty; its text arrives with fitWithin(), which
 * wraps the stored message through wrappedLines(), keeps the result for shownLines() and resizes
 * the widget to its layout. So the banner shows no message until fitWithin() has run, and it needs
 * another call whenever the room around it changes.
 */
#include "editor/canvas/hosts/CaptureWarningBanner.h"

#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/hosts/OverlayFont.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace vesk {
namespace {

// More than two lines of the widest banner can hold; a longer message is cut before it is
// laid out, so that thousands of characters cost no more than a screenful.
constexpr qsizetype kMaxLaidOutChars = 4096;

QLabel* whiteLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    // QLabel would otherwise guess the format, and a message that looks like markup would be
    // rendered as such instead of literally.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

CaptureWarningBanner::CaptureWarningBanner(QString message, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    m_icon = whiteLabel(overlayFont(17, QFont::DemiBold), this);
    // U+FE0E asks for the text form of the warning sign, which is drawn in the label's white
    // rather than as a colour emoji.
    m_icon->setText(QStringLiteral("\u26A0\uFE0E"));
    m_text = whiteLabel(overlayFont(13, QFont::DemiBold), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(CanvasColors::black(0.24));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
}

QStringList CaptureWarningBanner::wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QString flat = text.left(kMaxLaidOutChars);
    // Each break becomes exactly one space, so the text keeps its length and only wrapping decides
    // where lines end.
    for (QChar& c : flat)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    flat = flat.trimmed();
    // Blank text or no room gives an empty list, which fitWithin() turns into an empty label.
    if (flat.isEmpty() || width <= 0 || maxLines <= 0)
        return {};

    const QFontMetrics metrics(font);
    QTextLayout layout(flat, font);
    QTextOption option;
    // Breaks between words where it can and inside a word only when that word alone is wider than
    // the line, as a long path may be.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // The width must be set before textLength() is read, because it decides how many characters
    // the line takes. createLine() returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2, the first line finds 0 stored lines and is appended below; the second
        // finds 1, takes everything left and ends the loop.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest of the text and ends in an ellipsis where it
            // does not fit (or where the text was cut before the layout).
            QString rest = flat.mid(line.textStart()).trimmed();
            if (text.size() > kMaxLaidOutChars)
                rest += QChar(0x2026);
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void CaptureWarningBanner::fitWithin(int maxWidth, int maxHeight) {
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int iconWidth = m_icon->sizeHint().width();
    // For a maxWidth of 400 and an icon 20 wide, the text gets 400 - 14 - 14 - 20 - 8 = 344. The
    // floor of 1 keeps wrappedLines() from returning nothing in a very narrow area.
    const int textWidth = std::max(1, maxWidth - margins.left() - margins.right() - iconWidth - spacing);
    m_lines = wrappedLines(m_message, m_text->font(), textWidth, kMaxLines);
    m_text->setText(m_lines.join(QLatin1Char('\n')));
    // Applies the layout now rather than on a later event, so that the size read next belongs to
    // the new text.
    layout()->activate();
    QSize size = sizeHint();
    size.setWidth(std::min(size.width(), std::max(0, maxWidth)));
    // A banner taller than maxHeight is clipped, not wrapped again; a negative limit counts as 0.
    size.setHeight(std::min(size.height(), std::max(0, maxHeight)));
    resize(size);
}

void CaptureWarningBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(path, CanvasColors::systemOrange(0.92));
}

} // namespace vesk

#include "moc_CaptureWarningBanner.cpp"
