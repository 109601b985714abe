#include "editor/canvas/InlineTextEditor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <utility>

namespace vesk {
namespace {

bool isCommitKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           !event.modifiers().testFlag(Qt::ShiftModifier);
}

bool isFieldKey(const QKeyEvent& event) { return isCommitKey(event) || event.key() == Qt::Key_Escape; }

// The text item without the dashed frame Qt draws around a focused or selected item: the
// canvas draws the field's frame, and the field itself only its caret, its selection and
// a callout's text.
class FieldTextItem final : public QGraphicsTextItem {
public:
    using QGraphicsTextItem::QGraphicsTextItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QGraphicsTextItem::paint(painter, &plain, widget);
    }
};

} // namespace

InlineTextEditor::InlineTextEditor(Mode mode, QWidget* parent) : QGraphicsView(parent), m_mode(mode) {
    setObjectName(QStringLiteral("InlineTextEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QGraphicsView::setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // The canvas shows through: the field draws only the caret, the selection, and a
    // callout's text.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setFocusPolicy(Qt::StrongFocus);

    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    m_frameItem = new QGraphicsRectItem;
    m_frameItem->setPen(Qt::NoPen);
    m_frameItem->setBrush(Qt::NoBrush);
    scene->addItem(m_frameItem);
    m_item = new FieldTextItem(m_frameItem);
    m_item->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_item->document()->setDocumentMargin(0);
    // Text arrives as plain text only: a pasted styled text must not bring its colours
    // into a field whose glyphs the canvas draws.
    for (QObject* child : m_item->children())
        if (child->metaObject()->indexOfProperty("acceptRichText") >= 0)
            child->setProperty("acceptRichText", false);
    QTextOption option = m_item->document()->defaultTextOption();
    option.setWrapMode(mode == Mode::callout ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_item->document()->setDefaultTextOption(option);
    connect(m_item->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_applyingColour || m_settingText)
            return;
        applyGlyphColour(false);
        emit textEdited();
    });
    setTextColor(mode == Mode::callout ? QColor(Qt::white) : QColor(Qt::black));
    if (mode == Mode::plainText) {
        // Every repaint of this transparent field repaints the canvas under it, and the
        // text item repaints its whole line at every key although its glyphs never show:
        // the field asks for what can show itself (see sceneChanged). Grown to the right,
        // as typing grows it, it keeps what it showed instead of being repainted whole.
        setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        connect(scene, &QGraphicsScene::changed, this, &InlineTextEditor::sceneChanged);
        setAttribute(Qt::WA_StaticContents);
        viewport()->setAttribute(Qt::WA_StaticContents);
    }
}

InlineTextEditor::~InlineTextEditor() = default;

QString InlineTextEditor::text() const { return m_item->toPlainText(); }

void InlineTextEditor::setText(const QString& text) {
    // The document announces its change from inside setPlainText, while it clears its
    // cursors; the colour and the cursor are set once it is done.
    m_settingText = true;
    m_item->setPlainText(text);
    m_settingText = false;
    applyGlyphColour(true);
    QTextCursor cursor = m_item->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_item->setTextCursor(cursor);
    emit textEdited();
}

void InlineTextEditor::setTextFont(const QFont& font, double scale) {
    m_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    m_item->setFont(font);
    m_item->setScale(m_scale);
    m_placement.reset(); // the text width is set in item units, which the scale changes
}

QFont InlineTextEditor::textFont() const { return m_item->font(); }

void InlineTextEditor::setTextAlignment(Qt::Alignment alignment) {
    QTextOption option = m_item->document()->defaultTextOption();
    if (option.alignment() == alignment)
        return;
    option.setAlignment(alignment);
    m_item->document()->setDefaultTextOption(option);
}

void InlineTextEditor::setTextColor(const QColor& color) {
    m_textColor = color;
    // The caret and a callout's glyphs take the palette's text colour; a plain field's
    // glyphs are made transparent by their character format (applyGlyphColour), so its
    // caret stays visible.
    m_item->setDefaultTextColor(color);
    viewport()->update();
}

void InlineTextEditor::applyGlyphColour(bool updateCursor) {
    if (m_mode != Mode::plainText)
        return;
    QTextDocument* document = m_item->document();
    bool needed = false;
    for (QTextBlock block = document->begin(); block.isValid() && !needed; block = block.next()) {
        if (block.charFormat().foreground().color().alpha() != 0)
            needed = true;
        for (auto it = block.begin(); !it.atEnd() && !needed; ++it)
            if (it.fragment().charFormat().foreground().color().alpha() != 0)
                needed = true;
    }
    if (!needed)
        return;
    m_applyingColour = true;
    QTextCharFormat transparent;
    transparent.setForeground(QColor(0, 0, 0, 0));
    QTextCursor all(document);
    // Joined with the edit that brought the text in, so the field's own undo takes both
    // back together.
    all.joinPreviousEditBlock();
    all.select(QTextCursor::Document);
    all.mergeCharFormat(transparent);
    all.mergeBlockCharFormat(transparent);
    all.endEditBlock();
    // Within an edit, the document-wide format above is enough: text typed next takes
    // the format of the transparent text before it.
    if (updateCursor) {
        QTextCursor cursor = m_item->textCursor();
        cursor.mergeCharFormat(transparent);
        m_item->setTextCursor(cursor);
    }
    m_applyingColour = false;
}

void InlineTextEditor::place(const QRectF& frame, double rotationDegrees, QPointF textInset, double textWidth,
                             double magnification, QPointF scroll) {
    const Placement placement{frame, rotationDegrees, textInset, textWidth, magnification, scroll};
    if (m_placement == placement)
        return;
    const std::optional<Placement> before = std::exchange(m_placement, placement);
    m_frame = frame;
    m_rotation = std::isfinite(rotationDegrees) ? rotationDegrees : 0.0;
    const double m = std::isfinite(magnification) && magnification > 0 ? magnification : 1.0;
    const QSizeF size(std::max(1.0, frame.width()), std::max(1.0, frame.height()));
    m_frameItem->setRect(QRectF(QPointF(0, 0), size));
    m_frameItem->setTransformOriginPoint(size.width() / 2, size.height() / 2);
    m_frameItem->setRotation(m_rotation);
    m_item->setPos(textInset);
    m_item->setTextWidth(textWidth >= 0 ? textWidth / m_scale : -1);

    // The widget covers the turned field in whole viewport pixels; the scene rectangle is
    // chosen so that scene point (0, 0) lands exactly on the frame's corner.
    const QPointF corner = frame.topLeft() * m - scroll;
    const QRectF turned = m_frameItem->sceneBoundingRect();
    const QRectF onViewport(corner + turned.topLeft() * m, turned.size() * m);
    const QRect widget = onViewport.adjusted(-2, -2, 2, 2).toAlignedRect();
    const QTransform scale = QTransform::fromScale(m, m);
    const QRectF scene((QPointF(widget.topLeft()) - corner) / m, QSizeF(widget.size()) / m);
    // The field shows what it showed where the scene lands as before on the widget: a
    // plain field that only grew or shrank repaints just what changed (sceneChanged).
    const auto same = [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); };
    const bool moved = m_mode != Mode::plainText || !before || before->rotation != placement.rotation ||
                       !same(before->textInset, placement.textInset) || transform() != scale ||
                       !same(sceneRect().topLeft(), scene.topLeft());
    setTransform(scale);
    if (geometry() != widget) {
        // The scene never overflows the view on the way, which would shift and repaint
        // the whole field.
        const QSizeF within = scene.size().boundedTo(sceneRect().size());
        setSceneRect(QRectF(scene.topLeft(), within));
        setGeometry(widget);
    }
    setSceneRect(scene);
    if (moved)
        viewport()->update();
}

