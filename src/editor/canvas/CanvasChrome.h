#pragma once

#include "editor/EditorSnapshot.h"
#include "editor/canvas/CanvasGestureState.h"
#include "layers/ArrowLayer.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace vesk {

class EditorVM;

// Everything the chrome of one paint is drawn from.
struct CanvasChromeInput {
    const EditorVM* vm = nullptr;
    const CanvasGestureState* gesture = nullptr;
    LayerPtr hoveredGenericLayer;
    std::shared_ptr<const ArrowLayer> hoveredArrow;
    double zoom = 1;            // the magnification, at least 0.1
    double devicePixelRatio = 1;
    // Advances whenever a tool style changes: the previews are drawn in the tool styles.
    std::uint64_t styleGeneration = 0;
    QPointF drawOrigin;
    QRectF shownCanvasRect;     // image coordinates
    QSizeF documentSize;        // document coordinates
};

// A stroke of the chrome. Widths and dash lengths are in image units; dashes start at
// phase 0; caps butt and joins miter unless set.
struct ChromePen {
    QColor color;
    double width = 1;
    QVector<qreal> dash; // empty: solid
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
};

// Where the chrome draws: the canvas paints through a painter, and damage tracking
// measures the same calls. Everything is in image coordinates.
class ChromeSink {
public:
    virtual ~ChromeSink() = default;
    // Starts one element of the chrome (a step of the drawing order); damage compares
    // elements as wholes.
    virtual void beginElement(const char* name) = 0;
    virtual void strokePath(const QPainterPath& path, const ChromePen& pen) = 0;
    // A rectangle outline: damage covers only its band.
    virtual void strokeRect(const QRectF& rect, const ChromePen& pen) = 0;
    // A straight line, its dashes laid from `from`: damage tells its stretches apart, so
    // that a line grown at its end repaints the end.
    virtual void strokeLine(QPointF from, QPointF to, const ChromePen& pen) = 0;
    virtual void fillPath(const QPainterPath& path, const QColor& color) = 0;
    // The area between `outer` and `inner` (even-odd), as the dimming outside the canvas.
    virtual void fillBetween(const QRectF& outer, const QRectF& inner, const QColor& color) = 0;
    // A handle dot: a circle filled and stroked together.
    virtual void dot(QPointF centre, double radius, double lineWidth, const QColor& fill,
                     const QColor& stroke) = 0;
    // A preview layer drawn like the layers of the pass; `inputs` fingerprints what it was
    // made from (previews are made afresh for every paint). A text layer is measured in
    // its pieces, so that typing repaints the glyphs that changed.
    virtual void drawLayer(const LayerPtr& layer, std::uint64_t inputs) = 0;
};

// The editing chrome over the layer pass, in the canvas's drawing order: the live text
// preview, hover, text hover, set selection, marquee, selection outline and handles,
// arrow handles, the loupe's source, callout tails, the rotate handle, the dimming
// outside the canvas, the callout, crop, cut-out and text-recognition previews, the
// eraser ring, the selected text's frame and the inline text field's frame.
class CanvasChrome {
public:
    static void draw(ChromeSink& sink, const CanvasChromeInput& input);
};

// Draws the chrome with a painter set to image coordinates. Layers are drawn once for
// each of `parts` (device-independent pixels of the painter's device, within its clip)
// when given: a layer draws what reaches the area it is clipped to, and parts far apart
// would have it drawn everywhere between them.
class PainterChromeSink final : public ChromeSink {
public:
    explicit PainterChromeSink(QPainter& painter, std::vector<QRegion> parts = {})
        : m_painter(painter), m_parts(std::move(parts)) {}
    void beginElement(const char*) override {}
    void strokePath(const QPainterPath& path, const ChromePen& pen) override;
    void strokeRect(const QRectF& rect, const ChromePen& pen) override;
    void strokeLine(QPointF from, QPointF to, const ChromePen& pen) override;
    void fillPath(const QPainterPath& path, const QColor& color) override;
    void fillBetween(const QRectF& outer, const QRectF& inner, const QColor& color) override;
    void dot(QPointF centre, double radius, double lineWidth, const QColor& fill, const QColor& stroke) override;
    void drawLayer(const LayerPtr& layer, std::uint64_t inputs) override;

private:
    QPainter& m_painter;
    std::vector<QRegion> m_parts;
};

// Measures the chrome: each element's image-space rectangles and a fingerprint of every
// call it made, so that two measurements tell which elements changed.
class ExtentChromeSink final : public ChromeSink {
public:
    struct Element {
        std::uint64_t fingerprint = 0;
        std::vector<QRectF> rects;
    };
    // `pixel`: one device pixel in image units, the reach of antialiasing.
    explicit ExtentChromeSink(double pixel) : m_pixel(pixel) {}
    void beginElement(const char* name) override;
    void strokePath(const QPainterPath& path, const ChromePen& pen) override;
    void strokeRect(const QRectF& rect, const ChromePen& pen) override;
    void strokeLine(QPointF from, QPointF to, const ChromePen& pen) override;
    void fillPath(const QPainterPath& path, const QColor& color) override;
    void fillBetween(const QRectF& outer, const QRectF& inner, const QColor& color) override;
    void dot(QPointF centre, double radius, double lineWidth, const QColor& fill, const QColor& stroke) override;
    void drawLayer(const LayerPtr& layer, std::uint64_t inputs) override;

    const std::vector<Element>& elements() const { return m_elements; }

private:
    void mix(const void* data, std::size_t size);
    template <typename T>
    void mixValue(const T& value) {
        mix(&value, sizeof value);
    }
    void mixPen(const ChromePen& pen);
    void mixPath(const QPainterPath& path);
    Element& current();

    double m_pixel;
    std::vector<Element> m_elements;
};

} // namespace vesk
