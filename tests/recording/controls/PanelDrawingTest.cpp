// The panel's drawn parts, rendered into images: the orbs and the start button in their
// states, the level bars, and the parts that follow the light or dark palette.
#include "recording/controls/OrbButtons.h"
#include "recording/controls/OrbDrawing.h"
#include "recording/controls/PanelParts.h"

#include "ui/FusionAppearance.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

// The bounding box of the glyph: pixels that are nearly white in every channel.
QRectF whiteBox(const QImage& image) {
    // The box starts inverted, left and top at the image size and right and bottom at -1. With no
    // matching pixel it keeps a negative width and height, so isEmpty() is true and the glyph
    // test's ASSERT_FALSE catches a missing glyph.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 240 && c.red() > 238 && c.green() > 238 && c.blue() > 238) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    // The far edges are exclusive: a single pixel at x = 10 gives left 10 and right 11, so width 1
    // and centre 10.5. All values are in image pixels, so a caller divides by its ratio to get
    // logical units.
    return QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

TEST(OrbDrawingTest, StatesDrawAsThePanelPromises) {
    const QSize size(48, 48);
    const qreal dpr = 2;
    struct Case {
        const char* what;
        OrbLook look;
    };
    for (const Case& c : {Case{"start", OrbLook::startButton()}, Case{"pause", OrbLook::orb(OrbStyle::pauseOrange)},
                          Case{"stop", OrbLook::orb(OrbStyle::stopRed)}}) {
        SCOPED_TRACE(c.what);
        const QImage enabled = renderOrb(c.look, {true, false, false}, size, dpr);
        const QImage disabled = renderOrb(c.look, {false, false, false}, size, dpr);
        // Disabled: every pixel at 0.4 of its alpha, the shadow below the orb included.
        int shadowPixels = 0;
        // orbRect works in logical units while the loops walk image pixels, hence y / dpr below:
        // at ratio 2, row 90 lies at 45.0.
        const QRectF orb = orbRect(c.look, false, QSizeF(size));
        for (int y = 0; y < enabled.height(); ++y)
            for (int x = 0; x < enabled.width(); ++x) {
                // At 0.4 an opaque 255 becomes 102. The tolerance of 1.5 leaves room for rounding
                // to whole alpha steps.
                const int a = qAlpha(enabled.pixel(x, y));
                EXPECT_NEAR(qAlpha(disabled.pixel(x, y)), a * 0.4, 1.5) << x << "," << y;
                if (a > 0 && y / dpr > orb.bottom())
                    ++shadowPixels;
            }
        EXPECT_GT(shadowPixels, 0) << "the shadow falls below the orb";
        // Hover lightens an enabled button only.
        EXPECT_EQ(renderOrb(c.look, {false, true, false}, size, dpr), disabled);
        // Both comparisons take the whole image, so a change in one pixel counts. The disabled
        // case needs exact equality: a hover flag must have no effect at all there.
        EXPECT_NE(renderOrb(c.look, {true, true, false}, size, dpr), enabled);
        // Pressed, the orb sinks.
        EXPECT_GT(orbRect(c.look, true, QSizeF(size)).center().y(), orb.center().y());
    }
}

TEST(OrbDrawingTest, TheResumeGlyphSitsRightOfThePauseGlyph) {
    const qreal dpr = 4;
    const QRectF pause = whiteBox(renderOrb(OrbLook::orb(OrbStyle::pauseOrange), {}, QSize(48, 48), dpr));
    const QRectF resume = whiteBox(renderOrb(OrbLook::orb(OrbStyle::resumeGreen), {}, QSize(48, 48), dpr));
    ASSERT_FALSE(pause.isEmpty());
    ASSERT_FALSE(resume.isEmpty());
    // At ratio 4 the expected shift of 1.5 is 6 image pixels, give or take 1.2. The vertical check
    // below is not divided, so its 1.0 is one image pixel, a quarter of a logical one.
    EXPECT_NEAR((resume.center().x() - pause.center().x()) / dpr, 1.5, 0.3);
    EXPECT_NEAR(resume.center().y(), pause.center().y(), 1.0);
}

TEST(OrbDrawingTest, ATooSmallButtonDrawsNothingAndStillTakesClicks) {
    // Start: 14 − 2 × 3 = 8, not above its minimum of 8; orb: 10 − 2 × 2 = 6, not above 6.
    for (const auto& [look, side] : {std::pair(OrbLook::startButton(), 14), std::pair(OrbLook::orb(OrbStyle::stopRed), 10)}) {
        // Both sides sit exactly on the limit, so a comparison that let the minimum itself through
        // would draw something and fail here.
        const QImage image = renderOrb(look, {}, QSize(side, side), 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
    }
    // At 12 the start button's orb would be 12 − 2 × 3 = 6, under its minimum of 8, so this button
    // is one that draws nothing.
    StartRecordButton button;
    button.resize(12, 12);
    int clicked = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicked; });
    const QPointF at(6, 6);
    // The events go straight to the widget, which is never shown. Press must come before release,
    // since a button emits clicked only when a press inside it is released; the release names no
    // held buttons because the left one has just gone up.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, {}, {});
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicked, 1);
}

