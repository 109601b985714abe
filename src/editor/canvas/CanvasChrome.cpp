/*
 * Draws the editing decorations over the canvas: outlines, handles, drag previews, guides, dimming
 * and the inline text field's frame. CanvasChrome::draw builds a short-lived Chrome, which reads
 * the view model, gesture and tool styles and sends shapes to a ChromeSink in a fixed order, later
 * ones over earlier ones. Each step tests its own condition and begins a named element before it
 * draws, so a step that does not apply leaves no trace in the sink. PainterChromeSink turns the
 * calls into QPainter strokes and fills, while ExtentChromeSink turns the same calls into elements
 * that hold a fingerprint and the rectangles they may touch. The two must agree on how far a shape
 * reaches, so a change to one painting method usually needs its measuring twin changed too.
 */
#include "editor/canvas/CanvasChrome.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/CanvasHandles.h"
#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {
namespace {

namespace Colors = CanvasColors;

// Dash and gap lengths are in the same units as the pen width, not in multiples of it; qtPen does
// the conversion Qt needs.
const QVector<qreal> kDash{5, 3};
const QVector<qreal> kLongDash{8, 4};

// A null layer matches no kind, so callers can use this as their null check as well.
bool isKind(const LayerPtr& layer, LayerKind kind) { return layer && layer->kind() == kind; }

// The cast is unchecked: test the kind with isKind first, since a null layer or another kind is
// undefined behaviour here.
template <typename Layer>
const Layer& as(const LayerPtr& layer) {
    return static_cast<const Layer&>(*layer);
}

// The rectangle a layer's outline follows: its resize frame, else its bounds.
QRectF frameOf(const DrawingLayer& layer) { return CanvasHandles::resizableRect(layer).value_or(layer.bounds()); }

// The outline of a mosaic: its shape, or its rectangle.
QPainterPath mosaicOutline(const MosaicLayer& mosaic) {
    // shapePath returns an optional path; without one the mosaic's own rectangle is wrapped in a
    // path, so callers can stroke both cases alike.
    if (auto path = mosaic.shapePath())
        return *path;
    QPainterPath rect;
    rect.addRect(mosaic.fields().rect);
    return rect;
}

// The marquee, crop and region rectangles come from two corners.
QRectF fromCorners(QPointF a, QPointF b) {
    // The corners may come in either order, so a drag up and to the left still gives positive
    // sides: (10, 8) and (4, 2) become x 4, y 2, width 6, height 6.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

// Both sides must exceed 4, so a rectangle of exactly 4 by 20 is refused, as is an empty optional.
// Callers dereference the optional right after this test.
bool atLeast4(const std::optional<QRectF>& rect) { return rect && rect->width() > 4 && rect->height() > 4; }

class Chrome {
public:
    // The members are references taken from the input, so it must outlive this object, and vm and
    // gesture must not be null; CanvasChrome::draw tests those two first.
    Chrome(ChromeSink& sink, const CanvasChromeInput& input)
        : m_sink(sink), m_in(input), m_vm(*input.vm), m_gesture(*input.gesture), m_styles(*input.vm->styles()) {}

    // The order of the calls is the stacking order. Moving a step changes what covers what, for
    // example whether the dimming lies over the selection handles or under the crop frame.
    void draw() {
        textPreview();
        hoverOutline();
        hoveredText();
        multiSelection();
        marquee();
        selectionOutline();
        arrowHandles();
        magnifierSource();
        calloutTails();
        rotateHandle();
        dimming();
        calloutPreview();
        cropPreview();
        cutOutGuide();
        cutOutBand();
        textRecognitionRegion();
        eraserRing();
        selectedText();
        textFieldFrame();
    }

private:
    // Dividing a length by the zoom keeps its size on screen steady: at zoom 2, a radius of 5 /
    // m() is 2.5 in canvas units.
    double m() const { return m_in.zoom; }
    ToolKind tool() const { return m_vm.currentTool(); }
    QRectF r() const { return m_in.shownCanvasRect; }

    // The radius and line width are used as given, so the caller decides whether they are divided
    // by the zoom.
    void dots(const QRectF& frame, double radius, double lineWidth) {
        for (QPointF point : CanvasHandles::handlePoints(frame))
            m_sink.dot(point, radius, lineWidth, Colors::dotFill(), Colors::dotStroke());
    }

    void cutOutOutline(const CutOutLayer& cut, double alpha) {
        // The size of one device pixel in canvas units. With a pixel ratio of 2 and zoom 2 it is
        // 0.25, which makes the pen 0.5 wide with dashes of 1.25 and gaps of 0.75.
        const double device = 1 / (m_in.devicePixelRatio * m());
        m_sink.strokeRect(cut.fields().rect, {Colors::systemBlue(alpha), 2 * device, {5 * device, 3 * device}});
        for (const auto& [index, point] : CanvasHandles::cutOutHandlePoints(cut.fields().rect))
            m_sink.dot(point, 5 / m(), 1.5 / m(), Colors::dotFill(), Colors::dotStroke());
    }

    // Step 5: the text typed into the inline field, drawn as it will look.
    void textPreview() {
        const auto& field = m_gesture.textField;
        if (!field || field->text.isEmpty() || m_gesture.editingCalloutLayer)
            return;
        m_sink.beginElement("text preview");
        const ToolStyleState& s = m_styles;
        TextLayer::Fields f;
        f.position = m_gesture.textEditPos;
        f.text = field->text;
        f.color = s.strokeColor();
        f.fontSize = s.fontSize();
        f.outlineColor = s.textOutlineColor();
        f.fontWeight = s.textFontWeight();
        f.fontFamily = s.textFontFamily();
        f.underline = s.textUnderline();
        f.strike = s.textStrike();
        f.italic = s.textItalic();
        f.align = s.textAlign();
        f.backgroundColor = s.textBackgroundColor();
        f.backgroundCornerRadius = s.textBackgroundCornerRadius();
        f.outlineWidthPercent = s.textOutlineWidthPercent();
        f.trackingPt = s.textTrackingPt();
        f.lineHeightMultiple = s.textLineHeightMultiple();
        f.backgroundPadding = s.textBackgroundPadding();
        f.underlineStyle = s.textUnderlineStyle();
        f.strikeStyle = s.textStrikeStyle();
        // The style generation stands in for the style fields copied above. The shift on y keeps
        // the two coordinates from cancelling out in the exclusive or when x and y are equal.
        const std::uint64_t inputs = qHash(field->text) ^ (m_in.styleGeneration * 0x9E3779B97F4A7C15ULL) ^
                                     qHash(f.position.x()) ^ (qHash(f.position.y()) << 1);
        m_sink.drawLayer(TextLayer::make(f, {s.textShadow(), s.textOpacity()}), inputs);
    }

    // Step 6.
    void hoverOutline() {
        const LayerPtr& h = m_in.hoveredGenericLayer;
        // The selected layer is left to selectionOutline, which would otherwise stroke over this
        // outline. Arrows and texts have steps of their own.
        if (!h || h == m_vm.selectedLayer() || isKind(h, LayerKind::arrow) || isKind(h, LayerKind::text))
            return;
        m_sink.beginElement("hover");
        if (isKind(h, LayerKind::cutOut)) {
            cutOutOutline(as<CutOutLayer>(h), 0.85);
            return;
        }
        const ChromePen pen{Colors::systemBlue(0.85), 1.5, kDash};
        if (isKind(h, LayerKind::mosaic))
            m_sink.strokePath(mosaicOutline(as<MosaicLayer>(h)), pen);
        else
            m_sink.strokeRect(frameOf(*h), pen);
        // A locked layer still gets its hover outline but no handles.
        if (CanvasHandles::isResizable(*h) && !h->isLocked())
            dots(frameOf(*h), 4 / m(), 1.5 / m());
    }

    // Step 7.
    void hoveredText() {
        const LayerPtr& h = m_in.hoveredGenericLayer;
        // isKind also rejects a null layer, so h can be dereferenced below.
        if (tool() == ToolKind::selection || !isKind(h, LayerKind::text))
            return;
        m_sink.beginElement("hovered text");
        m_sink.strokeRect(h->bounds(), {Colors::white(1, 0.6), 1, kDash});
        // These sizes are not divided by the zoom, so the handles scale with the canvas, unlike
        // the ones hoverOutline draws.
        dots(h->bounds(), 4, 1.5);
    }

    // Step 8.
    void multiSelection() {
        const auto& set = m_vm.multiSelection();
        if (set.empty())
            return;
        m_sink.beginElement("set selection");
        const ChromePen pen{Colors::systemBlue(), 1.5, kDash};
        // Walking the layer list rather than the set gives a stable drawing order that follows the
        // layers, and a set entry that is no longer in the list draws nothing.
        for (const LayerPtr& layer : m_vm.layers()) {
            if (!set.contains(layer.get()))
                continue;
            if (isKind(layer, LayerKind::mosaic))
                m_sink.strokePath(mosaicOutline(as<MosaicLayer>(layer)), pen);
            else if (isKind(layer, LayerKind::cutOut))
                m_sink.strokeRect(as<CutOutLayer>(layer).fields().rect, pen);
            else
                m_sink.strokeRect(frameOf(*layer), pen);
        }
    }

    // Step 9.
    void marquee() {
        if (!m_gesture.marqueeOrigin || !m_gesture.marqueeCurrent)
            return;
        const QRectF rect = fromCorners(*m_gesture.marqueeOrigin, *m_gesture.marqueeCurrent);
        // One positive side is enough, so a purely horizontal drag of 10 by 0 still shows; a press
        // without movement gives 0 by 0 and draws nothing.
        if (!(rect.width() > 0) && !(rect.height() > 0))
            return;
        m_sink.beginElement("marquee");
        QPainterPath area;
        area.addRect(rect);
        m_sink.fillPath(area, Colors::systemBlue(0.1));
        m_sink.strokeRect(rect, {Colors::systemBlue(), 1, kDash});
    }

    // Step 10.
    void selectionOutline() {
        const LayerPtr& s = m_vm.selectedLayer();
        // Arrows are served by arrowHandles and texts by selectedText, so both are passed over
        // here.
        if (!s || isKind(s, LayerKind::arrow) || isKind(s, LayerKind::text))
            return;
        m_sink.beginElement("selection");
        if (isKind(s, LayerKind::cutOut)) {
            cutOutOutline(as<CutOutLayer>(s), 1);
            return;
        }
        const ChromePen pen{Colors::systemBlue(), 1.5, kDash};
        if (isKind(s, LayerKind::mosaic))
            m_sink.strokePath(mosaicOutline(as<MosaicLayer>(s)), pen);
        else
            m_sink.strokeRect(frameOf(*s), pen);
        if (CanvasHandles::isResizable(*s))
            dots(frameOf(*s), 5 / m(), 1.5 / m());
    }

    // Step 11.
    void arrowHandles() {
        if (!m_vm.multiSelection().empty())
            return;
        // A hovered arrow takes precedence over the panel's target arrow, so handles show for one
        // arrow at a time.
        const std::shared_ptr<const ArrowLayer> arrow = m_in.hoveredArrow ? m_in.hoveredArrow : m_vm.panelTargetArrow();
        if (!arrow)
            return;
        m_sink.beginElement("arrow handles");
        using Kind = CanvasHandles::ArrowHandleKind;
        for (const auto& [kind, point] : CanvasHandles::arrowHandlePoints(*arrow)) {
            // Kinds not tested below keep this fill and the radius of 4; the middle handles differ
            // by colour, the quarter handles by a smaller radius.
            QColor fill = Colors::dotFill();
            double radius = 4;
            if (kind == Kind::mid)
                fill = Colors::handleYellow();
            else if (kind == Kind::mid2)
                fill = Colors::handleOrange();
            else if (kind == Kind::quarter1 || kind == Kind::quarter2)
                radius = 3;
            m_sink.dot(point, radius, 1.5, fill, Colors::dotStroke());
        }
    }

    // Step 12.
    void magnifierSource() {
        const LayerPtr& s = m_vm.selectedLayer();
        if (!isKind(s, LayerKind::magnify))
            return;
        m_sink.beginElement("loupe source");
        const auto& loupe = as<MagnifyLayer>(s);
        const QPointF source = CanvasHandles::magnifierSourcePoint(loupe);
        // isNull holds when both offsets are zero. In that case no connecting line is drawn and
        // the dot stands alone.
        if (!loupe.fields().sourceOffset.isNull()) {
            QPainterPath line(loupe.fields().center);
            line.lineTo(source);
            m_sink.strokePath(line, {Colors::systemYellow(0.85), 1.2, {4, 3}});
        }
        m_sink.dot(source, 5, 1.5, Colors::handleYellow(), Colors::dotStroke());
    }

    // Step 13.
    void calloutTails() {
        const LayerPtr& s = m_vm.selectedLayer();
        // The kind test must come first, because it guards the cast that reads the tails.
        if (!isKind(s, LayerKind::callout) || as<CalloutLayer>(s).fields().tails.empty())
            return;
        m_sink.beginElement("callout tails");
        for (QPointF tip : CanvasHandles::calloutTailPoints(as<CalloutLayer>(s)))
            m_sink.dot(tip, 5, 1.5, Colors::calloutTail(), Colors::dotStroke());
    }

    // Step 14.
    void rotateHandle() {
        const LayerPtr& s = m_vm.selectedLayer();
        if (!s)
            return;
        const auto handle = CanvasHandles::rotateHandle(*s);
        // Adding drawOrigin moves the handle into document coordinates, which the comparison with
        // the document size needs. The drawing below uses the unshifted point.
        if (!handle || !CanvasHandles::rotateHandleVisible(handle->handle + m_in.drawOrigin, m_in.documentSize))
            return;
        m_sink.beginElement("rotate handle");
        QPainterPath line(handle->topCentre);
        line.lineTo(handle->handle);
        m_sink.strokePath(line, {Colors::systemPurple(0.8), 1.2, {}});
        m_sink.dot(handle->handle, 5, 1.5, Colors::systemPurple(0.95), Colors::dotStroke());
    }

    // Step 15: black at 0.4 between the content (the document less its margins) and the
    // canvas rectangle.
    void dimming() {
        const QPointF o = m_in.drawOrigin;
        // The margins come out as 24 at the left, top and right and 12 at the bottom. For a
        // document of 848 by 636 and an origin of (24, 24) the content is (0, 0, 800, 600).
        const QRectF content(24 - o.x(), 24 - o.y(), m_in.documentSize.width() - 48, m_in.documentSize.height() - 36);
        const QRectF canvas = r();
        // When the two rectangles are exactly equal there is nothing between them, so no element
        // is begun.
        if (content.x() == canvas.x() && content.y() == canvas.y() && content.width() == canvas.width() &&
            content.height() == canvas.height())
            return;
        m_sink.beginElement("dimming");
        m_sink.fillBetween(content, canvas, Colors::black(0.4));
    }

    // Step 16.
    void calloutPreview() {
        if (tool() != ToolKind::callout || !atLeast4(m_gesture.pendingCalloutRect))
            return;
        m_sink.beginElement("callout preview");
        const ToolStyleState& s = m_styles;
        CalloutLayer::Fields f;
        f.rect = *m_gesture.pendingCalloutRect;
        // Until a tip has been set the preview is a callout without tails.
        if (m_gesture.pendingCalloutTip)
            f.tails = {*m_gesture.pendingCalloutTip};
        f.color = s.strokeColor();
        f.fontSize = s.fontSize();
        f.outlineColor = s.calloutOutlineColor();
        f.outlineWidth = s.calloutOutlineWidth();
        f.textColor = s.calloutTextColor();
        f.fontWeight = s.calloutFontWeight();
        f.italic = s.calloutItalic();
        f.trackingPt = s.calloutTrackingPt();
        f.lineHeightMultiple = s.calloutLineHeightMultiple();
        f.underlineStyle = s.calloutUnderlineStyle();
        f.strikeStyle = s.calloutStrikeStyle();
        f.align = TextAlign::center;
        f.shape = s.calloutShape();
        f.tailStyle = s.calloutTailStyle();
        f.padding = s.calloutPadding();
        f.outlineStyle = s.calloutOutlineStyle();
        f.gradient = s.calloutGradient();
        f.cornerRadius = s.calloutCornerRadius();
        f.tailColor = s.calloutTailColor();
        f.tailSize = s.calloutTailSize();
        f.tailLineStyle = s.calloutTailLineStyle();
        f.tailLineCap = s.calloutTailLineCap();
        // For the automatic anchor the field keeps its default instead of being given that value.
        if (s.calloutTailAnchor() != CalloutTailAnchor::automatic)
            f.tailAnchor = s.calloutTailAnchor();
        const QRectF& rect = f.rect;
        std::uint64_t inputs = m_in.styleGeneration * 0x9E3779B97F4A7C15ULL;
        // Multiplying between the values makes their order count, so swapping x and y gives
        // another result. The style generation covers the style fields, and the preview has at
        // most one tail, so its first tip is enough; -1 fills the two slots when there is none.
        for (double v : {rect.x(), rect.y(), rect.width(), rect.height(), f.tails.empty() ? -1.0 : f.tails[0].x(),
                         f.tails.empty() ? -1.0 : f.tails[0].y()})
            inputs = inputs * 1099511628211ULL ^ qHash(v);
        m_sink.drawLayer(CalloutLayer::make(f, {ShadowStyle::soft, 0.85}), inputs);
    }

    // Step 17.
    void cropPreview() {
        if (tool() != ToolKind::crop || !m_gesture.cropToolDragStart || !atLeast4(m_gesture.pendingCanvasRect))
            return;
        m_sink.beginElement("crop");
        m_sink.strokeRect(*m_gesture.pendingCanvasRect, {Colors::white(1, 0.85), 2, kLongDash});
    }

    // Step 18.
    void cutOutGuide() {
        // The guide gives way as soon as a pending rectangle exists, even one still too small for
        // cutOutBand, so at the start of a drag neither may be drawn.
        if (tool() != ToolKind::cutout || m_gesture.cutOutPendingRect || !m_gesture.cutOutCursorPos)
            return;
        m_sink.beginElement("cut-out guide");
        const QPointF p = *m_gesture.cutOutCursorPos;
        const QRectF c = r();
        QPainterPath line;
        if (m_styles.cutOutOrientation() == CutOutOrientation::vertical) {
            // A pointer outside the canvas pins the guide to the nearest edge: at 900 over a
            // canvas from 0 to 800 it is drawn at 800. The max keeps the upper bound from falling
            // below the lower one, which std::clamp does not allow.
            const double x = std::clamp(p.x(), c.left(), std::max(c.left(), c.right()));
            line.moveTo(x, c.top());
            line.lineTo(x, c.bottom());
        } else {
            const double y = std::clamp(p.y(), c.top(), std::max(c.top(), c.bottom()));
            line.moveTo(c.left(), y);
            line.lineTo(c.right(), y);
        }
        m_sink.strokePath(line, {Colors::systemBlue(0.8), 1, {}});
    }

    // Step 19.
    void cutOutBand() {
        if (tool() != ToolKind::cutout || !atLeast4(m_gesture.cutOutPendingRect))
            return;
        m_sink.beginElement("cut-out band");
        CutOutLayer::Fields f;
        f.rect = *m_gesture.cutOutPendingRect;
        f.orientation = m_styles.cutOutOrientation();
        f.edgeStyle = m_styles.cutOutEdgeStyle();
        f.density = m_styles.cutOutEdgeDensity();
        f.depth = m_styles.cutOutEdgeDepth();
        // The mask is built from the current edge style, density and depth, so the band shows the
        // shaped edge and not just the dragged rectangle.
        const QPainterPath mask = CutOutLayer::maskPathFor(f);
        m_sink.fillPath(mask, Colors::systemBlue(0.28));
        m_sink.strokePath(mask, {Colors::systemBlue(0.95), 1.2, {}});
    }

    // Step 20.
    void textRecognitionRegion() {
        // This step depends on a mode flag in the styles and not on the current tool, unlike the
        // crop and cut-out previews.
        if (!m_styles.ocrRegionPickMode() || !atLeast4(m_gesture.ocrRegionPendingRect))
            return;
        m_sink.beginElement("text recognition region");
        m_sink.strokeRect(*m_gesture.ocrRegionPendingRect, {Colors::systemOrange(0.9), 2, kLongDash});
    }

    // Step 21.
    void eraserRing() {
        if (tool() != ToolKind::eraser || !m_gesture.eraserCursorPos)
            return;
        m_sink.beginElement("eraser ring");
        const double w = m_styles.eraserWidth();
        const QPointF c = *m_gesture.eraserCursorPos;
        // The white circle's diameter is the eraser width and the dark one lies 1.2 outside it.
        // For a width of 20 the radii are 10 and 11.2, and the strokes just meet (9.25 to 10.75
        // and 10.7 to 11.7), so the ring stands out on dark and light content.
        const QRectF square(c.x() - w / 2, c.y() - w / 2, w, w);
        QPainterPath inner, outer;
        inner.addEllipse(square);
        outer.addEllipse(square.adjusted(-1.2, -1.2, 1.2, 1.2));
        m_sink.strokePath(inner, {Colors::white(), 1.5, {}});
        m_sink.strokePath(outer, {Colors::black(0.55), 1, {}});
    }

    // Step 22.
    void selectedText() {
        const LayerPtr& s = m_vm.selectedLayer();
        // A text that is being edited in the inline field is skipped; textFieldFrame draws the
        // frame of that field.
        if (!isKind(s, LayerKind::text) || s == m_gesture.editingExistingLayer)
            return;
        m_sink.beginElement("selected text");
        m_sink.strokeRect(s->bounds(), {Colors::white(1, 0.85), 1.5, kDash});
        dots(s->bounds(), 5, 1.5);
    }

    // Step 24: the inline text field's frame (kept in document coordinates).
    void textFieldFrame() {
        if (!m_gesture.textField)
            return;
        // Subtracting drawOrigin brings the frame into the coordinates the sink draws in. It is
        // normalized because the sides below rely on left and top being the smaller values.
        const QRectF frame = m_gesture.textField->frame.translated(-m_in.drawOrigin).normalized();
        // Four sides, each dashed from its left or top end, and each handle apart: a field
        // that grows as it is typed into repaints its moved side and handles and the new
        // ends of the others rather than its whole frame. The top and bottom take the
        // corners.
        const ChromePen pen{Colors::white(1, 0.7), 1.5, kDash};
        // The pen is translucent, so overlapping strokes would show as brighter corners. With a
        // width of 1.5 the top line covers 0.75 on either side of its edge, and the upright sides
        // start 0.75 below it.
        const double h = pen.width / 2;
        const auto side = [&](const char* name, QPointF from, QPointF to) {
            m_sink.beginElement(name);
            m_sink.strokeLine(from, to, pen);
        };
        side("text field top", {frame.left() - h, frame.top()}, {frame.right() + h, frame.top()});
        side("text field bottom", {frame.left() - h, frame.bottom()}, {frame.right() + h, frame.bottom()});
        // At a height of 1.5 or less the top and bottom strokes already cover the frame, and the
        // upright sides would have no length left.
        if (frame.height() > 2 * h) {
            side("text field left", {frame.left(), frame.top() + h}, {frame.left(), frame.bottom() - h});
            side("text field right", {frame.right(), frame.top() + h}, {frame.right(), frame.bottom() - h});
        }
        for (QPointF point : CanvasHandles::handlePoints(frame)) {
            m_sink.beginElement("text field handle");
            m_sink.dot(point, 4.5, 1.5, Colors::dotFill(), Colors::dotStroke());
        }
    }

    ChromeSink& m_sink;
    const CanvasChromeInput& m_in;
    const EditorVM& m_vm;
    const CanvasGestureState& m_gesture;
    const ToolStyleState& m_styles;
};

// Converts a ChromePen for the painting sink. The miter limit of 10 has a counterpart in the
// factor of 10 in ExtentChromeSink::strokePath, so change the two together.
QPen qtPen(const ChromePen& pen) {
    QPen out(pen.color, pen.width, Qt::SolidLine, pen.cap, pen.join);
    out.setMiterLimit(10);
    if (!pen.dash.isEmpty() && pen.width > 0) {
        // Qt counts dashes in pen widths.
        QVector<qreal> dashes;
        // Lengths of 5 and 3 with a pen 1.5 wide become about 3.33 and 2. The test above keeps a
        // zero width from being divided by, and an empty list leaves the line solid.
        for (qreal length : pen.dash)
            dashes << length / pen.width;
        out.setDashPattern(dashes);
        out.setDashOffset(0);
    }
    return out;
}

} // namespace

// Without a view model or a gesture nothing reaches the sink, not even an empty element.
void CanvasChrome::draw(ChromeSink& sink, const CanvasChromeInput& input) {
    if (!input.vm || !input.gesture)
        return;
    Chrome(sink, input).draw();
}

// ----- Painting ---------------------------------------------------------------------

void PainterChromeSink::strokePath(const QPainterPath& path, const ChromePen& pen) {
    m_painter.strokePath(path, qtPen(pen));
}

void PainterChromeSink::strokeLine(QPointF from, QPointF to, const ChromePen& pen) {
    QPainterPath line(from);
    line.lineTo(to);
    m_painter.strokePath(line, qtPen(pen));
}

void PainterChromeSink::strokeRect(const QRectF& rect, const ChromePen& pen) {
    QPainterPath path;
    path.addRect(rect);
    m_painter.strokePath(path, qtPen(pen));
}

void PainterChromeSink::fillPath(const QPainterPath& path, const QColor& color) { m_painter.fillPath(path, color); }

// Under the odd-even rule the area inside both rectangles counts twice and stays clear. If the
// inner one sticks out of the outer, the part outside is filled as well.
void PainterChromeSink::fillBetween(const QRectF& outer, const QRectF& inner, const QColor& color) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addRect(inner);
    m_painter.fillPath(path, color);
}

