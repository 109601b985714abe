#include "app/view/ToolContainer.h"

#include "layers/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {
namespace {

constexpr int kSymbolSide = 18;
constexpr int kSymbolTop = 12;
constexpr int kLabelGap = 6;
constexpr double kCornerRadius = 6;

} // namespace

ToolContainer::ToolContainer(const QString& symbolName, const QString& title, int tag, QWidget* parent)
    : QAbstractButton(parent), m_tag(tag), m_symbolName(symbolName), m_title(title) {
    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setCursor(Qt::ArrowCursor);
}

void ToolContainer::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QImage ToolContainer::symbolImage() const {
    const double ratio = devicePixelRatioF();
    const int side = qRound(kSymbolSide * ratio);
    if (m_symbol.isNull() || m_symbol.width() != side) {
        // An unknown symbol draws nothing, as an empty image would.
        m_symbol = SymbolCatalog::render(m_symbolName, QSize(side, side), QColor::fromRgbF(1, 1, 1, 0.9f));
        m_symbol.setDevicePixelRatio(ratio);
    }
    return m_symbol;
}

void ToolContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, palette().color(QPalette::Active, QPalette::Highlight));
    }
    const QImage symbol = symbolImage();
    if (!symbol.isNull())
        painter.drawImage(QPointF((width() - kSymbolSide) / 2.0, kSymbolTop), symbol);

    QFont font = this->font();
    font.setPixelSize(10);
    painter.setFont(font);
    // A disabled title is dimmed less than its symbol: it stays readable (4.5 : 1) on the bar.
    painter.setOpacity(isEnabled() ? 1.0 : 0.8);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    // Measured on this control, at its scale, the title's descenders keep a pixel inside
    // the control: from a fixed top they were cut at its bottom edge at a scale of 1.5.
    const QFontMetricsF metrics(font, this);
    const double labelWidth = width() - 4;
    const QString title = metrics.elidedText(m_title, Qt::ElideRight, labelWidth);
    const double baseline = std::min(kSymbolTop + kSymbolSide + kLabelGap + metrics.ascent(), height() - 1 - metrics.descent());
    painter.drawText(QPointF((width() - metrics.horizontalAdvance(title)) / 2, baseline), title);
}

} // namespace vesk

#include "moc_ToolContainer.cpp"