bool InlineTextEditor::showsOnlyTheCaret() const {
    const QTextDocument* document = m_item->document();
    if (document->isEmpty() || m_item->textCursor().hasSelection())
        return false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (block.layout() && !block.layout()->preeditAreaText().isEmpty())
            return false;
    return true;
}

std::optional<QRectF> InlineTextEditor::caretArea() const {
    const QTextCursor cursor = m_item->textCursor();
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const int at = cursor.positionInBlock();
    QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const double x = layout->position().x() + line.cursorToX(at);
    const double top = layout->position().y() + line.y();
    // Room for the caret's width, the slant of an italic caret and the marks of the
    // writing direction on either side.
    const double room = 0.5 * line.height() + 4;
    return m_item->mapRectToScene(QRectF(x - room, top - 2, 2 * room, line.height() + 4));
}

void InlineTextEditor::sceneChanged(const QList<QRectF>& rects) {
    // A plain field's glyphs are transparent: of what its text item repaints, only the
    // caret shows while nothing is selected, composed or waiting as a placeholder, so
    // only the caret as it was and as it is now is repainted then. Otherwise the items'
    // own rectangles are.
    const bool onlyCaret = showsOnlyTheCaret();
    const std::optional<QRectF> caret = caretArea();
    const bool filtered = onlyCaret && m_showedOnlyTheCaret && caret;
    QRectF shows;
    if (filtered)
        shows = *caret | m_caretShown.value_or(*caret);
    QRegion dirty;
    for (const QRectF& rect : rects) {
        const QRectF part = filtered ? (rect & shows) : rect;
        if (!part.isEmpty())
            dirty += mapFromScene(part).boundingRect().adjusted(-2, -2, 2, 2);
    }
    if (!dirty.isEmpty())
        viewport()->update(dirty);
    m_showedOnlyTheCaret = onlyCaret;
    m_caretShown = caret;
}