// The stroke is centred on the circle's edge, so a dot covers its radius plus half the line width:
// 5 and 1.5 reach 5.75 from the centre.
void PainterChromeSink::dot(QPointF centre, double radius, double lineWidth, const QColor& fill, const QColor& stroke) {
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    m_painter.fillPath(circle, fill);
    m_painter.strokePath(circle, QPen(stroke, lineWidth));
}

// An empty list of parts means no restriction, and the layer is drawn once. Otherwise the whole
// layer is drawn once for each part, clipped to it; the fingerprint argument is of no use to
// painting and is ignored.
void PainterChromeSink::drawLayer(const LayerPtr& layer, std::uint64_t) {
    if (m_parts.empty()) {
        m_painter.save();
        layer->draw(m_painter, QImage());
        m_painter.restore();
        return;
    }
    for (const QRegion& part : m_parts) {
        m_painter.save();
        // The parts are in the device's own pixels, not the image's.
        const QTransform world = m_painter.worldTransform();
        // A clip region is read in the painter's current coordinates, so the transform is cleared
        // while the clip is set and put back before the layer draws. Intersecting keeps a clip
        // that was already in force, and the save and restore around it stop one part from
        // narrowing the next.
        m_painter.resetTransform();
        m_painter.setClipRegion(part, Qt::IntersectClip);
        m_painter.setWorldTransform(world);
        layer->draw(m_painter, QImage());
        m_painter.restore();
    }
}

