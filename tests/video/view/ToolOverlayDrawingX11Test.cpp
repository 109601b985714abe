// What the tool overlay paints over the picture, read back from the screen.
#include "VideoViewWindow.h"

#include "export/video/ExportGeometry.h"
#include "foundation/SystemColors.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace vesk::test {
namespace {

class ToolOverlayDrawing : public VideoViewTest {
protected:
    // The screen along a row of the overlay, once it shows what `ready` waits for.
    QImage overlayImage() {
        return grab.grabLogical(QRectF(at(0, 0), QSizeF(kWidth, kHeight)));
    }
    bool showsAt(double x, double y, QColor colour, int tolerance = 16) {
        return waitForPixel(x, y, [&](QRgb p) { return near(p, colour, tolerance); });
    }
    // Lengths of the runs of pixels along a row that differ from the grey picture.
    static std::vector<int> runs(const QImage& image, int y, int from, int to) {
        std::vector<int> lengths;
        int run = 0;
        for (int x = from; x < to; ++x) {
            if (!near(image.pixel(x, y), PictureFrame::grey(), 20)) {
                ++run;
            } else if (run > 0) {
                lengths.push_back(run);
                run = 0;
            }
        }
        if (run > 0)
            lengths.push_back(run);
        return lengths;
    }
};

TEST_F(ToolOverlayDrawing, TheSelectedAnnotationLiesOnTopAndAnnotationsOutsideTheirTimeAreHidden) {
    const QUuid first = add(annotation(AnnotationKind::highlight, QRectF(100, 100, 200, 120), 1, {1, 0, 0, 1}));
    add(annotation(AnnotationKind::highlight, QRectF(200, 140, 200, 120), 1, {0, 0, 1, 1}));
    AnnotationRegion ended = annotation(AnnotationKind::highlight, QRectF(460, 100, 100, 100), 1, {0, 1, 0, 1});
    ended.endSec = -0.01; // just before the playhead
    const QUuid late = add(ended);
    AnnotationRegion ending = annotation(AnnotationKind::highlight, QRectF(460, 240, 100, 100), 1, {0, 1, 0, 1});
    ending.endSec = 0; // ends exactly at the playhead
    add(ending);
    commitAnnotations();
    // Later in the list is on top: the overlap is blue.
    EXPECT_TRUE(waitForPixel(250, 190, [](QRgb p) { return qBlue(p) > qRed(p) + 60; }));
    EXPECT_TRUE(waitForPixel(510, 290, [](QRgb p) { return qGreen(p) > qRed(p) + 60; }));
    EXPECT_TRUE(near(screenAt(510, 150), PictureFrame::grey(), 2));
    // Selected, the first one is drawn last, and the one outside its time shows.
    model->setSelectedRegionId(RegionRef{RegionKind::annotation, first});
    EXPECT_TRUE(waitForPixel(250, 190, [](QRgb p) { return qRed(p) > qBlue(p) + 60; }));
    model->setSelectedRegionId(RegionRef{RegionKind::annotation, late});
    EXPECT_TRUE(waitForPixel(510, 150, [](QRgb p) { return qGreen(p) > qRed(p) + 60; }));
}

TEST_F(ToolOverlayDrawing, AnnotationsComeAndGoAsThePlayheadMovesAndFollowEdits) {
    add(annotation(AnnotationKind::highlight, QRectF(100, 100, 200, 120), 1, {1, 0, 0, 1}));
    AnnotationRegion later = annotation(AnnotationKind::highlight, QRectF(400, 100, 200, 120), 1, {0, 0, 1, 1});
    later.startSec = 5.5;
    later.endSec = 8;
    add(later);
    commitAnnotations();
    const auto red = [](QRgb p) { return qRed(p) > qBlue(p) + 60; };
    const auto blue = [](QRgb p) { return qBlue(p) > qRed(p) + 60; };
    const auto grey = [](QRgb p) { return near(p, PictureFrame::grey(), 2); };
    EXPECT_TRUE(waitForPixel(200, 160, red));
    EXPECT_TRUE(waitForPixel(500, 160, grey));
    model->setPlayheadPosition(6);
    EXPECT_TRUE(waitForPixel(200, 160, grey));
    EXPECT_TRUE(waitForPixel(500, 160, blue));
    model->setPlayheadPosition(2);
    EXPECT_TRUE(waitForPixel(200, 160, red));
    // An edit of the list shows at once, with the same annotations visible.
    std::vector<AnnotationRegion> list = model->annotationRegions();
    list.front().colorRGBA = {0, 0, 1, 1};
    model->setAnnotationRegions(list);
    EXPECT_TRUE(waitForPixel(200, 160, blue));
}

TEST_F(ToolOverlayDrawing, TwoSpotlightsDimEachOthersHoleAndTheRestTwice) {
    add(annotation(AnnotationKind::spotlight, QRectF(60, 100, 160, 160), 1, {0, 0, 0, 0.5}));
    add(annotation(AnnotationKind::spotlight, QRectF(400, 100, 160, 160), 1, {0, 0, 0, 0.5}));
    commitAnnotations();
    // Grey 128 under black at 0.5 once is 64, twice 32.
    EXPECT_TRUE(showsAt(320, 40, QColor(32, 32, 32), 4));
    EXPECT_TRUE(showsAt(140, 180, QColor(64, 64, 64), 4));
    EXPECT_TRUE(showsAt(480, 180, QColor(64, 64, 64), 4));
}

TEST_F(ToolOverlayDrawing, HighlightsKeepTheirAlphaBetweenItsBounds) {
    add(annotation(AnnotationKind::highlight, QRectF(60, 100, 160, 160), 1, {1, 1, 1, 1}));
    add(annotation(AnnotationKind::highlight, QRectF(400, 100, 160, 160), 1, {1, 1, 1, 0.05}));
    commitAnnotations();
    // White over grey 128 at 0.74 and at 0.18.
    EXPECT_TRUE(showsAt(140, 180, QColor(222, 222, 222), 4));
    EXPECT_TRUE(showsAt(480, 180, QColor(151, 151, 151), 4));
}

TEST_F(ToolOverlayDrawing, AThickArrowIsEighteenWideWithHeadsThreeTimesThat) {
    // A box as high as twice the stroke width gives a level shaft along its middle.
    AnnotationRegion arrow = annotation(AnnotationKind::arrow, QRectF(100, 162, 400, 36), 30, {1, 0, 0, 1});
    arrow.arrowHeadStyleRaw = QStringLiteral("end");
    add(arrow);
    commitAnnotations();
    ASSERT_TRUE(showsAt(300, 180, QColor(255, 0, 0)));
    const QImage image = overlayImage();
    int width = 0;
    for (int y = 150; y < 210; ++y)
        if (near(image.pixel(300, y), QColor(255, 0, 0), 60))
            ++width;
    EXPECT_NEAR(width, 18, 1);
    // The tip is at x = 500 − 18; a head stroke reaches 54 back along ±π/7.
    const QPointF tip(482, 180);
    const auto onWing = [&](double distance) {
        const QPointF p = tip - distance * QPointF(std::cos(std::numbers::pi / 7), std::sin(std::numbers::pi / 7));
        return near(image.pixel(p.toPoint()), QColor(255, 0, 0), 60);
    };
    EXPECT_TRUE(onWing(50));
    EXPECT_FALSE(onWing(72));
}

TEST_F(ToolOverlayDrawing, DashedAndDottedLinesShowGapsAtTheirPeriod) {
    // Dashed at width 16: [8, 5] scaled by 2, flat caps, a period of 26.
    AnnotationRegion dashed = annotation(AnnotationKind::line, QRectF(40, 60, 560, 32), 16, {1, 0, 0, 1});
    dashed.lineStyleRaw = QStringLiteral("dashed");
    add(dashed);
    // Dotted at width 2: [2, 4] with round caps, dots 4 long every 6.
    AnnotationRegion dotted = annotation(AnnotationKind::line, QRectF(40, 240, 560, 4), 1, {1, 0, 0, 1});
    dotted.lineStyleRaw = QStringLiteral("dotted");
    add(dotted);
    commitAnnotations();
    ASSERT_TRUE(showsAt(57, 76, QColor(255, 0, 0), 60));
    const QImage image = overlayImage();
    // Between the ends (away from the frame's corners), the dashes over 260 pixels.
    const std::vector<int> dashes = runs(image, 76, 100, 360);
    EXPECT_NEAR(static_cast<double>(dashes.size()), 10, 1);
    const std::vector<int> dots = runs(image, 242, 100, 220);
    EXPECT_NEAR(static_cast<double>(dots.size()), 20, 1);
}

TEST_F(ToolOverlayDrawing, ACalloutPointsItsTailAtTheCornerTheDragStartedFrom) {
    model->setCurrentTool(ToolKind::callout);
    // Up and to the right: the tail points to the lower left, where the drag began.
    input.drag(at(200, 260), at(400, 160));
    ASSERT_TRUE(waitUntil([&] { return model->annotationRegions().size() == 1 && !overlay->isDragging(); }));
    const QColor callout = VideoToolOverlayView::annotationColor(model->annotationRegions().front());
    model->setSelectedRegionId(std::nullopt);
    // Tail 34 long, body offset 21.08 from the lower left: the tail fills the corner,
    // the body's corner opposite stays clear of it.
    const auto over = [&](QColor c) {
        const double a = c.alphaF();
        return QColor(qRound(c.red() * a + 128 * (1 - a)), qRound(c.green() * a + 128 * (1 - a)),
                      qRound(c.blue() * a + 128 * (1 - a)));
    };
    EXPECT_TRUE(showsAt(206, 254, over(callout), 30));
    EXPECT_TRUE(showsAt(380, 170, over(callout), 30));
    EXPECT_TRUE(near(screenAt(206, 168), PictureFrame::grey(), 20));
}

TEST_F(ToolOverlayDrawing, TextsWithoutTextShowPlaceholders) {
    AnnotationRegion text = annotation(AnnotationKind::text, QRectF(60, 100, 200, 100), 40, {1, 1, 0, 1});
    add(text);
    AnnotationRegion callout = annotation(AnnotationKind::callout, QRectF(360, 100, 200, 100), 40, {0, 0, 1, 1});
    callout.text = QString();
    add(callout);
    commitAnnotations();
    ASSERT_TRUE(waitForPixel(400, 130, [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60; }));
    const QImage image = overlayImage();
    int yellow = 0;
    int white = 0;
    for (int y = 110; y < 190; ++y)
        for (int x = 70; x < 550; ++x) {
            const QRgb p = image.pixel(x, y);
            if (x < 250 && qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) < 60)
                ++yellow;
            if (x > 380 && qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220)
                ++white;
        }
    // "Text" in yellow and a white "A" on the callout.
    EXPECT_GT(yellow, 150);
    EXPECT_GT(white, 40);
}

