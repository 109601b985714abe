#pragma once

#include <QAbstractButton>

namespace vesk {

// A button of panels and toolbars drawn in the plain hover style: its label (icon and
// text) unchanged but for its opacity, 0.6 while pressed, 0.8 while the pointer hovers
// over it, 1 otherwise. While hovered it shows the pointing-hand cursor; the cursor is
// the button's own, so a button that goes away under the pointer takes it along.
class HoverPlainStyle : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverPlainStyle(const QString& text = {}, QWidget* parent = nullptr);

    // The opacity of the label; pressed wins over hovered.
    static double labelOpacity(bool pressed, bool hovered);

    bool isHovered() const { return m_hovered; }
    // The hover handler of both hover styles.
    void updateHover(bool hovered);

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The icon and text side by side, centred in `area`, in `color`.
    void paintLabel(QPainter& painter, const QRect& area, const QColor& color) const;
    QSize labelSize() const;

private:
    bool m_hovered = false;
};

} // namespace vesk