// ----- Measuring --------------------------------------------------------------------

void ExtentChromeSink::beginElement(const char* name) {
    // The new element has to exist before the name is mixed in, because mix writes to the last
    // one. Hashing the name keeps equal shapes of differently named elements apart.
    m_elements.emplace_back();
    mix(name, std::strlen(name));
}

// The last element is the current one, so adding an element redirects every later mix to it. A
// drawing call made before any beginElement gets an element named chrome.
ExtentChromeSink::Element& ExtentChromeSink::current() {
    if (m_elements.empty())
        beginElement("chrome");
    return m_elements.back();
}

void ExtentChromeSink::mix(const void* data, std::size_t size) {
    // FNV-1a over the bytes of every call.
    std::uint64_t& h = current().fingerprint;
    // Zero marks a fingerprint that has not been started. One that was copied from another element
    // is carried on from its value instead.
    if (h == 0)
        h = 1469598103934665603ULL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ULL;
}

void ExtentChromeSink::mixPen(const ChromePen& pen) {
    mixValue(pen.color.rgba64());
    mixValue(pen.width);
    for (qreal d : pen.dash)
        mixValue(d);
    mixValue(int(pen.cap));
    mixValue(int(pen.join));
}

void ExtentChromeSink::mixPath(const QPainterPath& path) {
    mixValue(int(path.fillRule()));
    for (int i = 0; i < path.elementCount(); ++i) {
        // The element type is hashed along with the point because the same points can describe
        // straight lines or a curve.
        const QPainterPath::Element e = path.elementAt(i);
        mixValue(int(e.type));
        mixValue(e.x);
        mixValue(e.y);
    }
}

