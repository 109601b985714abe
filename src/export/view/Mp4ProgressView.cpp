/*
 * Draws a fixed-size row of a progress bar and a percent label, both set from one fraction. The
 * two child widgets hold the only state, so the getters read back what is shown, already rounded
 * or truncated.
 */
#include "export/view/Mp4ProgressView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {
// The bar counts in thousandths: QProgressBar takes integers.
constexpr int kBarSteps = 1000;
} // namespace

Mp4ProgressView::Mp4ProgressView(QWidget* parent)
    : QWidget(parent), m_progressBar(new QProgressBar(this)), m_percentLabel(new QLabel(QStringLiteral("0%"), this)) {
    setFixedSize(320, 60);
    m_progressBar->setRange(0, kBarSteps);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(240);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font sized in pixels reports -1 points, so the floor of 6 also keeps the size valid.
    digits.setPointSizeF(std::max(6.0, font().pointSizeF() - 1));
    m_percentLabel->setFont(digits);
    m_percentLabel->setForegroundRole(QPalette::PlaceholderText);
    m_percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percentLabel->setFixedWidth(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_progressBar, 0, Qt::AlignTop);
    layout->addWidget(m_percentLabel, 0, Qt::AlignTop);
    layout->addStretch();
}

void Mp4ProgressView::setProgress(double fraction) {
    // Infinity counts as 0 here, not as 1: the finite check comes before the clamp.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_progressBar->setValue(int(std::lround(clamped * kBarSteps)));
    // At 0.9996 the bar rounds to 1000 steps and looks full, while the label truncates 99.96 to
    // 99%.
    m_percentLabel->setText(QString::number(int(std::trunc(clamped * 100.0))) + QLatin1Char('%'));
}

QString Mp4ProgressView::percentText() const { return m_percentLabel->text(); }
double Mp4ProgressView::barValue() const { return double(m_progressBar->value()) / kBarSteps; }

} // namespace vesk

#include "moc_Mp4ProgressView.cpp"
