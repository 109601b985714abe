// What the overlay paints again when something changes: only the parts that moved, so that a
// pointer move over a 4K screen costs strips and boxes, not the screen.
#include "capture/ApplicationNames.h"
#include "capture/OverlayScene.h"
#include "capture/RegionSelectionModel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

long long area(const QRegion& region) {
    long long total = 0;
    for (const QRect& r : region)
        total += qint64(r.width()) * r.height();
    return total;
}

class OverlaySceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegionSelectionModel::Environment env;
        env.names = &m_names;
        env.globalPointer = [this] { return m_pointer; };
        m_model = std::make_unique<RegionSelectionModel>(std::move(env));
        m_model->screenFrame = QRectF(0, 0, 3840, 2160);
        ShareableWindow w;
        w.info.id = 1;
        w.info.pid = 5;
        w.info.appClass = QStringLiteral("Gedit");
        w.frame = QRectF(1000, 500, 1600, 1000);
        m_model->shareableWindows = {w};
    }
    OverlayScene moveTo(const QPointF& p) {
        m_pointer = p;
        m_model->mouseMoved(p);
        return OverlayScene::build(*m_model, OverlayFonts::shared());
    }

    ApplicationNames m_names{QStringList{}};
    std::optional<QPointF> m_pointer;
    std::unique_ptr<RegionSelectionModel> m_model;
};

TEST_F(OverlaySceneTest, PointerMovesRepaintStripsAndBoxesOnly) {
    const OverlayScene a = moveTo({200, 200});
    const OverlayScene b = moveTo({230, 260});
    const long long screen = 3840LL * 2160;
    EXPECT_LT(area(OverlayScene::changedArea(a, b)), screen / 20) << "crosshair strips, labels, loupe and hint";

    // Onto the window: its content area lights up, and that area is painted again.
    const OverlayScene c = moveTo({1800, 1000});
    ASSERT_TRUE(c.figure);
    EXPECT_TRUE(OverlayScene::changedArea(b, c).contains(c.figure->cutOut->toRect()));
    // Within it: the figure stays as it was painted.
    const OverlayScene d = moveTo({1810, 1010});
    EXPECT_LT(area(OverlayScene::changedArea(c, d)), screen / 20);

    // A tick of the border animation: only the border.
    m_model->tickMarching();
    const OverlayScene e = OverlayScene::build(*m_model, OverlayFonts::shared());
    const QRegion tick = OverlayScene::changedArea(d, e);
    EXPECT_FALSE(tick.isEmpty());
    EXPECT_LT(area(tick), 2LL * (1600 + 1000) * 14) << "strips along the border";
    EXPECT_FALSE(tick.contains(QPoint(1800, 1100))) << "the inside is left alone";
}

TEST_F(OverlaySceneTest, AWindowOnAnotherScreenIsNotPinnedToThisOne) {
    // This overlay covers the right monitor; the pointer and the window are on the left one.
    m_model->screenFrame = QRectF(3840, 0, 3840, 2160);
    m_model->onCmdScroll = [](const QRectF&) {};
    m_pointer = QPointF(1800, 1000);
    m_model->movedIntoWindow();
    ASSERT_NE(m_model->hoveredWindow(), nullptr) << "the window under the pointer elsewhere";
    const OverlayScene scene = OverlayScene::build(*m_model, OverlayFonts::shared());
    EXPECT_FALSE(scene.figure) << "no border or label at this screen's edge";
    EXPECT_FALSE(scene.scrollButton);
    EXPECT_FALSE(scene.dimmed);
}