void ExtentChromeSink::strokePath(const QPainterPath& path, const ChromePen& pen) {
    current();
    // A different letter for each drawing call keeps, say, a stroke and a fill of the same path
    // from sharing a fingerprint.
    mixValue('s');
    mixPath(path);
    mixPen(pen);
    // A mitred corner can reach well past half the pen width. With a width of 1.2 and a pixel of 1
    // the reach is 7 for a miter join and 1.6 for others.
    const double reach = pen.width / 2 * (pen.join == Qt::MiterJoin ? 10 : 1) + m_pixel;
    // The control points enclose every curve of the path, so their rectangle is a cheap outer
    // bound, though it also takes in the interior.
    current().rects.push_back(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
}

void ExtentChromeSink::strokeRect(const QRectF& rect, const ChromePen& pen) {
    current();
    mixValue('r');
    mixValue(rect.x());
    mixValue(rect.y());
    mixValue(rect.width());
    mixValue(rect.height());
    mixPen(pen);
    // Square corners reach half the width past them; the four sides as bands.
    const double reach = pen.width / 2 + m_pixel;
    const QRectF r = rect.normalized();
    auto& rects = current().rects;
    rects.push_back(QRectF(r.left() - reach, r.top() - reach, r.width() + 2 * reach, 2 * reach));
    rects.push_back(QRectF(r.left() - reach, r.bottom() - reach, r.width() + 2 * reach, 2 * reach));
    rects.push_back(QRectF(r.left() - reach, r.top() - reach, 2 * reach, r.height() + 2 * reach));
    rects.push_back(QRectF(r.right() - reach, r.top() - reach, 2 * reach, r.height() + 2 * reach));
}

// The start, pen and direction are hashed for the whole line, but the end point is not. It enters
// through the stretches below, which lets the earlier stretches of a growing line keep their
// fingerprints.
void ExtentChromeSink::strokeLine(QPointF from, QPointF to, const ChromePen& pen) {
    current();
    mixValue('L');
    mixValue(from.x());
    mixValue(from.y());
    mixPen(pen);
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    // A line with an infinite or undefined length is left with a fingerprint but no rectangle.
    if (!std::isfinite(length))
        return;
    // A line of no length gets an arbitrary direction to avoid dividing by zero; the loop below
    // still records one stretch for it.
    const QPointF unit = length > 0 ? (to - from) / length : QPointF(1, 0);
    mixValue(unit.x());
    mixValue(unit.y());
    // Stretches of a fixed length from the start: the dashes and pixels of a stretch
    // depend only on where the line starts and goes, unless the line ends in it.
    const double stretch = 48 * m_pixel;
    const double reach = pen.width / 2 + m_pixel;
    // Copied by value before the loop, since current() moves on to the new element with every
    // stretch.
    const std::uint64_t line = current().fingerprint;
    const auto count = static_cast<long long>(std::min(std::ceil(length / stretch), 1e5));
    for (long long k = 0; k < std::max(count, 1LL); ++k) {
        const double start = double(k) * stretch;
        // With a pixel of 1, a line of length 100 has stretches ending at 48, 96 and 100. Growing
        // it to 110 changes the last end alone, so the first two elements still match.
        const double end = std::min(length, start + stretch);
        Element& element = m_elements.emplace_back();
        element.fingerprint = line;
        // These mixes land in the element just added, on top of the line's own fingerprint.
        mixValue(k);
        mixValue(end);
        const QPointF a = from + unit * start, b = from + unit * end;
        element.rects.push_back(QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach));
    }
}