QPolygonF InlineTextEditor::textBlockOnViewport() const {
    const QPolygonF scene = m_item->mapToScene(m_item->boundingRect());
    QPolygonF out;
    for (QPointF p : scene)
        out << QPointF(mapFromScene(p)) + QPointF(geometry().topLeft());
    return out;
}

void InlineTextEditor::focusText() {
    scene()->setFocusItem(m_item);
    m_item->setFocus(Qt::OtherFocusReason);
    setFocus(Qt::OtherFocusReason);
}

bool InlineTextEditor::event(QEvent* event) {
    // The field's own keys come before any menu shortcut that may claim them.
    if (event->type() == QEvent::ShortcutOverride && isFieldKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QGraphicsView::event(event);
}

void InlineTextEditor::keyPressEvent(QKeyEvent* event) {
    if (isCommitKey(*event)) {
        emit commitRequested();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit cancelRequested();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void InlineTextEditor::focusOutEvent(QFocusEvent* event) {
    QGraphicsView::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::OtherFocusReason:
        // Another widget of this window took the focus: the edit is over. A popup or a
        // change of window leaves it open.
        if (QWidget* now = QApplication::focusWidget(); now && now->window() == window())
            emit focusLeft();
        break;
    default: break;
    }
}

void InlineTextEditor::drawForeground(QPainter* painter, const QRectF&) {
    if (m_placeholder.isEmpty() || !m_item->document()->isEmpty())
        return;
    if (m_item->document()->begin().layout() && !m_item->document()->begin().layout()->preeditAreaText().isEmpty())
        return;
    painter->save();
    painter->setTransform(m_item->sceneTransform(), true);
    painter->setFont(m_item->font());
    QColor grey = m_textColor.isValid() && m_mode == Mode::callout ? m_textColor : QColor(128, 128, 128);
    grey.setAlphaF(0.5);
    painter->setPen(grey);
    const Qt::Alignment alignment = m_item->document()->defaultTextOption().alignment();
    const double width = m_item->textWidth() > 0 ? m_item->textWidth() : 1e6;
    painter->drawText(QRectF(0, 0, width, 1e6), int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop),
                      m_placeholder);
    painter->restore();
}

} // namespace vesk

#include "moc_InlineTextEditor.cpp"
