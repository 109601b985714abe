// The region indicator on a real X display, read back in pixels with the application's
// own grabber: nothing of it (or of the panel) inside the recorded area while recording,
// at scale 1 and, as tests_recording_controls_x11_scaled, at 1.5; its colours following
// the recorder's states; clicks passing through it; and the webcam preview of the set-up.
#include "recording/controls/IndicatorGeometry.h"
#include "recording/controls/RecordingControlsAdapter.h"
#include "recording/controls/LinkConsentAlert.h"
#include "recording/controls/RecordingPanel.h"
#include "recording/controls/RecordingPanelWindow.h"
#include "recording/controls/RecordingRegionIndicator.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"
#include "support/recording/ScriptedRecordingFeed.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

// Each test lays a client window of one flat colour under an area of the first screen, shows the
// indicator there and reads pixels back from the display. The scripted feed stands in for the
// recorder: tests set its state or webcam picture and wait until the change can be seen. Two
// checks rest on this: probe points on the left band tell the colour of the frame, and a grab of
// the recorded rectangle must hold the client's colour alone. The area and the band line derived
// from it are shared by the helpers, so they have to change together.
constexpr QRgb kClient = qRgb(32, 96, 160);

bool near(QRgb a, QColor b, int tolerance = 40) {
    const QColor c = QColor::fromRgb(a);
    return std::abs(c.red() - b.red()) <= tolerance && std::abs(c.green() - b.green()) <= tolerance
           && std::abs(c.blue() - b.blue()) <= tolerance;
}
// The green channel separates the two: below 110 is red, above it orange, and 110 itself is
// neither. A band still red therefore can't satisfy a wait for the paused colour.
bool reddish(QRgb p) { return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110; }
bool orangeish(QRgb p) { return qRed(p) > 200 && qGreen(p) > 110 && qGreen(p) < 190 && qBlue(p) < 80; }

// The device pixels the recorder takes for `area` on the screen showing it: every pixel
// the area touches.
QRect recordedPixels(const QRectF& area) {
    const QScreen* s = QGuiApplication::screenAt(area.center().toPoint());
    const double d = s->devicePixelRatio();
    const QPointF o = s->geometry().topLeft();
    // Only the top-left of this one-point rectangle is used: it gives the screen's origin in
    // device pixels, to which the scaled offsets are added.
    const QPointF native = QPointF(XTestInput::toNative(QRectF(o, QSizeF(1, 1))).topLeft());
    // Rounding goes outwards, so a pixel touched in part counts. With the screen at 0,0 and scale
    // 1, x from 301.5 to 801.5 gives 301 and 802, which is 501 pixels; at 1.5, 452.25 to 1202.25
    // gives 452 and 1203, which is 751.
    const int left = int(std::floor((area.left() - o.x()) * d + native.x()));
    const int top = int(std::floor((area.top() - o.y()) * d + native.y()));
    const int right = int(std::ceil((area.right() - o.x()) * d + native.x()));
    const int bottom = int(std::ceil((area.bottom() - o.y()) * d + native.y()));
    // A QRect made from two points includes the second one, while right and bottom are exclusive
    // here.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool allPixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
    // A null image has no rows, so the loops find no difference; without this test a failed grab
    // would pass as a match.
    return !image.isNull();
}

} // namespace

struct IndicatorFixture : testing::Test {
    ScriptedRecordingFeed feed;
    RecordingRegionIndicator indicator{feed};
    XcbTestClient client;
    ScreenGrab grab;
    XTestInput input;
    // An area on the first screen, away from its edges.
    QRectF area;
    // Computed from the area, and to be computed again whenever a test moves it, or the probe
    // points stay on the old band.
    QRectF line;