void ExtentChromeSink::fillPath(const QPainterPath& path, const QColor& color) {
    current();
    mixValue('f');
    mixPath(path);
    mixValue(color.rgba64());
    // A fill has no pen, so one pixel of margin is all that is added around the path.
    current().rects.push_back(path.controlPointRect().adjusted(-m_pixel, -m_pixel, m_pixel, m_pixel));
}

void ExtentChromeSink::fillBetween(const QRectF& outer, const QRectF& inner, const QColor& color) {
    current();
    mixValue('b');
    for (double v : {outer.x(), outer.y(), outer.width(), outer.height(), inner.x(), inner.y(), inner.width(),
                     inner.height()})
        mixValue(v);
    mixValue(color.rgba64());
    // Outside the inner rectangle and inside the outer one; where they do not nest,
    // simply both.
    const QRectF o = outer.normalized(), i = inner.normalized();
    const double p = m_pixel;
    auto& rects = current().rects;
    if (!o.contains(i)) {
        rects.push_back(o.adjusted(-p, -p, p, p));
        rects.push_back(i.adjusted(-p, -p, p, p));
        return;
    }
    // Bands above, below, left and right of the inner rectangle, each running one pixel past its
    // edge. For an outer (0, 0, 100, 100), an inner (10, 20, 60, 50) and a pixel of 1, the top
    // band spans y from -1 to 21 and the left one x from -1 to 11.
    rects.push_back(QRectF(o.left() - p, o.top() - p, o.width() + 2 * p, i.top() - o.top() + 2 * p));
    rects.push_back(QRectF(o.left() - p, i.bottom() - p, o.width() + 2 * p, o.bottom() - i.bottom() + 2 * p));
    rects.push_back(QRectF(o.left() - p, o.top() - p, i.left() - o.left() + 2 * p, o.height() + 2 * p));
    rects.push_back(QRectF(i.right() - p, o.top() - p, o.right() - i.right() + 2 * p, o.height() + 2 * p));
}

