#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QGraphicsRectItem;
class QGraphicsTextItem;

namespace vesk {

// The field that edits a text or callout layer in place: one QGraphicsTextItem in a small
// transparent QGraphicsView laid over the canvas viewport. A graphics item can be zoomed
// and turned, so the caret and the selection sit exactly over the canvas's own drawing of
// the text at every zoom, and over a turned callout's text block. The item brings caret,
// selection, input methods, the clipboard keys and its own undo.
//
// Return or keypad Enter without Shift asks for a commit, Escape for a discard; Shift+
// Return breaks the line. Losing the focus to another widget of the window (Tab, a click,
// a programmatic move) asks for a commit; a popup opening or the user switching windows
// does not, since the edit is still under way then.
//
// Geometry is given in the canvas's document units (the field's frame, turned about its
// centre by `rotation`) and mapped to the viewport by the canvas's magnification and
// scroll, so the view's transform does the zoom.
class InlineTextEditor final : public QGraphicsView {
    Q_OBJECT
public:
    enum class Mode {
        // One block, no wrapping, its glyphs transparent: the canvas draws the text.
        plainText,
        // Wraps to the field's width and shows the text in its own colour.
        callout,
    };

    InlineTextEditor(Mode mode, QWidget* parent);
    ~InlineTextEditor() override;

    Mode mode() const { return m_mode; }
    QString text() const;
    void setText(const QString& text);
    // `font` is laid out at its own (whole) pixel size and drawn scaled by `scale`, as the
    // layers draw their text.
    void setTextFont(const QFont& font, double scale);
    QFont textFont() const;
    double textScale() const { return m_scale; }
    void setTextAlignment(Qt::Alignment alignment);
    // The callout's text colour (a plain-text field keeps its glyphs transparent).
    void setTextColor(const QColor& color);
    void setPlaceholder(const QString& placeholder) { m_placeholder = placeholder; }
    const QString& placeholder() const { return m_placeholder; }

    // Places the field: `frame` in document units, `rotationDegrees` about its centre, the
    // text inset by `textInset` from the frame's top-left corner, laid out `textWidth`
    // wide (in document units; negative: no wrapping). `magnification` and `scroll` map
    // document units to the viewport as the canvas does.
    void place(const QRectF& frame, double rotationDegrees, QPointF textInset, double textWidth, double magnification,
               QPointF scroll);
    const QRectF& frame() const { return m_frame; }
    double rotationDegrees() const { return m_rotation; }
    // The text block in viewport coordinates, turned with the field (for tests).
    QPolygonF textBlockOnViewport() const;

    QGraphicsTextItem* textItem() const { return m_item; }
    // Moves the keyboard focus into the field.
    void focusText();

signals:
    void commitRequested();
    void cancelRequested();
    void textEdited();
    // The focus went to another widget of the same window.
    void focusLeft();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    // Makes the glyphs of a plain field transparent. `updateCursor` also gives the text
    // cursor the transparent format; never while the document is inside an edit, where
    // replacing the control's cursor frees one that the document still holds.
    void applyGlyphColour(bool updateCursor);
    // Whether the field shows nothing but its caret: a plain field without selection,
    // input-method preedit or placeholder.
    bool showsOnlyTheCaret() const;
    // Where the caret can mark the scene, about its position.
    std::optional<QRectF> caretArea() const;
    // Repaints what the scene's change can show (plain fields).
    void sceneChanged(const QList<QRectF>& rects);

    Mode m_mode;
    QGraphicsRectItem* m_frameItem = nullptr; // turned about its centre
    QGraphicsTextItem* m_item = nullptr;
    QString m_placeholder;
    QColor m_textColor;
    double m_scale = 1;
    QRectF m_frame;
    double m_rotation = 0;
    bool m_applyingColour = false;
    bool m_settingText = false;
    // The last placement, so that a repeated place() with the same values repaints
    // nothing: every repaint of this transparent field repaints the canvas under it.
    struct Placement {
        QRectF frame;
        double rotation;
        QPointF textInset;
        double textWidth;
        double magnification;
        QPointF scroll;
        // Exact, unlike Qt's fuzzy point and rectangle comparisons.
        bool operator==(const Placement& o) const {
            return frame.x() == o.frame.x() && frame.y() == o.frame.y() && frame.width() == o.frame.width() &&
                   frame.height() == o.frame.height() && rotation == o.rotation && textInset.x() == o.textInset.x() &&
                   textInset.y() == o.textInset.y() && textWidth == o.textWidth && magnification == o.magnification &&
                   scroll.x() == o.scroll.x() && scroll.y() == o.scroll.y();
        }
    };
    std::optional<Placement> m_placement;
    // What the last repaint of a plain field went by.
    bool m_showedOnlyTheCaret = false;
    std::optional<QRectF> m_caretShown;
};

} // namespace vesk
