/*
 * Two small buttons for showing and choosing colours. The swatch holds the colours and mark it is
 * given and repaints when they are set. The well stores no colour: it reads one through its getter
 * when it paints or opens its dialog, and hands each valid change in the dialog to its setter.
 */
#include "inspector/rows/ColorControls.h"

#include "inspector/view/InspectorAccent.h"
#include "layers/LayerPainter.h"
#include "layers/SymbolCatalog.h"

#include <QColorDialog>
#include <QPainter>
#include <QSignalBlocker>

namespace vesk {

// Both gradient ends start as the same colour, so a gradient face looks flat until
// setGradientColors is called.
SwatchButton::SwatchButton(CodableColor color, Face face, QWidget* parent)
    : HoverPlainStyle({}, parent), m_color(color), m_end(color), m_face(face) {
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
}

void SwatchButton::setMarked(bool marked) {
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

void SwatchButton::setGradientColors(const CodableColor& start, const CodableColor& end) {
    m_color = start;
    m_end = end;
    update();
}

void SwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Set on the widget's painter, not inside the face, so fill and ring fade together as one
    // image.
    painter.setOpacity(labelOpacity(isDown(), isHovered()));
    const TileLook look = tileLook(m_marked);
    switch (m_face) {
    case Face::color:
        painter.drawImage(QPointF(0, 0), paintedFace(*this, [&](QPainter& face, QSizeF size) {
                              paintColorSwatch(face, size, m_color, look);
                          }));
        return;
    case Face::noFill: {
        painter.drawImage(QPointF(0, 0), paintedFace(*this, [&](QPainter& face, QSizeF size) {
                              paintColorSwatch(face, size, {1, 1, 1, 0.15}, look);
                          }));
        const QImage slash = SymbolCatalog::render(QStringLiteral("slash.circle"), QSize(11, 11),
                                                   palette().color(QPalette::PlaceholderText));
        // Centres the 11 px symbol in the 20 px button, at 4.5 on both axes.
        painter.drawImage(QPointF((width() - 11) / 2.0, (height() - 11) / 2.0), slash);
        return;
    }
    case Face::gradient: {
        painter.drawImage(QPointF(0, 0), paintedFace(*this, [&](QPainter& face, QSizeF) {
                              face.setRenderHint(QPainter::Antialiasing, true);
                              LayerPainter layers(face);
                              QPainterPath circle;
                              circle.addEllipse(QRectF(1, 1, 18, 18));
                              layers.save();
                              layers.clipToPath(circle);
                              // Runs straight down from the circle's top at y = 1 to its bottom at
                              // y = 19, so both end colours are reached at its edge.
                              layers.drawLinearGradient(m_color, m_end, QPointF(10, 1), QPointF(10, 19));
                              // Ends the clip before the ring is stroked, so the circle's edge
                              // doesn't cut into it.
                              layers.restore();
                              StrokeSpec ring;
                              ring.color = look.selected ? look.accent : CodableColor{1, 1, 1, 0.38};
                              ring.width = look.selected ? 2 : 1;
                              layers.strokePath(circle, ring);
                          }));
        return;
    }
    }
}

// Any callback may be empty: without a getter the well shows white, without a setter choices are
// dropped, and without allowsAlpha the dialog offers no alpha channel.
ColorWell::ColorWell(std::function<CodableColor()> get, std::function<void(const CodableColor&)> set,
                     std::function<bool()> allowsAlpha, int width, QWidget* parent)
    : QAbstractButton(parent), m_get(std::move(get)), m_set(std::move(set)), m_allowsAlpha(std::move(allowsAlpha)),
      m_width(width) {
    setFixedSize(width, 20);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

ColorWell::~ColorWell() {
    // The dialog has no parent, so one still open would outlive the well unless deleted here.
    if (m_dialog)
        delete m_dialog.data();
}

QSize ColorWell::sizeHint() const { return {m_width, 20}; }

void ColorWell::openDialog() {
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        // Closing destroys the dialog, so the pointer has to be tested before each use.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        // Fires while the user is still picking, so the value changes live and not just on OK. The
        // well repaints afterwards because it shows what the getter returns.
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            if (m_set && color.isValid())
                m_set(CodableColor::fromQColor(color));
            update();
        });
    }
    // Asked again on each click, since the answer may have changed while the dialog stayed open.
    const bool alpha = m_allowsAlpha && m_allowsAlpha();
    m_dialog->setOption(QColorDialog::ShowAlphaChannel, alpha);
    {
        // Showing the current colour is no choice of the user's.
        const QSignalBlocker block(m_dialog);
        m_dialog->setCurrentColor(m_get ? m_get().toQColor() : QColor(Qt::white));
    }
    // show() doesn't block, so a further click can land here with the dialog already open; raising
    // and activating then bring it to the front.
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel so the 1 wide outline stays within the widget and isn't clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 97), 1));
    painter.setBrush(m_get ? m_get().toQColor() : QColor(Qt::white));
    painter.drawRoundedRect(box, 4, 4);
}

} // namespace vesk
