#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace vesk {

class RegionSelectionModel;

// The fonts of the overlay's labels, made once.
struct OverlayFonts {
    QFont hud;    // size labels and the coordinate label: monospaced, 12, medium
    QFont label;  // labels with a title: 12, medium
    QFont hint;   // the hint bar: 13, medium
    QFont button; // "Select Window...": 13, semibold
    static const OverlayFonts& shared();
};

// Everything one overlay draws for one state of its model, with where it lies. Built from
// the model, painted over the frozen picture of the screen, and compared with the scene
// before it so that only what changed is painted again.
struct OverlayScene {
    enum class FigureKind { adjust, locked, dragging, region, window, lastRegion };
    struct Figure {
        FigureKind kind = FigureKind::dragging;
        QRectF rect;
        std::optional<QRectF> cutOut; // undimmed
        std::optional<QRectF> tint;   // last region
        double weight = 2;            // border
        bool handles = false;
        QString label;
        bool monospaced = true;
        QRectF labelBox;
    };
    struct Box {
        QString text;
        QRectF rect;
    };

    QSizeF size;
    bool dimmed = false;
    std::optional<Figure> figure;
    std::optional<QRectF> scrollButton;
    std::optional<QPointF> crosshair;
    std::optional<Box> coordinates;
    std::optional<QRectF> loupe;
    QPointF loupeCentre; // the pointer whose surroundings the loupe shows
    std::optional<Box> hint;
    std::optional<Box> sourceButton;
    bool sourceButtonHovered = false;
    double phase = 0;

    static OverlayScene build(const RegionSelectionModel& model, const OverlayFonts& fonts);

    // Paints the part of the scene within `region` over `frozen` (the screen's picture in
    // device pixels, `ratio` of them per logical pixel).
    void paint(QPainter& painter, const QImage& frozen, double ratio, const QRegion& region, const OverlayFonts& fonts) const;

    // The parts of the scene that can change on their own, with the area each covers.
    struct Item {
        int key = 0;
        QRegion area;
        QString signature;
    };
    std::vector<Item> items() const;

private:
    void paintBase(QPainter& painter, const QRect& r, const QImage& frozen, double dpr) const;
    void paintFigure(QPainter& painter, const QRect& r, const QRegion& ring, const OverlayFonts& fonts) const;
    void paintUnderlay(QPainter& painter, const QRect& r, double dpr) const;
    void paintBoxes(QPainter& painter, const QRegion& region, const QImage& frozen, double dpr, const OverlayFonts& fonts) const;

public:
    // The area to paint again to go from one scene to the other.
    static QRegion changedArea(const OverlayScene& before, const OverlayScene& after);
};

} // namespace vesk
