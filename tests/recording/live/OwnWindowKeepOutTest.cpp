/*
 * Exercises the keep-out that covers the application's own windows in a recorded picture, without
 * a real desktop or real time. The fixture hands it callbacks that read the test's members at call
 * time, so a test changes the desktop by editing those members and then asks for an update.
 * Results are read back from the shared mask, the log, the update counter and the number of grabs.
 * An update is debounced through the manual clock when scheduled, or runs at once when called
 * directly.
 */
#include "recording/live/OwnWindowKeepOut.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

// The keep-out over a desktop the test describes: window rectangles, a display that may
// go away, and grabs that count themselves.
class OwnWindowKeepOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        mask->setRecordedArea(QRect(0, 0, 400, 300));
        OwnWindowKeepOut::Environment env;
        env.mask = mask;
        env.timers = &clock;
        env.ownWindowNumbers = [this] { return own; };
        env.displayExists = [this](std::uint32_t) { return displayConnected; };
        // A window without an entry gives nullopt, which is how a test describes a closed window.
        env.windowRect = [this](std::uint32_t id) -> std::optional<QRect> {
            auto it = rects.find(id);
            return it == rects.end() ? std::nullopt : std::optional<QRect>(it->second);
        };
        // Returns one grey picture per wanted rectangle, in the same order and size, so grey in a
        // painted frame can only have come from a grab. The counter goes up once per call, not per
        // rectangle.
        env.grab = [this](const std::vector<QRect>& wanted, const std::set<std::uint32_t>&) {
            std::vector<QImage> out;
            for (const QRect& r : wanted) {
                QImage image(r.size(), QImage::Format_RGB32);
                image.fill(Qt::gray);
                out.push_back(image);
            }
            ++grabs;
            return out;
        };
        keepOut = std::make_unique<OwnWindowKeepOut>(env);
    }

    int updateLines(qsizetype from) {
        return int(test::loggedLines().mid(from).filter(QStringLiteral("[Recording] Updated recording window exclusions: ")).size());
    }

    test::ManualClock clock;
    std::shared_ptr<KeepOutMask> mask = std::make_shared<KeepOutMask>();
    std::set<std::uint32_t> own;
    std::map<std::uint32_t, QRect> rects;
    bool displayConnected = true;
    int grabs = 0;
    // Declared last so that it is destroyed first, while the clock and the members its callbacks
    // read still exist.
    std::unique_ptr<OwnWindowKeepOut> keepOut;
};

TEST_F(OwnWindowKeepOutTest, ABurstOfEventsGivesOneUpdateAfterTheLast) {
    keepOut->install(7, {});
    const int afterInstall = keepOut->updatesRun();
    for (int i = 0; i < 10; ++i) { // ten events within 100 ms
        if (i > 0)
            clock.advance(milliseconds(10));
        keepOut->scheduleUpdate();
    }
    // The last event came at 90 ms, so this stops at 289 ms, one short of the 200 ms delay.
    clock.advance(milliseconds(199));
    EXPECT_EQ(keepOut->updatesRun(), afterInstall); // 199 ms after the last
    clock.advance(milliseconds(1));
    EXPECT_EQ(keepOut->updatesRun(), afterInstall + 1);
    clock.advance(seconds(1));
    EXPECT_EQ(keepOut->updatesRun(), afterInstall + 1);

    keepOut->remove();
    keepOut->scheduleUpdate();
    clock.advance(seconds(1));
    EXPECT_EQ(keepOut->updatesRun(), afterInstall + 1);
}

// Windows 1 (inside), 2 (outside the area) and 3 (closed, still in the start's set):
// one is masked, three are counted.
TEST_F(OwnWindowKeepOutTest, MasksOnlyWindowsInsideAndCountsTheWholeSet) {
    rects[1] = QRect(50, 50, 100, 80);
    rects[2] = QRect(600, 50, 100, 80);
    own = {1, 2};
    const qsizetype logged = test::loggedLines().size();
    keepOut->install(7, {3});
    // Window 2 starts at x = 600, beyond the 400-wide area, and window 3 has no rectangle, which
    // leaves 1 of 3.
    EXPECT_TRUE(test::loggedLines().mid(logged).contains(QStringLiteral("[Recording] Updated recording window exclusions: 1/3")));
    ASSERT_EQ(mask->patches().size(), 1u);
    EXPECT_EQ(mask->patches()[0].rootRect, QRect(50, 50, 100, 80));

    QImage frame(400, 300, QImage::Format_RGB32);
    frame.fill(Qt::red);
    mask->paint(frame);
    EXPECT_EQ(frame.pixel(60, 60), QColor(Qt::gray).rgb());
    EXPECT_EQ(frame.pixel(10, 10), QColor(Qt::red).rgb());

    // An unchanged window is not grabbed again; a moved one is.
    const int grabsBefore = grabs;
    keepOut->updateExclusions();
    EXPECT_EQ(grabs, grabsBefore);
    rects[1] = QRect(60, 50, 100, 80);
    keepOut->updateExclusions();
    EXPECT_EQ(grabs, grabsBefore + 1);
    EXPECT_EQ(mask->patches()[0].rootRect, QRect(60, 50, 100, 80));
}

TEST_F(OwnWindowKeepOutTest, ADisplayThatLeftKeepsTheMaskAsItWas) {
    rects[1] = QRect(50, 50, 100, 80);
    own = {1};
    keepOut->install(7, {});
    displayConnected = false;
    // With the rectangle gone too, an update that carried on would find nothing to mask, so the
    // surviving patch shows it stopped early.
    rects.erase(1);
    const qsizetype logged = test::loggedLines().size();
    keepOut->updateExclusions();
    EXPECT_TRUE(test::loggedLines().mid(logged).contains(
        QStringLiteral("[Recording] Could not update excluded windows: recording display 7 no longer exists")));
    EXPECT_EQ(updateLines(logged), 0);
    EXPECT_EQ(mask->patches().size(), 1u);
}

} // namespace
