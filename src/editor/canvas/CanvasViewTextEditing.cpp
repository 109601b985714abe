// Inline text editing: the field laid over the canvas for a text layer or a callout's
// text, its live layout while the user types or restyles, and the one undo step (or none)
// that closing it leaves in the model.

#include "editor/canvas/CanvasView.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/InlineTextEditor.h"
#include "foundation/Localization.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {
namespace {

// Lower limits of a plain-text field's frame, applied in fitTextFieldToText. Callout fields take
// their frame from calloutFieldFrame and are not held to them.
constexpr double kFieldMinWidth = 80;
constexpr double kFieldMinHeight = 20;

Qt::Alignment qtAlignment(TextAlign align) {
    switch (align) {
    case TextAlign::left: return Qt::AlignLeft;
    case TextAlign::center: return Qt::AlignHCenter;
    case TextAlign::right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QColor qtColor(const CodableColor& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

// Looks for the layer object itself, not for one with equal content, and a null layer is never
// found.
bool contains(const LayerList& layers, const LayerPtr& layer) {
    return layer && std::find(layers.begin(), layers.end(), layer) != layers.end();
}

// The base image is compared by cache key, so no pixels are read. Two images with equal pixels but
// separate data count as different.
bool sameEntry(const EditorSnapshot& a, const EditorSnapshot& b) {
    return a.baseIdentity == b.baseIdentity && a.baseImage.cacheKey() == b.baseImage.cacheKey() &&
           a.layers == b.layers && a.canvasRect == b.canvasRect && a.outputScale == b.outputScale;
}

// The margins around the text of a plain-text field: the background's padding while the
// background shows, else 8 on each side and 12 in all vertically.
QSizeF fieldMargins(const ToolStyleState& s) {
    // The two parts are not alike: the width is the margin of one side, which the caller doubles,
    // while the height is already the sum of top and bottom. A padding of 10 gives 10 and 20; an
    // unset padding gives 8 and 12, the same as with no background.
    if (s.textBackgroundColor().a > 0.01)
        return {s.textBackgroundPadding().value_or(8), 2 * s.textBackgroundPadding().value_or(6)};
    return {8, 12};
}

} // namespace

bool CanvasView::isEditingText() const { return m_textField != nullptr; }

InlineTextEditor* CanvasView::textField() const { return m_textField.data(); }

// The style comes from the current tool state, not from the source alone. Re-editing a callout
// therefore has to load its style into the tool state first, as beginCalloutEditing does.
std::shared_ptr<const CalloutLayer> CanvasView::makeCalloutLayer(const CalloutLayer& source, const QString& text) const {
    return CanvasLayerBuilders::makeCalloutLayer(*m_vm.styles(), source, text);
}

// Gives the field's rectangle in document coordinates, that is canvas coordinates shifted by
// drawOrigin(). The rectangle itself stays upright: only its centre is moved for a turned callout,
// and placeTextField passes the angle on separately.
QRectF CanvasView::calloutFieldFrame(const CalloutLayer& callout, const QString& text) const {
    const auto styled = makeCalloutLayer(callout, QString());
    // An empty text is measured as one blank, so the field has a text block to take its frame
    // from.
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    QRectF r = styled->textRect(measured, styled->bodyRect()).rect;
    const QPointF origin = drawOrigin();
    r.translate(origin);
    // Two points of slack on each side. placeTextField takes them off again with its offset of 2
    // and its width less 4, so both places must change together.
    r.adjust(-2, 0, 2, 0);
    const double theta = callout.fields().rotation;
    // A rotation that is not finite is treated as none, since its sine and cosine would make the
    // whole frame NaN.
    if (theta != 0 && std::isfinite(theta)) {
        // The block turns with the callout about the centre of its rectangle.
        const QPointF c = callout.fields().rect.center() + origin;
        const QPointF d = r.center() - c;
        // A plain rotation of the offset between the centres. With the callout's centre at (100,
        // 100), the text's centre at (100, 80) and a quarter turn, d is (0, -20), turned is (20,
        // 0) and the field is centred at (120, 100).
        const QPointF turned(d.x() * std::cos(theta) - d.y() * std::sin(theta),
                             d.x() * std::sin(theta) + d.y() * std::cos(theta));
        r.moveCenter(c + turned);
    }
    return r;
}

// ----- Opening ----------------------------------------------------------------------

void CanvasView::beginTextEditing(std::shared_ptr<const TextLayer> existing, bool reEditFromSelection, QPointF at) {
    // An edit still open is cancelled, not committed. This has to come first, because closing
    // clears the same gesture members that are filled in below.
    endTextEditing(false);
    ToolStyleState& s = *m_vm.styles();
    if (existing) {
        // The layer's style becomes the text style: the inspector and the mini bar show it
        // and change it while the field is open.
        const auto& f = existing->fields();
        // These setters run before subscribeTextEdit connects to their signals, so loading the
        // style does not queue a layout for each property.
        s.setFontSize(f.fontSize);
        s.setStrokeColor(f.color);
        s.setTextOutlineColor(f.outlineColor);
        s.setTextFontWeight(f.fontWeight);
        s.setTextFontFamily(f.fontFamily);
        s.setTextUnderline(f.underline);
        s.setTextStrike(f.strike);
        s.setTextAlign(f.align);
        s.setTextShadow(existing->shadow());
        s.setTextOpacity(existing->opacity());
        s.setTextBackgroundColor(f.backgroundColor);
        s.setTextBackgroundCornerRadius(f.backgroundCornerRadius);
        s.setTextOutlineWidthPercent(f.outlineWidthPercent);
        s.setTextTrackingPt(f.trackingPt);
        s.setTextLineHeightMultiple(f.lineHeightMultiple);
        s.setTextBackgroundPadding(f.backgroundPadding);
        s.setTextItalic(f.italic);
        s.setTextUnderlineStyle(f.underlineStyle);
        s.setTextStrikeStyle(f.strikeStyle);
    }
    const double fontSize = s.fontSize();
    const QPointF p = existing ? existing->fields().position : at;

    auto* field = new InlineTextEditor(InlineTextEditor::Mode::plainText, this);
    const LayoutFont font = resolveTextFont(fontSize, s.textFontWeight(), s.textFontFamily(), false);
    field->setTextFont(font.font, font.scale);
    // A stroke colour with no visible alpha falls back to black in the field, so the user does not
    // type in a fully transparent colour.
    field->setTextColor(qtColor(s.strokeColor()).alpha() > 0 ? qtColor(s.strokeColor()) : QColor(Qt::black));
    field->setText(existing ? existing->fields().text : QString());
    field->setPlaceholder(localized("Enter text\u2026"));

    m_textField = field;
    // A provisional frame: a font size of 20 gives 120 by 40. It must exist before
    // fitTextFieldToText is called, which returns at once without it and otherwise only corrects
    // the size. The top left corner stays at the text position.
    m_gesture.textField = CanvasGestureState::TextField{
        QRectF(p + drawOrigin(), QSizeF(120, 1.4 * fontSize + 12)), field->text()};
    // Kept in canvas coordinates, without the draw origin that the frame includes. The layer made
    // at the commit is placed here, so later changes of the frame do not shift it.
    m_gesture.textEditPos = p;
    m_gesture.editingExistingLayer = existing;
    // The layout methods tell a callout edit from a plain-text one by editingCalloutLayer alone,
    // so it has to be empty here.
    m_gesture.editingCalloutLayer.reset();
    m_gesture.editingCalloutStandIn.reset();
    // The document as it was before the edit, pushed as the single undo step if the layer is
    // replaced. A new text has no earlier state to keep, so it takes no snapshot.
    m_editPreSnapshot = existing ? std::optional(m_vm.makeSnapshot()) : std::nullopt;
    m_calloutEditPreSnapshot.reset();
    m_calloutAddition.reset();
    m_calloutIsNew = false;
    m_reEditFromSelection = reEditFromSelection;

    // Losing the focus commits just as an explicit request does; only a cancel discards the text.
    // All connections have this view as receiver, which lets endTextEditing drop them with one
    // disconnect.
    connect(field, &InlineTextEditor::commitRequested, this, [this] { endTextEditing(true); });
    connect(field, &InlineTextEditor::cancelRequested, this, [this] { endTextEditing(false); });
    connect(field, &InlineTextEditor::focusLeft, this, [this] { endTextEditing(true); });
    connect(field, &InlineTextEditor::textEdited, this, &CanvasView::textFieldEdited);

    fitTextFieldToText();
    relayoutTextField();
    field->show();
    field->focusText();
    subscribeTextEdit(false);
    if (onBeginTextEditing)
        onBeginTextEditing();
    gestureChanged();
    repaintAll();
}

void CanvasView::beginCalloutEditing(std::shared_ptr<const CalloutLayer> callout, bool isNew, bool reEditFromSelection) {
    // Runs before the null check, so a call with no callout still closes an open edit.
    endTextEditing(false);
    if (!callout)
        return;
    m_vm.setCurrentTool(ToolKind::callout);
    // The field and the committed layer are both built from the tool state. Without this step,
    // re-editing a callout would give it whatever style was last in use.
    if (!isNew)
        m_vm.adoptCalloutStyle(*callout);

    auto* field = new InlineTextEditor(InlineTextEditor::Mode::callout, this);
    field->setText(callout->fields().text);
    field->setPlaceholder(localized("Type text\u2026"));

    m_textField = field;
    m_gesture.editingCalloutLayer = callout;
    m_gesture.editingExistingLayer.reset();
    m_calloutIsNew = isNew;
    m_vm.setSelectedLayer(nullptr);
    // Only a re-edited callout needs a snapshot. A new one is already covered by the step that
    // added it.
    m_calloutEditPreSnapshot = isNew ? std::nullopt : std::optional(m_vm.makeSnapshot());
    m_calloutAddition.reset();
    // Remembers the depth of the undo stack and its newest entry, so that a cancel can tell
    // whether the step that added the callout is still on top.
    if (isNew && !m_vm.undoStack().empty())
        m_calloutAddition.emplace(m_vm.undoStack().size(), m_vm.undoStack().back());
    m_reEditFromSelection = reEditFromSelection;
    m_editPreSnapshot.reset();

    connect(field, &InlineTextEditor::commitRequested, this, [this] { endTextEditing(true); });
    connect(field, &InlineTextEditor::cancelRequested, this, [this] { endTextEditing(false); });
    connect(field, &InlineTextEditor::focusLeft, this, [this] { endTextEditing(true); });
    connect(field, &InlineTextEditor::textEdited, this, &CanvasView::textFieldEdited);

    restyleCalloutField();
    field->show();
    field->focusText();
    subscribeTextEdit(true);
    if (onBeginTextEditing)
        onBeginTextEditing();
    repaintAll();
}

// Connects the style properties that matter to the kind of text being edited. Properties that
// affect the field's own font, alignment or frame lay it out again; the others only have the
// canvas redrawn around it.
void CanvasView::subscribeTextEdit(bool callout) {
    // The subscriptions live in an object of the edit's own: ending the edit deletes it,
    // which also drops deliveries still queued. Queued, so a style change reaches the field
    // after the property holds its new value, never inside its setter.
    m_textEditSubs = std::make_unique<QObject>();
    QObject* subs = m_textEditSubs.get();
    ToolStyleState* s = m_vm.styles();
    const auto layout = [this] {
        if (m_textField && !m_gesture.editingCalloutLayer)
            relayoutTextField();
    };
    const auto restyle = [this] {
        if (m_textField && m_gesture.editingCalloutLayer)
            restyleCalloutField();
    };
    const auto redraw = [this] {
        if (m_textField)
            gestureChanged();
    };
    if (callout) {
        connect(s, &ToolStyleState::calloutFontWeightChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutAlignChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::fontSizeChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutFontFamilyChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutTextColorChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::strokeColorChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutItalicChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutTrackingPtChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutLineHeightMultipleChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutUnderlineStyleChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutStrikeStyleChanged, subs, restyle, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutOutlineColorChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::calloutOutlineWidthChanged, subs, redraw, Qt::QueuedConnection);
        // One pass is queued at once, so the field is laid out again after the opening code has
        // returned to the event loop, even if no property changes.
        QMetaObject::invokeMethod(subs, restyle, Qt::QueuedConnection);
    } else {
        connect(s, &ToolStyleState::fontSizeChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textFontWeightChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textFontFamilyChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textAlignChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textLineHeightMultipleChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textBackgroundPaddingChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textBackgroundColorChanged, subs, layout, Qt::QueuedConnection);
        connect(s, &ToolStyleState::strokeColorChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textOutlineColorChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textUnderlineChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textStrikeChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textBackgroundCornerRadiusChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textOutlineWidthPercentChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textTrackingPtChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textItalicChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textUnderlineStyleChanged, subs, redraw, Qt::QueuedConnection);
        connect(s, &ToolStyleState::textStrikeStyleChanged, subs, redraw, Qt::QueuedConnection);
        QMetaObject::invokeMethod(subs, layout, Qt::QueuedConnection);
    }
}

// ----- Live layout ------------------------------------------------------------------

void CanvasView::fitTextFieldToText() {
    // Callouts are left out because their frame follows the callout's text rectangle, not the size
    // of the typed text alone.
    if (!m_textField || m_gesture.editingCalloutLayer || !m_gesture.textField)
        return;
    const ToolStyleState& s = *m_vm.styles();
    // Measured as the preview lays it out (one blank for an empty field), so the caret
    // and the drawn text agree.
    const auto measuredLayer = CanvasLayerBuilders::makeTextLayer(s, QPointF(), m_textField->text());
    // The layer's size includes its padding on both sides, which is taken off here so that the
    // field's own margins can be added instead.
    const QSizeF measured = measuredLayer->textSize() - 2 * measuredLayer->padding();
    const QSizeF margins = fieldMargins(s);
    // Without a background, a text of 50 by 24 needs 66 by 36, and the minimum raises the width to
    // 80.
    const double width = std::max(measured.width() + 2 * margins.width(), kFieldMinWidth);
    const double height = std::max(measured.height() + margins.height(), kFieldMinHeight);
    QRectF& frame = m_gesture.textField->frame;
    // Only a change of more than a point moves the field, so typing does not lay it out
    // anew at every key.
    const bool wider = std::abs(frame.width() - width) > 1, taller = std::abs(frame.height() - height) > 1;
    // Sizes are compared with the stored frame, so small changes add up instead of being lost:
    // from 100, a width of 100.6 is ignored, but 101.2 is then applied.
    if (!wider && !taller)
        return;
    // Setting the width or height keeps the left and top edges, so the field grows to the right
    // and downwards from the text position.
    if (wider)
        frame.setWidth(width);
    if (taller)
        frame.setHeight(height);
    placeTextField();
    gestureChanged();
}

// Hands the stored frame to the field together with the current magnification and scroll. It
// changes no gesture state, so calling it repeatedly is harmless.
void CanvasView::placeTextField() {
    if (!m_textField || !m_gesture.textField)
        return;
    const CanvasTransform t = transform();
    const QRectF frame = m_gesture.textField->frame;
    if (const auto& callout = m_gesture.editingCalloutLayer) {
        // The callout holds its rotation in radians, while the field is given degrees: pi / 2
        // becomes 90.
        const double degrees = callout->fields().rotation * 180 / std::numbers::pi;
        m_textField->place(frame, degrees, QPointF(2, 0), std::max(1.0, frame.width() - 4), t.magnification, t.scroll);
        return;
    }
    const ToolStyleState& s = *m_vm.styles();
    // Measured afresh instead of derived from the frame, which may lag the text by up to a point
    // or be held at the minimum width.
    const auto measuredLayer = CanvasLayerBuilders::makeTextLayer(s, QPointF(), m_textField->text());
    const QSizeF pad = measuredLayer->padding();
    const double textWidth = measuredLayer->textSize().width() - 2 * pad.width();
    // Laid out as wide as the preview's block, so a centred or right-aligned line sits
    // where the canvas draws it.
    m_textField->place(frame, 0, QPointF(pad.width(), pad.height()), textWidth + 1, t.magnification, t.scroll);
}

void CanvasView::relayoutTextField() {
    if (!m_textField || m_gesture.editingCalloutLayer)
        return;
    const ToolStyleState& s = *m_vm.styles();
    const LayoutFont font = resolveTextFont(s.fontSize(), s.textFontWeight(), s.textFontFamily(), false);
    m_textField->setTextFont(font.font, font.scale);
    m_textField->setTextAlignment(qtAlignment(s.textAlign()));
    fitTextFieldToText();
    // Needed even after the fit, which places the field only when its size changes by more than a
    // point. A new alignment can leave the size as it was.
    placeTextField();
    gestureChanged();
}

void CanvasView::restyleCalloutField() {
    const auto& callout = m_gesture.editingCalloutLayer;
    if (!m_textField || !callout)
        return;
    const ToolStyleState& s = *m_vm.styles();
    const auto styled = makeCalloutLayer(*callout, QString());
    m_textField->setTextFont(styled->font().font, styled->font().scale);
    m_textField->setTextColor(qtColor(s.calloutTextColor()));
    m_textField->setTextAlignment(qtAlignment(s.calloutAlign()));
    m_gesture.editingCalloutStandIn = styled;
    m_gesture.textField = CanvasGestureState::TextField{calloutFieldFrame(*callout, m_textField->text()),
                                                        m_textField->text()};
    placeTextField();
    gestureChanged();
}

void CanvasView::textFieldEdited() {
    if (!m_textField || !m_gesture.textField)
        return;
    // The gesture state's copy of the text is updated first, because the callout's frame is
    // computed from it just below.
    m_gesture.textField->text = m_textField->text();
    if (const auto& callout = m_gesture.editingCalloutLayer) {
        m_gesture.textField->frame = calloutFieldFrame(*callout, m_gesture.textField->text);
        placeTextField();
    } else {
        fitTextFieldToText();
        // Placed again even if the frame did not change, since the text width passed to the field
        // follows each edit.
        placeTextField();
    }
    gestureChanged();
}

// ----- Closing ----------------------------------------------------------------------

void CanvasView::endTextEditing(bool commit) {
    // Makes a second call do nothing, so both opening methods can call this without checking for
    // an open edit.
    if (!m_textField)
        return;
    // Cleared before anything else, so the field's own end-of-edit signals (its focus
    // leaving as it goes) find no edit to close a second time.
    InlineTextEditor* field = m_textField.data();
    m_textField = nullptr;
    m_textEditSubs.reset();
    disconnect(field, nullptr, this, nullptr);
    // A text of blanks alone counts as empty. For plain text that means nothing is committed; a
    // callout is still committed, with no text.
    const QString text = field->text().trimmed();
    // Asked before the field is hidden, because hiding a widget takes the focus away from it.
    const bool hadFocus = field->hasFocus() || field->isAncestorOf(QApplication::focusWidget());
    field->hide();
    // Deletion is deferred because this method may be running inside one of the field's own
    // signals, and the sender must outlive that call.
    field->deleteLater();
    // The view takes the focus only if the field had it, so a click into another widget does not
    // have its focus taken back.
    if (hadFocus && window() != this)
        setFocus(Qt::OtherFocusReason);

    // The layers move into locals, which keep them alive while the gesture state is already
    // cleared for the callback and the model changes below.
    const auto existing = std::exchange(m_gesture.editingExistingLayer, nullptr);
    const auto callout = std::exchange(m_gesture.editingCalloutLayer, nullptr);
    m_gesture.editingCalloutStandIn.reset();
    m_gesture.textField.reset();
    // The callback sees isEditingText() as false, but the model does not hold the result of the
    // edit yet.
    if (onEndTextEditing)
        onEndTextEditing();

    const bool fromSelection = std::exchange(m_reEditFromSelection, false);
    if (callout) {
        const bool isNew = std::exchange(m_calloutIsNew, false);
        const auto pre = std::exchange(m_calloutEditPreSnapshot, std::nullopt);
        const auto addition = std::exchange(m_calloutAddition, std::nullopt);
        if (commit) {
            const auto made = makeCalloutLayer(*callout, text);
            if (contains(m_vm.layers(), callout)) {
                m_vm.replaceLayer(callout, made);
                // Text typed into a new callout belongs to the step that added it, so one undo
                // takes back both. A re-edited callout gets its step from the snapshot taken at
                // opening.
                if (isNew)
                    m_vm.growCanvasToFitLayers();
                else if (pre)
                    m_vm.pushUndo(*pre);
            } else {
                // The callout left the list while the field was open (an undo): the text
                // goes in as a layer of its own rather than being lost.
                m_vm.addLayer(made);
                m_vm.growCanvasToFitLayers();
            }
            m_vm.recordRecentStyle(ToolKind::callout);
            m_vm.setSelectedLayer(made);
            // Opening switched to the callout tool, so an edit begun from a selection switches
            // back here.
            if (fromSelection)
                m_vm.setCurrentTool(ToolKind::selection);
        } else if (isNew) {
            const auto& undo = m_vm.undoStack();
            // Depth alone is not enough: undoing one step and recording another gives the same
            // number with a different entry. The recorded depth is at least 1, so once the sizes
            // match, back() has an entry to return.
            const bool additionIsNewest = addition && undo.size() == addition->first && sameEntry(undo.back(), addition->second);
            if (additionIsNewest) {
                // Taking back the drawing: the callout goes and so does the step that
                // added it.
                m_vm.removeLayerWithoutUndo(callout);
                // The stack is only readable through this reference, so a copy is shortened and
                // handed back whole.
                std::vector<EditorSnapshot> trimmed = undo;
                trimmed.pop_back();
                m_vm.setUndoStack(std::move(trimmed));
            } else if (contains(m_vm.layers(), callout)) {
                // Other steps were recorded since the drawing: they stay, and removing the
                // callout is a step of its own, so every entry still matches the document.
                m_vm.deleteLayer(callout);
            }
            m_vm.setSelectedLayer(nullptr);
        } else {
            // Cancelling a re-edit leaves the callout as it was and selects it again, unless it
            // has left the document in the meantime.
            m_vm.setSelectedLayer(contains(m_vm.layers(), callout) ? LayerPtr(callout) : nullptr);
            if (fromSelection)
                m_vm.setCurrentTool(ToolKind::selection);
        }
    } else {
        const auto pre = std::exchange(m_editPreSnapshot, std::nullopt);
        // Committing an empty text changes nothing: an existing layer keeps its old text and no
        // undo step is recorded.
        if (commit && !text.isEmpty()) {
            const auto made = CanvasLayerBuilders::makeTextLayer(*m_vm.styles(), m_gesture.textEditPos, text);
            // An existing layer that has left the list while the field was open cannot be
            // replaced, so its text is added as a new layer instead.
            if (existing && pre && contains(m_vm.layers(), existing)) {
                m_vm.replaceLayer(existing, made);
                m_vm.pushUndo(*pre);
            } else {
                m_vm.addLayer(made);
                m_vm.growCanvasToFitLayers();
            }
            m_vm.recordRecentStyle(ToolKind::text);
            m_vm.setSelectedLayer(made);
            if (fromSelection)
                m_vm.setCurrentTool(ToolKind::selection);
        } else if (existing && fromSelection) {
            // Reached both by a cancel and by committing an empty text, so either way the user
            // returns to the selection tool.
            m_vm.setCurrentTool(ToolKind::selection);
        }
    }
    gestureChanged();
    repaintAll();
}

} // namespace vesk
