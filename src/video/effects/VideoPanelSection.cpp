/*
 * Builds the frame that a section's rows go into: a header line above an empty content column. The
 * constructor sets up both parts; a builder then fills contentLayout() and may call
 * setAccessory(). The section owns its accessory, so placing another one, or null, deletes the
 * previous widget.
 */
#include "video/effects/VideoPanelSection.h"

#include "ui/ControlSize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The 3 × 11 bar in the section's tint before its title.
class MarkerBar final : public QWidget {
public:
    MarkerBar(const QColor& tint, QWidget* parent) : QWidget(parent), m_tint(tint) { setFixedSize(3, 11); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        // A radius of 1.5 is half the bar's width of 3, so both ends come out fully round.
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    QColor m_tint;
};

} // namespace

VideoPanelSection::VideoPanelSection(const QString& title, const QColor& tint, int contentSpacing, QWidget* parent)
    : QWidget(parent), m_tint(tint) {
    // Maximum keeps the section from growing past its natural height, so spare room goes to the
    // stretch at the bottom of the panel's column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header = new QHBoxLayout;
    m_header->setSpacing(0);
    m_marker = new MarkerBar(tint, this);
    m_title = new QLabel(title, this);
    QFont font = captionFont(m_title->font());
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setWordWrap(false);
    m_header->addWidget(m_marker, 0, Qt::AlignVCenter);
    m_header->addSpacing(7);
    m_header->addWidget(m_title, 0, Qt::AlignVCenter);
    m_header->addSpacing(6);
    // The stretch takes the free width, so an accessory appended after it lands at the far end.
    m_header->addStretch(1);
    column->addLayout(m_header);

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(contentSpacing);
    column->addWidget(m_content);
}

QString VideoPanelSection::title() const { return m_title->text(); }

void VideoPanelSection::setAccessory(QWidget* accessory) {
    if (m_accessory) {
        m_header->removeWidget(m_accessory);
        delete m_accessory;
    }
    m_accessory = accessory;
    if (!accessory)
        return;
    accessory->setParent(this);
    m_header->addWidget(accessory, 0, Qt::AlignVCenter);
    // setParent() leaves a widget hidden, so it has to be shown again.
    accessory->show();
}

} // namespace vesk

#include "moc_VideoPanelSection.cpp"