// The yellow bars' drawn heights in the wave view, one per bar, edge pixels counted by
// their coverage.
std::vector<double> drawnBarHeights(RecordingAudioWaveView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the transparent fill stays under the
    // view's own painting and the alpha read below comes from that painting only.
    view.render(&image, {}, {}, QWidget::DrawChildren);
    std::vector<double> heights;
    for (const QRectF& bar : RecordingAudioWaveView::barRects(view.samples(), QSizeF(view.size()))) {
        const int x = int(bar.center().x());
        // Only the column through the bar's centre is summed. A pixel at alpha 0.925 adds 1, one
        // at the bare background's 0.25 adds 0 and one at 0.5875 adds 0.5; the clamp keeps pixels
        // fainter than the background from subtracting height.
        double n = 0;
        for (int y = 0; y < image.height(); ++y)
            // Over the view's background at 0.25, a bar's pixel is at 0.9 + 0.1 × 0.25.
            n += std::max(0.0, (qAlpha(image.pixel(x, y)) / 255.0 - 0.25) / (0.925 - 0.25));
        heights.push_back(n);
    }
    return heights;
}

TEST(WaveViewTest, SilenceKeepsVisibleBarsAndFullLevelFillsTheHeight) {
    RecordingAudioWaveView view;
    view.resize(120, 24); // usable height 20
    for (float level : {0.0f, std::numeric_limits<float>::quiet_NaN(), -2.0f})
        for (int i = 0; i < RecordingAudioWaveView::kSamples; ++i)
            view.pushLevel(level);
    for (double s : view.samples())
        EXPECT_DOUBLE_EQ(s, 0.04);
    // A sample of 0.04 over the usable 20 would be only 0.8 of a pixel. The expected 3 is
    // therefore a minimum height, which keeps silent bars visible.
    for (double h : drawnBarHeights(view))
        EXPECT_NEAR(h, 3, 0.2);
    // A full round of kSamples pushes replaces the silent samples, so the check below expects the
    // full height from every bar.
    for (int i = 0; i < RecordingAudioWaveView::kSamples; ++i)
        view.pushLevel(1.0f);
    for (double h : drawnBarHeights(view))
        EXPECT_NEAR(h, 20, 0.2);
}

TEST(PanelAppearanceTest, SeparatorAndWaveViewFollowASwitchToDark) {
    QWidget host;
    host.resize(140, 40);
    auto* separator = new RecordingPanelSeparatorView(&host);
    separator->setGeometry(0, 0, 140, 1);
    auto* wave = new RecordingAudioWaveView(&host);
    wave->setGeometry(0, 10, 120, 24);
    // Renders the whole host, so a translucent child is blended with the window colour as on
    // screen. The point is in the child's coordinates, and the palette is read at each call, so
    // the same lambda serves before and after the switch.
    const auto luminanceOf = [&](QWidget& w, QPoint at) {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(host.palette().color(QPalette::Window));
        host.render(&image);
        return qGray(image.pixel(w.mapTo(&host, at)));
    };
    host.setPalette(FusionAppearance::lightPalette());
    const int lightWindow = qGray(FusionAppearance::lightPalette().color(QPalette::Window).rgb());
    // The separator is compared with the window colour rather than a fixed value: darker than the
    // window in the light palette, lighter than it in the dark one.
    EXPECT_LT(luminanceOf(*separator, {70, 0}), lightWindow);
    const int lightWave = luminanceOf(*wave, {5, 3});

    host.setPalette(FusionAppearance::darkPalette());
    const int darkWindow = qGray(FusionAppearance::darkPalette().color(QPalette::Window).rgb());
    EXPECT_GT(luminanceOf(*separator, {70, 0}), darkWindow);
    EXPECT_LT(luminanceOf(*wave, {5, 3}), lightWave);
}

} // namespace
