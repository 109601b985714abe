#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

class QPainter;
class QTimer;

namespace vesk {

// The drawing vocabulary the feedback views share: sizes are logical pixels, "secondary"
// text is the palette's placeholder colour, the accent its highlight.
namespace feedback_look {

// `base` at `pixelSize` with `weight`.
QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal);
inline QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }
inline QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
// `color` with its alpha scaled by `opacity`.
QColor withOpacity(QColor color, double opacity);
// A symbol of the catalogue, `size` square, in `color`, sharp on the widget's screen.
QPixmap symbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio);
// The same as a button icon, alike when the button is disabled.
QIcon symbolIcon(const QString& name, int size, const QColor& color);
// Fills a rounded rectangle (continuous corners drawn as ordinary ones).
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
// Text of the service on one line: its line breaks shown as spaces, then elided.
QString oneLine(const QString& text, const QFontMetrics& metrics, int width);

} // namespace feedback_look

// The indeterminate progress indicator of the feedback views: a rotating arc in the
// secondary colour, `diameter` pixels (20 regular, 12 small). It turns only while shown.
class FeedbackSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRegular = 20;
    static constexpr int kSmall = 12;

    explicit FeedbackSpinner(int diameter = kRegular, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer* m_timer;
};

// A widget filled with a palette role (or a fixed colour) on a rounded rectangle.
class RoundedBox : public QWidget {
public:
    RoundedBox(QPalette::ColorRole role, qreal radius, QWidget* parent = nullptr);
    void setFixedColor(const QColor& color);
    void setStroke(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette::ColorRole m_role;
    qreal m_radius;
    QColor m_fixed;
    QColor m_stroke;
};

// A spinner centred between two flexible spaces, filling what it is given.
QWidget* makeCenteredSpinner(QWidget* parent = nullptr);

} // namespace vesk