// A text placed by a click at the picture's left edge: the preview shows it whole, as the
// export draws it, its picture scaled into the annotation's rectangle.
TEST_F(ToolOverlayDrawing, ATextAtAnEdgeShowsWholeAsTheExportDrawsIt) {
    model->setCurrentTool(ToolKind::text);
    ASSERT_TRUE(model->addAnnotation(ToolKind::text, QPointF(0.01, 0.5)));
    std::vector<AnnotationRegion> list = model->annotationRegions();
    list.front().text = QStringLiteral("Hello Vesk");
    model->setAnnotationRegions(list);
    model->setSelectedRegionId(std::nullopt);
    const AnnotationRegion text = model->annotationRegions().front();
    ASSERT_EQ(text.rect.left(), 0) << "pushed inside the picture";

    // The export's frame: the same picture of the text scaled into the same place.
    QImage exported(kWidth, kHeight, QImage::Format_RGB32);
    exported.fill(PictureFrame::grey());
    {
        const AnnotationImages images = VideoEditorVM::renderAnnotationImages({text}, std::nullopt);
        ASSERT_EQ(images.count(text.id), 1u);
        QPainter painter(&exported);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(yUpFractionToPixels(text.rect, QRectF(0, 0, kWidth, kHeight)), images.at(text.id));
    }
    const QRect box = yUpFractionToPixels(text.rect, QRectF(0, 0, kWidth, kHeight)).toAlignedRect();
    QImage shown;
    const auto inkShown = [&] {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                count += !near(shown.pixel(x, y), PictureFrame::grey(), 40);
        return count;
    };
    ASSERT_TRUE(waitUntil([&] {
        spin();
        shown = overlayImage();
        return inkShown() > 300;
    }));
    int ink = 0;
    int differing = 0;
    int inkNearTheEdge = 0;
    // Inside the frame the overlay draws around every annotation.
    const QRect inside = box.adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const bool inked = !near(exported.pixel(x, y), PictureFrame::grey(), 40);
            ink += inked;
            inkNearTheEdge += inked && x < box.left() + box.width() / 10 && !near(shown.pixel(x, y), PictureFrame::grey(), 40);
            differing += !near(shown.pixel(x, y), QColor(exported.pixel(x, y)), 60);
        }
    shown.copy(box).save(QDir::temp().filePath(QStringLiteral("vesk-text-at-edge-preview.png")));
    exported.copy(box).save(QDir::temp().filePath(QStringLiteral("vesk-text-at-edge-export.png")));
    ASSERT_GT(ink, 500);
    // The "H" at the left edge is there, and the rest matches but for antialiasing.
    EXPECT_GT(inkNearTheEdge, 20);
    EXPECT_LT(differing, ink / 20) << "of " << ink << " inked pixels";
}

