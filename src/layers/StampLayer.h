#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <mutex>

namespace vesk {

class LayerPainter;

// A small picture on the image: a symbol tinted in one colour, or a custom stamp image
// from the custom stamp store drawn in its own colours, in a square box of side `size`
// centred on `center`, turned and mirrored about that centre.
class StampLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF center;
        QString symbolName;               // drawn when imagePath is unset
        std::optional<QString> imagePath; // absolute path of a custom stamp image
        CodableColor color;               // tint of the symbol
        double size = 48;                 // side of the box
        double rotation = 0;              // radians about center
        bool flipH = false;
        bool flipV = false;
    };

    StampLayer(Fields fields, Base base = {});
    static std::shared_ptr<const StampLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::stamp; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The square box, unturned.
    QRectF box() const;
    // The dashed frame and question mark of a stamp that cannot be shown, in the
    // secondary label colour.
    void drawPlaceholder(LayerPainter& painter, const QRectF& rect) const;

    // The colour of the placeholder.
    static CodableColor secondaryLabelColor();

private:
    // The tinted symbol at a pixel size, rendered once per size the layer is drawn at.
    QImage tintedSymbol(const QString& name, QSize pixels, const CodableColor& color) const;

    Fields m_fields;
    // The symbol last rendered, and for what.
    mutable std::mutex m_symbolMutex;
    mutable QString m_symbolName;
    mutable QSize m_symbolPixels;
    mutable QRgba64 m_symbolColor{};
    mutable QImage m_symbol;
};

} // namespace vesk
