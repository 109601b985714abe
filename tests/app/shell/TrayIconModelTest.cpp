#include "app/shell/TrayIconModel.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using Icon = vesk::shell_model::TrayIconModel::Icon;
using vesk::RecordingState;

TEST(TrayIcon, FollowsCaptureActivityAndTheRecordingState) {
    vesk::test::ManualClock clock;
    vesk::shell_model::TrayIconModel model(clock);
    std::vector<Icon> shown;
    QObject::connect(&model, &vesk::shell_model::TrayIconModel::iconChanged, [&](Icon icon) { shown.push_back(icon); });
    model.setVisible(true);
    EXPECT_EQ(model.icon(), Icon::normal);

    model.setCapturing(true);
    EXPECT_EQ(model.icon(), Icon::capturing);
    model.setRecordingState(RecordingState::preparing);
    EXPECT_EQ(model.icon(), Icon::capturing);

    // Recording: the recording mark first, then alternating every 0.6 s.
    model.setRecordingState(RecordingState::recording);
    shown.clear();
    clock.advance(600ms * 4);
    EXPECT_TRUE(model.isBlinking());
    EXPECT_EQ(shown, (std::vector<Icon>{Icon::normal, Icon::recording, Icon::normal, Icon::recording}));

    // Paused: steady, no ticks.
    model.setRecordingState(RecordingState::paused);
    EXPECT_FALSE(model.isBlinking());
    EXPECT_EQ(model.icon(), Icon::recording);
    shown.clear();
    clock.advance(3s);
    EXPECT_TRUE(shown.empty());

    // Resumed: blinks again, starting with the recording mark.
    model.setRecordingState(RecordingState::recording);
    EXPECT_EQ(model.icon(), Icon::recording);
    EXPECT_TRUE(model.isBlinking());

    // Hidden: the blinking stops at once and the picture stays; shown again, it restarts.
    clock.advance(600ms);
    model.setVisible(false);
    EXPECT_FALSE(model.isBlinking());
    shown.clear();
    clock.advance(3s);
    EXPECT_TRUE(shown.empty());
    model.setVisible(true);
    EXPECT_EQ(model.icon(), Icon::recording);
    EXPECT_TRUE(model.isBlinking());

    // Stopped: back to the capturing mark while the capture still runs, else normal.
    model.setRecordingState(RecordingState::stopping);
    EXPECT_EQ(model.icon(), Icon::capturing);
    model.setCapturing(false);
    model.setRecordingState(RecordingState::idle);
    EXPECT_EQ(model.icon(), Icon::normal);
    EXPECT_EQ(clock.activeTimers(), 0u);
}
