/*
 * Shows a save path beside a state icon in a rounded, bordered box. setTarget() stores the path
 * and whether its file exists, recolours the text, renders the icon again and ends in fitWithin()
 * with the last width given, so either method may be called first. Each fit starts from the
 * unshortened m_abbreviated rather than from the label, so a badge that gets more room shows more
 * of the path again.
 */
#include "editor/canvas/hosts/SaveTargetBadgeView.h"

#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/hosts/SaveTarget.h"
#include "layers/SymbolCatalog.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The icon label is a square of 15 logical pixels with the 12-pixel symbol centred in it.
// fitWithin() subtracts the label's side, not the symbol's.
constexpr int kIconSide = 15;
constexpr int kSymbolSide = 12;

} // namespace

SaveTargetBadgeView::SaveTargetBadgeView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 10, 3);
    row->setSpacing(7);
    m_iconView = new QLabel(this);
    m_iconView->setFixedSize(kIconSide, kIconSide);
    m_iconView->setAlignment(Qt::AlignCenter);
    m_pathLabel = new QLabel(this);
    m_pathLabel->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    mono.setWeight(QFont::Medium);
    m_pathLabel->setFont(mono);
    row->addWidget(m_iconView, 0, Qt::AlignVCenter);
    row->addWidget(m_pathLabel, 1, Qt::AlignVCenter);
    // Uses the initial m_fileExists, which is true, so a badge without a target starts with the
    // folder symbol.
    refreshIcon();
}

QColor SaveTargetBadgeView::tint() const {
    return m_fileExists ? CanvasColors::white(1, 0.86) : CanvasColors::systemRed(0.95);
}

void SaveTargetBadgeView::setTarget(const QString& path, bool fileExists) {
    m_path = path;
    m_fileExists = fileExists;
    m_abbreviated = SaveTarget::abbreviated(path, QDir::homePath());
    setToolTip(path);
    m_pathLabel->setToolTip(path);
    QPalette palette = m_pathLabel->palette();
    palette.setColor(QPalette::WindowText, fileExists ? CanvasColors::white(1, 0.9) : CanvasColors::systemRed(0.95));
    m_pathLabel->setPalette(palette);
    // Must follow the update of m_fileExists, from which symbolName() and tint() are derived.
    refreshIcon();
    // Until a width has been given, m_maxWidth is QWIDGETSIZE_MAX and the path is practically
    // unlimited.
    fitWithin(m_maxWidth);
}

void SaveTargetBadgeView::refreshIcon() {
    const double ratio = std::max(1.0, devicePixelRatioF());
    // Renders in device pixels: at a ratio of 1.5 the side is 18, and setting the ratio on the
    // pixmap makes it take up 12 logical pixels again. Rounding up keeps a fractional side from
    // losing a pixel.
    const int side = int(std::ceil(kSymbolSide * ratio));
    QPixmap icon = QPixmap::fromImage(SymbolCatalog::render(symbolName(), QSize(side, side), tint()));
    icon.setDevicePixelRatio(ratio);
    m_iconView->setPixmap(icon);
}

void SaveTargetBadgeView::fitWithin(int maxWidth) {
    m_maxWidth = maxWidth;
    const QMargins margins = layout()->contentsMargins();
    // For a maxWidth of 300 the path gets 300 - 10 - 10 - 15 - 7 = 258. A width too small even for
    // the margins gives 0, not a negative room.
    const int room = std::max(0, maxWidth - margins.left() - margins.right() - kIconSide - layout()->spacing());
    // A path too long for the room loses its middle, so both the start of the path and
    // the file name stay readable.
    const QString shown = m_pathLabel->fontMetrics().elidedText(m_abbreviated, Qt::ElideMiddle, room);
    m_pathLabel->setText(shown);
    // One pixel more than the measured text, but never more than the room, so the fixed width
    // cannot push the badge past maxWidth.
    m_pathLabel->setFixedWidth(std::min(room, m_pathLabel->fontMetrics().horizontalAdvance(shown) + 1));
    layout()->activate();
    resize(std::min(sizeHint().width(), std::max(0, maxWidth)), sizeHint().height());
}

QString SaveTargetBadgeView::shownText() const { return m_pathLabel->text(); }

void SaveTargetBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The border pen is centred on the path; the half-pixel inset keeps its full width of 1 inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(path, CanvasColors::white(0.08, 0.78));
    painter.strokePath(path, QPen(CanvasColors::white(1, 0.16), 1));
}

} // namespace vesk

#include "moc_SaveTargetBadgeView.cpp"
