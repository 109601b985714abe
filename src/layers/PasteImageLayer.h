#pragma once

#include "layers/DrawingLayer.h"
#include "layers/EncodedImageMemo.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>

namespace vesk {

// A picture as the pasteboard or a file hands it over: a size in points, the pixel size
// of its best bitmap when it has one, and a way to draw it (a vector picture draws
// itself at any size).
struct PastedPicture {
    QSizeF size{0, 0}; // points
    std::optional<QSize> pixelSize;
    std::function<void(QPainter&, const QRectF&)> draw; // draws the whole picture into the rectangle
};

// A picture pasted onto the canvas, kept as a bitmap and drawn scaled into `rect`.
// Carries the selection tool (there is no paste tool); shadow and opacity play no part
// (always soft and 1). Moves share the bitmap.
class PasteImageLayer final : public DrawingLayer {
public:
    struct Fields {
        QImage image; // the output of rasterize()
        QRectF rect;  // canvas coordinates; the picture is stretched to fill it
    };

    explicit PasteImageLayer(Fields fields);
    // A layer with the bitmap of the one whose memo this is (a moved copy).
    PasteImageLayer(Fields fields, std::shared_ptr<EncodedImageMemo> encoded);
    static std::shared_ptr<const PasteImageLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }
    // The bitmap's encoded bytes, shared with every layer moved or resized from this one.
    EncodedImageMemo& encodedImage() const { return *m_encoded; }
    // This picture stretched into `rect`, sharing the bitmap and its encoded bytes.
    std::shared_ptr<const PasteImageLayer> withRect(QRectF rect) const;

    std::optional<LayerKind> kind() const override { return LayerKind::pasteImage; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    // Null when the bitmap cannot be turned.
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // One bitmap of the picture at the pixel size of its best bitmap (without one, its
    // size in points rounded up), each side below 2 counting as 1, drawn over
    // transparency. Never null: a size the pixel-size guard refuses, or a bitmap that
    // cannot be made, gives a 1 x 1 transparent image.
    static QImage rasterize(const PastedPicture& picture);
    // A bitmap picture: its own pixels, at its own pixel size.
    static QImage rasterize(const QImage& image);

private:
    Fields m_fields;
    std::shared_ptr<EncodedImageMemo> m_encoded;
};

} // namespace vesk