// The overlay repaints only where annotations came, went or changed, from pictures it
// keeps of each: after every edit its pixels must be those a fresh overlay paints.
TEST_F(ToolOverlayDrawing, EveryEditPaintsWhatAFreshOverlayPaints) {
    AnnotationRegion text = annotation(AnnotationKind::text, QRectF(60, 40, 160, 60), 24, {1, 1, 0, 1});
    text.text = QStringLiteral("Kept");
    const QUuid textId = add(text);
    AnnotationRegion arrow = annotation(AnnotationKind::arrow, QRectF(200, 80, 200, 120), 12, {1, 0, 0, 1});
    arrow.lineStyleRaw = QStringLiteral("dashed");
    const QUuid arrowId = add(arrow);
    add(annotation(AnnotationKind::spotlight, QRectF(300, 160, 200, 150), 1, {0, 0, 0, 0.4}));
    add(annotation(AnnotationKind::highlight, QRectF(250, 120, 200, 100), 1, {0, 1, 0, 0.5}));
    AnnotationRegion shape = annotation(AnnotationKind::shape, QRectF(420, 40, 160, 120), 6, {0, 0, 1, 1});
    shape.text = QStringLiteral("ellipse");
    const QUuid shapeId = add(shape);
    AnnotationRegion later = annotation(AnnotationKind::callout, QRectF(80, 200, 200, 100), 18, {1, 0, 1, 1});
    later.startSec = 3;
    add(later);
    commitAnnotations();
    const auto render = [](QWidget& overlay) {
        QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        overlay.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const auto edit = [&](const QUuid& id, const std::function<void(AnnotationRegion&)>& change) {
        std::vector<AnnotationRegion> list = model->annotationRegions();
        for (AnnotationRegion& a : list)
            if (a.id == id)
                change(a);
        model->setAnnotationRegions(std::move(list));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first paint", [] {}},
        {"moved", [&] { edit(arrowId, [](AnnotationRegion& a) { a.rect.translate(0.05, 0.02); }); }},
        {"moved onto others", [&] { edit(textId, [](AnnotationRegion& a) { a.rect.moveTo(0.45, 0.4); }); }},
        {"moved out of the picture", [&] { edit(arrowId, [](AnnotationRegion& a) { a.rect.moveTo(3, 3); }); }},
        {"moved back", [&] { edit(arrowId, [](AnnotationRegion& a) { a.rect.moveTo(0.4, 0.3); }); }},
        {"recoloured", [&] { edit(shapeId, [](AnnotationRegion& a) { a.colorRGBA = CodableColor{1, 0.5, 0, 1}; }); }},
        {"stored again", [&] { model->setAnnotationRegions(model->annotationRegions()); }},
        {"selected", [&] { model->setSelectedRegionId(RegionRef{RegionKind::annotation, shapeId}); }},
        {"selection moved", [&] { model->setSelectedRegionId(RegionRef{RegionKind::annotation, arrowId}); }},
        {"one came into view", [&] { model->setPlayheadPosition(3.5); }},
        {"one left", [&] { edit(textId, [](AnnotationRegion& a) { a.endSec = 3; }); }},
        {"spotlight moved", [&] {
             std::vector<AnnotationRegion> list = model->annotationRegions();
             list[2].rect.translate(-0.1, 0);
             model->setAnnotationRegions(std::move(list));
         }},
        {"reordered", [&] {
             std::vector<AnnotationRegion> list = model->annotationRegions();
             std::swap(list[1], list[3]);
             model->setAnnotationRegions(std::move(list));
         }},
        {"removed", [&] {
             std::vector<AnnotationRegion> list = model->annotationRegions();
             list.erase(list.begin() + 4);
             model->setAnnotationRegions(std::move(list));
         }},
        {"selection cleared", [&] { model->setSelectedRegionId(std::nullopt); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        VideoToolOverlayView fresh(model.get(), nullptr);
        fresh.resize(overlay->size());
        EXPECT_TRUE(render(*overlay) == render(fresh)) << name;
    }
}

// Colour lists of three or five components, as a damaged project holds them: a line draws
// in the system yellow, a spotlight dims by 0.58, and the lists stay as they were read.
TEST_F(ToolOverlayDrawing, UnreadableColoursOfAProjectDrawInTheFallbacks) {
    const auto fromProject = [&](AnnotationKind kind, QRectF viewRect, double size, const char* colour) {
        nlohmann::json stored = annotation(kind, viewRect, size).toJson();
        stored["colorRGBA"] = nlohmann::json::parse(colour);
        const Result<AnnotationRegion> read = AnnotationRegion::fromJson(stored);
        EXPECT_TRUE(read) << colour;
        return read.value_or(AnnotationRegion());
    };
    // A box as high as twice the stroke: a level line along y = 76.
    add(fromProject(AnnotationKind::line, QRectF(40, 60, 300, 32), 16, "[0, 0, 1]"));
    add(fromProject(AnnotationKind::spotlight, QRectF(400, 100, 160, 160), 1, "[0, 0, 0, 0.1, 1]"));
    add(fromProject(AnnotationKind::line, QRectF(40, 240, 300, 32), 16, "[0, 0, 1, 1, 0]"));
    commitAnnotations();
    const std::vector<AnnotationRegion> stored = model->annotationRegions();
    const QColor yellow = SystemColors::dark(SystemColor::yellow);
    // Grey 128 under black at 0.58 is 54; the lines lie over the dimming.
    EXPECT_TRUE(showsAt(600, 340, QColor(54, 54, 54), 4));
    EXPECT_TRUE(showsAt(480, 180, PictureFrame::grey(), 4));
    EXPECT_TRUE(showsAt(190, 76, yellow));
    EXPECT_TRUE(showsAt(190, 256, yellow));
    EXPECT_TRUE(model->annotationRegions() == stored);
    EXPECT_EQ(model->annotationRegions()[1].toJson()["colorRGBA"], nlohmann::json::parse("[0, 0, 0, 0.1, 1]"));
}

TEST_F(ToolOverlayDrawing, DamagedRecordsDrawWithoutStallingOrRewritingTheModel) {
    AnnotationRegion huge = annotation(AnnotationKind::text, QRectF(0, 0, 10, 10), 1e9, {1, 1, 1, 1});
    huge.rect = QRectF(-5, 7, 1e6, -3);
    huge.text = QString(100'000, QLatin1Char('w'));
    add(huge);
    AnnotationRegion unknown = annotation(AnnotationKind::arrow, QRectF(100, 100, 200, 100), -4, {2, -1, 0.5, 9});
    unknown.lineStyleRaw = QStringLiteral("wavy");
    unknown.arrowHeadStyleRaw = QStringLiteral("many");
    unknown.lineDirectionRaw = QStringLiteral("sideways");
    add(unknown);
    AnnotationRegion shape = annotation(AnnotationKind::shape, QRectF(300, 200, 0, 0), 0, {0, 1, 0, 1});
    shape.text = QStringLiteral("star");
    add(shape);
    for (int i = 0; i < 10'000; ++i)
        add(annotation(AnnotationKind::highlight, QRectF(i % 600, (i * 7) % 300, 20, 20), 1, {0, 0, 1, 0.3}));
    commitAnnotations();
    const std::vector<AnnotationRegion> stored = model->annotationRegions();
    // Drawn on two playhead ticks and hit-tested with the text measured once.
    overlay->repaint();
    model->setPlayheadPosition(0.01);
    overlay->repaint();
    model->setCurrentTool(ToolKind::selection);
    EXPECT_TRUE(overlay->shouldHandleMouse({200, 150}));
    EXPECT_TRUE(model->annotationRegions() == stored);
}

} // namespace
} // namespace vesk::test