// The pointer-position label is drawn before the loupe and the hint: it must lie clear of
// both, at the middle of the screen and pressed into each edge and corner.
TEST_F(OverlaySceneTest, ThePointerLabelIsClearOfTheLoupeAndTheHintAtEveryEdge) {
    const double r = 3839, b = 2159;
    for (const QPointF p : {QPointF(1900, 1000), QPointF(0, 0), QPointF(1900, 0), QPointF(r, 0), QPointF(r, 1000), QPointF(r, b),
                            QPointF(1900, b), QPointF(0, b), QPointF(0, 1000), QPointF(r - 30, b - 30)}) {
        const OverlayScene scene = moveTo(p);
        ASSERT_TRUE(scene.coordinates && scene.loupe && scene.hint);
        const QRectF label = scene.coordinates->rect;
        EXPECT_FALSE(label.intersects(scene.loupe->adjusted(-3, -3, 3, 3))) << p.x() << "," << p.y();
        EXPECT_FALSE(label.intersects(scene.hint->rect)) << p.x() << "," << p.y();
        EXPECT_TRUE(QRectF(0, 0, 3840, 2160).contains(label)) << p.x() << "," << p.y();
    }
}

// Where two pictures differ, for the failure message.
QString difference(const QImage& a, const QImage& b) {
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                where |= QRect(x, y, 1, 1);
    return QStringLiteral("%1,%2 %3x%4").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height());
}

TEST_F(OverlaySceneTest, PaintingOnlyWhatChangedGivesTheSamePictureAsPaintingAll) {
    QImage frozen(3840, 2160, QImage::Format_RGB32);
    frozen.fill(Qt::white);
    QPainter(&frozen).fillRect(QRect(1000, 500, 1600, 1000), QColor(40, 120, 200));
    const auto paintAll = [&](const OverlayScene& scene) {
        QImage full(3840, 2160, QImage::Format_RGB32);
        QPainter p(&full);
        scene.paint(p, frozen, 1.0, QRegion(QRect(0, 0, 3840, 2160)), OverlayFonts::shared());
        return full;
    };
    OverlayScene before = moveTo({200, 200});
    QImage shown = paintAll(before);
    EXPECT_EQ(qGray(shown.pixel(3000, 1800)), 127) << "dimmed white";

    const std::vector<std::function<OverlayScene()>> steps{
        [&] { return moveTo({2000, 300}); },
        [&] { return moveTo({1800, 1000}); }, // onto the window: its content area lights up
        [&] { return moveTo({1810, 1013}); },
        [&] {
            m_model->tickMarching();
            return OverlayScene::build(*m_model, OverlayFonts::shared());
        },
        [&] { return moveTo({3830, 2150}); }, // the corner: loupe and labels flip
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const OverlayScene after = steps[i]();
        {
            QPainter p(&shown);
            after.paint(p, frozen, 1.0, OverlayScene::changedArea(before, after), OverlayFonts::shared());
        }
        const QImage full = paintAll(after);
        EXPECT_TRUE(shown == full) << "step " << i << ": pixels differ within " << difference(shown, full).toStdString();
        before = after;
    }
}

TEST_F(OverlaySceneTest, TheCrosshairAndMaskAreEvenAlongTheirLengthAtAFractionalRatio) {
    // The crosshair's vertical strip and the mask are filled in pieces; where two meet, no row
    // may be blended twice or left out. At 1.3 device pixels per logical pixel the pieces
    // cannot all meet on whole logical pixels.
    constexpr double kRatio = 1.3;
    QImage frozen(QSize(3840, 2160) * kRatio, QImage::Format_RGB32);
    frozen.fill(Qt::white);
    const OverlayScene scene = moveTo({200, 200});
    ASSERT_TRUE(scene.crosshair);
    QImage shown(frozen.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(kRatio);
    {
        QPainter p(&shown);
        scene.paint(p, frozen, kRatio, QRegion(QRect(190, 0, 20, 2160)), OverlayFonts::shared());
    }
    // The device column that the strip covers in part: a row blended twice shows most there.
    const int x = int(200 * kRatio) + 1;
    const QRgb line = shown.pixel(x, int(300 * kRatio)), mask = shown.pixel(x - 4, int(300 * kRatio));
    EXPECT_NE(line, mask) << "the strip is drawn";
    for (int y = int(260 * kRatio); y < int(2100 * kRatio); ++y) {
        ASSERT_EQ(shown.pixel(x, y), line) << "device row " << y;
        ASSERT_EQ(shown.pixel(x - 4, y), mask) << "device row " << y;
    }
}

} // namespace
} // namespace vesk
