#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace vesk {

// The brand tile every export and copy carries in its bottom-right corner while the
// watermark is not paused (callers check WatermarkPause; this never does): a dark
// translucent pill with a soft shadow and a faint rim, holding our mark tinted warm and the
// brand text. Every length follows one font size taken from the canvas's smaller side, so
// the tile scales with the canvas.
//
// Geometry is worked out bottom-up, from the bottom-left corner, and turned into Qt's
// top-left space in one place; "bottom" and "right" keep their visual meaning.
//
// Any thread may call these: the shared mark and colours are made once, and every tile
// is drawn into a fresh image.
namespace MediaWatermark {

// The text in the tile; its last ".app" is drawn dimmed.
inline constexpr const char* kBrandText = "vesk.app";
// Where the mark comes from (our own tray icon, compiled in).
inline constexpr const char* kMarkResource = ":/brand/StatusBarIcon.svg";

// The geometry of one tile, in pixels of the tile image, y pointing down.
struct Layout {
    QImage mark;          // tinted; null for a text-only tile
    QRectF markRect;      // where the mark is drawn (zero width without a mark)
    QFont font;           // the brand text's font, sized for a 72 dpi image (1 pt = 1 px)
    QString text;
    double fontSize = 0;
    double textWidth = 0;
    QPointF textOrigin;   // baseline start
    QRectF capsule;
    QSize tilePixelSize;  // capsule plus the shadow padding on every side
    double shadowPad = 0;
    double shadowBlur = 0;
    double shadowOffsetY = 0;
    double hairlineWidth = 0;
    double margin = 0;    // default distance of the capsule from the right and bottom edges
};

// A tile image and where it goes on the canvas, unscaled, in top-left coordinates.
// No tile: a null image and an empty rectangle.
struct Tile {
    QImage image;
    QRect rect;
    bool isNull() const { return image.isNull(); }
};

// The layout for a canvas of `width` x `height` pixels with `mark` (null for text only);
// absent when a side is not greater than 0 or the text has no width.
std::optional<Layout> layout(double width, double height, const QImage& mark);

// The tile for a canvas, placed `bottomMargin` pixels above the bottom edge (0 or less: the
// layout's own margin), sliding towards the corner on canvases too small for the margins.
Tile makeTile(double width, double height, double bottomMargin = 0);
// The same with a given mark (null for text only) in place of the shared one.
Tile makeTile(double width, double height, double bottomMargin, const QImage& mark);

// `image` with the tile composited (Format_ARGB32_Premultiplied), or `image` itself when it
// is empty or no tile can be made.
QImage apply(const QImage& image);

// The movie form: the tile and its placement for frames of `renderSize`, made once per
// export and drawn over every frame; `bottomMargin` lifts it above a chapter bar.
Tile videoOverlay(QSize renderSize, double bottomMargin);

// The shared mark: our tray icon tinted, made on first use and kept. A mark that cannot
// be loaded is logged once and every tile is text only.
const QImage& sharedMark();
// The mark from `resource`, rendered at `pixelHeight` and tinted; null (and one error line
// naming the file) when it cannot be loaded.
QImage loadMark(const QString& resource, int pixelHeight);

// The range of `text` drawn dimmed: its last ".app"; absent when it has none.
std::optional<std::pair<qsizetype, qsizetype>> dimmedRange(const QString& text);

} // namespace MediaWatermark
} // namespace vesk
