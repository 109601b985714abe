// The frame stream of a run on Xvfb, against ScrollPageApp in another process: frames come
// only when the page repainted, the stop is one-way, stills outlive it, and one of our
// windows over the area sends the run to per-frame stills.

#include "capture/ScreenCaptureSvc.h"
#include "capture/scroll/ScrollRegionFrameStream.h"

#include "LogLines.h"
#include "ScreenGrab.h"
#include "ScrollPage.h"
#include "ScrollPageProcess.h"
#include "WaitUntil.h"
#include "XTestInput.h"
#include "XcbTestClient.h"

#include "capture/scroll/stitch/StitchedImage.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::ScrollPage;

namespace {

const QRect kPageWindow(120, 90, 640, 480);

int countStreamLines(const QString& text) {
    int n = 0;
    for (const QString& line : test::loggedLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

TEST(ScrollStreamX11Test, DeliversChangedFramesAndStopsOnce) {
    const ScrollPage page(ScrollPage::Kind::text, kPageWindow.width());
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("text"), kPageWindow);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    test::ScreenGrab grab;
    const QImage top = page.renderViewport(0, kPageWindow.height());
    ASSERT_TRUE(test::waitUntil([&] { return grab.grabLogical(kPageWindow).convertToFormat(QImage::Format_RGB32) == top; }));

    const auto stream = ScrollRegionFrameStream::start(0, kPageWindow, {});
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->area(), kPageWindow); // Xvfb runs at one device pixel per logical pixel
    ASSERT_TRUE(test::waitUntil([&] { return stream->latestFrame().has_value(); }));
    EXPECT_EQ(stream->latestFrame()->sequence, 1);
    EXPECT_EQ(stream->latestFrame()->image, top);
    EXPECT_FALSE(stream->latestFrameIfNewer(1));

    // Idle: no repaint, no frame, also with the pointer over the area (Xvfb draws it in
    // software, which damages the screen around every grab).
    test::XTestInput input;
    input.moveTo(QRectF(kPageWindow).center());
    EXPECT_FALSE(test::waitUntil([&] { return stream->latestFrame()->sequence > 1; }, 500ms));

    input.scroll(-2);
    const std::optional<int> offset = [&]() -> std::optional<int> {
        for (int i = 0; i < 2; ++i)
            if (!app.awaitLine(QStringLiteral("wheel")))
                return std::nullopt;
        return app.offset();
    }();
    ASSERT_TRUE(offset && *offset > 0);
    const QImage scrolled = page.renderViewport(*offset, kPageWindow.height());
    ASSERT_TRUE(test::waitUntil([&] {
        const auto frame = stream->latestFrameIfNewer(1);
        return frame && frame->image == scrolled;
    }));

    AppLogger::shared().setRecentLogs({});
    stream->stop().waitForFinished();
    const auto second = stream->stop();
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(countStreamLines(QStringLiteral("SCStream")), 0);

    auto still = stream->snapshot();
    ASSERT_TRUE(test::waitUntil([&] { return still.isFinished(); }));
    ASSERT_TRUE(still.result());
    EXPECT_EQ(*still.result(), scrolled);
}

TEST(ScrollStreamX11Test, NoStreamWhenTheAreaIsEmptyOrOursIsOverIt) {
    const struct {
        QRectF rect;
    } empty[] = {{QRectF(100, 100, 0, 200)}, {QRectF(-5000, -5000, 300, 300)}};
    for (const auto& c : empty)
        EXPECT_FALSE(ScrollRegionFrameStream::start(0, c.rect, {}));

    QWidget ours;
    ours.setGeometry(kPageWindow.x() + 100, kPageWindow.y() + 100, 200, 120);
    ours.show();
    ASSERT_TRUE(test::waitUntil([&] { return ours.isVisible() && ScreenCaptureSvc::ownWindowNumbers().size() > 0; }));
    EXPECT_FALSE(ScrollRegionFrameStream::start(0, kPageWindow, ScreenCaptureSvc::ownWindowNumbers()));
    // Elsewhere it is no obstacle.
    EXPECT_TRUE(ScrollRegionFrameStream::start(0, QRectF(kPageWindow.x() + 400, kPageWindow.y() + 300, 100, 100),
                                               ScreenCaptureSvc::ownWindowNumbers()));
}

namespace {

// Pixels whose fourth byte is not 0xff, read from the image's bytes as they are.
int pixelsNotOpaque(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(row[x]) != 0xff;
    }
    return n;
}

} // namespace

// In the server's framebuffer a pixel's fourth byte is what the window left there: 0 under a
// plain depth-24 window (the X image's padding), the alpha a depth-32 window drew (GTK's
// windows). The screen shows neither, and neither may the frames of a scroll capture, which
// go into the stitched image byte for byte.
TEST(ScrollStreamX11Test, FramesOfWindowsThatLeaveTheFourthByteAreOpaque) {
    test::XcbTestClient client;
    const QRect area(200, 150, 320, 240);
    test::ScreenGrab grab;
    for (const bool depth32 : {false, true}) {
        test::XcbTestClient::Options options;
        options.depth32 = depth32;
        const xcb_window_t window = client.show(area, qRgb(200, 120, 40), QStringLiteral("alpha probe"), options);
        ASSERT_TRUE(test::waitUntil([&] {
            const QImage shown = grab.grabLogical(area);
            return !shown.isNull() && shown.pixel(area.width() / 2, area.height() / 2) == qRgb(200, 120, 40);
        })) << depth32;
        const auto stream = ScrollRegionFrameStream::start(0, area, {});
        ASSERT_TRUE(stream);
        ASSERT_TRUE(test::waitUntil([&] { return stream->latestFrame().has_value(); }));
        const QImage frame = stream->latestFrame()->image;
        EXPECT_EQ(pixelsNotOpaque(frame), 0) << "depth 32: " << depth32;
        EXPECT_EQ(pixelsNotOpaque(StitchedImage(frame).toImage()), 0) << "depth 32: " << depth32;
        auto still = stream->snapshot();
        ASSERT_TRUE(test::waitUntil([&] { return still.isFinished(); }));
        ASSERT_TRUE(still.result());
        EXPECT_EQ(pixelsNotOpaque(*still.result()), 0) << "depth 32: " << depth32;
        stream->stop().waitForFinished();
        client.unmap(window);
        ASSERT_TRUE(client.waitGone(window));
    }
}
