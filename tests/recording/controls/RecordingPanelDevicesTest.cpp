// The device popups over real lists: the sources of the PulseAudio daemon that
// scripts/test runs (vesk_mic, vesk_silent_mic) and an empty video device tree.
#include "platform/v4l2/V4l2Devices.h"
#include "platform/pulse/PulseSources.h"
#include "recording/controls/RecordingPanelView.h"

#include "support/WaitUntil.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct DevicePopupFixture : testing::Test {
    QTemporaryDir noCameras;
    std::unique_ptr<RecordingPanelView> view;

    void make(std::optional<QString> mic, std::optional<QString> camera) {
        QDir(noCameras.path()).mkpath(QStringLiteral("sys/class/video4linux"));
        QDir(noCameras.path()).mkpath(QStringLiteral("dev"));
        const v4l2::DeviceRoots roots{noCameras.filePath(QStringLiteral("sys")), noCameras.filePath(QStringLiteral("dev"))};
        RecordingPanelConfiguration c;
        c.selectedMicDeviceId = std::move(mic);
        c.selectedCameraDeviceId = std::move(camera);
        view = std::make_unique<RecordingPanelView>(
            c, RecordingPanelView::OutputSizeProvider{}, [](const RecordingPanelAction&) {},
            RecordingPanelView::DeviceListers{[] { return pulse::listMicrophones(); },
                                              [roots] { return v4l2::listCameras(roots); }});
        // The lists are asked for once the panel has painted.
        view->show();
    }
    QComboBox* popup(const char* name) const { return view->findChild<QComboBox*>(QLatin1String(name)); }
    // The popup once the list has filled it: more than "Default" and the saved choice.
    bool filled(const char* name, int atLeast) const { return popup(name)->count() >= atLeast; }
};

TEST_F(DevicePopupFixture, SourcesAppearWithTheirDescriptionsAndASavedOneIsSelected) {
    make(QStringLiteral("vesk_mic"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return filled("micDevicePopup", 3); }));
    QComboBox* mic = popup("micDevicePopup");
    EXPECT_EQ(mic->itemText(0), QStringLiteral("Default"));
    EXPECT_FALSE(mic->itemData(0).isValid());
    const int vesk = mic->findData(QStringLiteral("vesk_mic"));
    const int silent = mic->findData(QStringLiteral("vesk_silent_mic"));
    ASSERT_GT(vesk, 0);
    ASSERT_GT(silent, 0);
    // Shown by the server's description, not by the source name.
    EXPECT_NE(mic->itemText(vesk), QStringLiteral("vesk_mic"));
    EXPECT_EQ(mic->currentIndex(), vesk);
    EXPECT_EQ(view->currentConfiguration().selectedMicDeviceId, QStringLiteral("vesk_mic"));
    // Monitors of outputs are no microphones.
    for (int i = 1; i < mic->count(); ++i)
        EXPECT_FALSE(mic->itemData(i).toString().endsWith(QLatin1String(".monitor")));
}

TEST_F(DevicePopupFixture, ASavedDeviceThatIsNotConnectedStaysTheChoice) {
    make(QStringLiteral("usb-headset-unplugged"), QStringLiteral("usb-Cam_1234-video-index0"));
    ASSERT_TRUE(test::waitUntil([&] {
        return popup("micDevicePopup")->findData(QStringLiteral("vesk_mic")) > 0 &&
               popup("cameraDevicePopup")->currentText().contains(QLatin1String("(not connected)"));
    }));
    QComboBox* mic = popup("micDevicePopup");
    EXPECT_EQ(mic->currentText(), QStringLiteral("usb-headset-unplugged (not connected)"));
    const RecordingPanelConfiguration back = view->currentConfiguration();
    EXPECT_EQ(back.selectedMicDeviceId, QStringLiteral("usb-headset-unplugged"));
    EXPECT_EQ(back.selectedCameraDeviceId, QStringLiteral("usb-Cam_1234-video-index0"));
}

TEST_F(DevicePopupFixture, NoCamerasLeaveDefaultAloneReadingAsTheDefaultDevice) {
    make(std::nullopt, std::nullopt);
    // The microphone list arrives as well; by then the empty camera list has too.
    ASSERT_TRUE(test::waitUntil([&] { return filled("micDevicePopup", 3); }));
    QComboBox* camera = popup("cameraDevicePopup");
    ASSERT_TRUE(test::waitUntil([&] { return camera->count() == 1; }));
    EXPECT_EQ(camera->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(view->currentConfiguration().selectedCameraDeviceId, std::nullopt);
    EXPECT_EQ(view->currentConfiguration().selectedMicDeviceId, std::nullopt);
}

} // namespace