void ExtentChromeSink::dot(QPointF centre, double radius, double lineWidth, const QColor& fill, const QColor& stroke) {
    current();
    mixValue('d');
    for (double v : {centre.x(), centre.y(), radius, lineWidth})
        mixValue(v);
    mixValue(fill.rgba64());
    mixValue(stroke.rgba64());
    // The same reach as the painted dot plus a pixel: radius 5, line width 1.5 and a pixel of 1
    // give 6.75, a square with sides of 13.5.
    const double reach = radius + lineWidth / 2 + m_pixel;
    current().rects.push_back(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach));
}

void ExtentChromeSink::drawLayer(const LayerPtr& layer, std::uint64_t inputs) {
    current();
    mixValue('l');
    // The shadow and antialiasing reach counts in device pixels, which are larger than
    // image units when zoomed out.
    const double reach = (ShadowStyles::paintReach(layer->shadow()) + 2) * std::max(1.0, m_pixel) + m_pixel;
    if (layer->kind() == LayerKind::text) {
        // Each piece is an element of its own, which the pieces of the text as it was
        // either match or not.
        const std::uint64_t before = current().fingerprint;
        // The inputs value is not mixed in for text: it changes with every edit and would make all
        // pieces differ, while the pieces' own fingerprints let untouched ones match.
        for (const TextLayer::Piece& piece : static_cast<const TextLayer&>(*layer).pieces()) {
            if (!isFiniteRect(piece.rect))
                continue;
            Element& element = m_elements.emplace_back();
            element.fingerprint = before;
            mixValue(piece.fingerprint);
            element.rects.push_back(piece.rect.adjusted(-reach, -reach, reach, reach));
        }
        return;
    }
    // The layer's look and bounds are not hashed here, so inputs must change with whatever alters
    // the drawing, or a changed layer would keep its old fingerprint.
    mixValue(inputs);
    const QRectF bounds = layer->bounds();
    if (!isFiniteRect(bounds))
        return;
    current().rects.push_back(bounds.adjusted(-reach, -reach, reach, reach));
}

} // namespace vesk