    void SetUp() override {
        const QRect v = QGuiApplication::primaryScreen()->geometry();
        area = QRectF(v.left() + 301.5, v.top() + 260.25, 500, 300);
        // The client window fills the area and more, in device pixels of the root.
        client.show(XTestInput::toNative(area.adjusted(-80, -80, 80, 80)), kClient, QStringLiteral("beneath"));
        const QRect a = *indicator::indicatorArea(area);
        const QScreen* s = QGuiApplication::primaryScreen();
        line = indicator::bandLine(a, s->devicePixelRatio(), QPointF(s->geometry().topLeft()));
    }
    void TearDown() override {
        // Objects released with deleteLater go only when this event is delivered, so it is sent
        // here to keep them from lasting into the next test.
        indicator.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPointF onBand() const { return QPointF(line.left(), line.center().y()); }
    // Inside the light band, inwards of the coloured one: its light is what a pause dims.
    QPointF onLightBandOnly() const { return QPointF(line.left() + 2.01, line.center().y()); }
    bool recordedAreaIsClean() { return allPixels(grab.grabNative(recordedPixels(area)), kClient); }
};

TEST_F(IndicatorFixture, NothingOfOursInsideTheRecordedArea) {
    indicator.show(false, area);
    ASSERT_TRUE(indicator.isShown());
    // The band must be on screen before the area is checked, since an indicator not yet drawn
    // would leave it untouched anyway.
    ASSERT_TRUE(waitUntil([&] { return reddish(grab.pixelAt(onBand())); }));
    EXPECT_TRUE(recordedAreaIsClean());

    // A panel in the corner that the recording then frames moves out of the frame.
    RecordingPanel panel(feed, RecordingPanelView::DeviceListers{});
    RecordingControlsAdapter controls(panel, indicator, std::make_unique<MessageBoxLinkConsent>());
    controls.show(RecordingPanelConfiguration{}, 0, QRectF(), {}, [](const RecordingPanelAction&) {});
    ASSERT_TRUE(waitUntil([&] { return panel.window()->windowHandle()->isExposed(); }));
    const QRect panelFrame(panel.window()->mapToGlobal(QPoint()), panel.window()->size());
    // Over the panel, within the screen.
    const QRectF framed = QRectF(panelFrame).adjusted(-100, -100, -10, -10);
    client.show(XTestInput::toNative(framed.adjusted(-20, -20, 20, 20)), kClient, QStringLiteral("under the panel"));
    area = framed;
    const QRect a = *indicator::indicatorArea(area);
    line = indicator::bandLine(a, QGuiApplication::primaryScreen()->devicePixelRatio(),
                               QPointF(QGuiApplication::primaryScreen()->geometry().topLeft()));
    controls.showRecordingIndicator(area);
    // The panel has to clear the frame around the area too, hence the 6 points added on each side.
    const QRectF window = QRectF(a).adjusted(-6, -6, 6, 6);
    ASSERT_TRUE(waitUntil([&] {
        return !QRectF(QRect(panel.window()->mapToGlobal(QPoint()), panel.window()->size())).intersects(window);
    }));
    // Polled, because the client may still have to repaint what the panel uncovered.
    EXPECT_TRUE(waitUntil([&] { return recordedAreaIsClean(); }));
    const std::vector<std::uint32_t> ids = controls.windowIds();
    EXPECT_EQ(ids.size(), 2u);
    controls.dismiss();
}

TEST_F(IndicatorFixture, FollowsTheRecordersStates) {
    // Too small: nothing, and nothing left listening.
    indicator.show(false, QRectF(area.topLeft().toPoint(), QSizeF(7, 100)));
    EXPECT_FALSE(indicator.isShown());
    EXPECT_EQ(feed.listeners(), 0);

    indicator.show(false, area);
    ASSERT_TRUE(waitUntil([&] { return reddish(grab.pixelAt(onBand())); }));
    // Read before the pause as the reference: the same point must later be more than 20 grey
    // levels darker.
    const int brightLight = qGray(grab.pixelAt(onLightBandOnly()));
    feed.setState(RecordingState::recording);
    feed.setState(RecordingState::paused);
    ASSERT_TRUE(waitUntil([&] { return orangeish(grab.pixelAt(onBand())); }));
    EXPECT_LT(qGray(grab.pixelAt(onLightBandOnly())), brightLight - 20);
    feed.setState(RecordingState::recording);
    ASSERT_TRUE(waitUntil([&] { return reddish(grab.pixelAt(onBand())); }));
    feed.setState(RecordingState::stopping);
    feed.setState(RecordingState::preparing);
    // Lets anything queued by the two states run, so a late hide would show up in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(indicator.isShown());
    feed.setState(RecordingState::idle);
    ASSERT_TRUE(waitUntil([&] { return !indicator.isShown(); }));
    // An exact match with the client's colour shows that the band has left the display, beyond
    // what isShown reports.
    EXPECT_TRUE(waitUntil([&] { return grab.pixelAt(onBand()) == (kClient | 0xFF000000); }));
    EXPECT_EQ(feed.listeners(), 0);

    // A set-up indicator outlives the idle of the recorder that has not started.
    feed.setWebcamPreview(QImage());
    indicator.show(true, area);
    indicator.updateWebcamPreview(true, WebcamPosition::bottomRight, 0.2);
    ASSERT_TRUE(waitUntil([&] { return indicator.window() && indicator.window()->isVisible(); }));
    feed.setState(RecordingState::idle);
    feed.setState(RecordingState::idle);
    QCoreApplication::processEvents();
    EXPECT_TRUE(indicator.isShown());
    indicator.hide();
    EXPECT_EQ(feed.listeners(), 0);
}

TEST_F(IndicatorFixture, ClicksPassThroughTheFrame) {
    struct Target : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } below;
    below.setGeometry(line.adjusted(-20, -20, 20, 20).toAlignedRect());
    below.show();
    ASSERT_TRUE(waitUntil([&] { return below.windowHandle()->isExposed(); }));
    indicator.show(false, area);
    // The band's colour at the click point shows that the indicator lies above the target, so a
    // counted press must have passed through it.
    ASSERT_TRUE(waitUntil([&] { return reddish(grab.pixelAt(onBand())); }));
    input.click(onBand());
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }));
}

TEST_F(IndicatorFixture, WebcamPreviewShowsInTheAreaOnlyDuringTheSetUp) {
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(qRgb(20, 200, 40));
    feed.setWebcamPreview(picture);
    indicator.show(true, area);
    indicator.updateWebcamPreview(true, WebcamPosition::topLeft, 0.3);
    const auto frame = indicator::webcamPreviewFrame(area.toAlignedRect().size(), WebcamPosition::topLeft, 0.3, 16.0 / 9);
    ASSERT_TRUE(frame);
    // The preview frame is relative to the indicator's area, so it is moved by that area's corner
    // to get a point on the screen.
    const QPointF centre = QRectF(frame->translated(indicator::indicatorArea(area)->topLeft())).center();
    EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(centre), QColor(20, 200, 40)); }));

    // Shown again without hiding first: the same indicator changes from set-up to recording, and
    // the preview offered again must leave no green pixel in the area.
    indicator.show(false, area);
    indicator.updateWebcamPreview(true, WebcamPosition::topLeft, 0.3);
    feed.setWebcamPreview(picture);
    ASSERT_TRUE(waitUntil([&] { return reddish(grab.pixelAt(onBand())); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recordedAreaIsClean());
}
