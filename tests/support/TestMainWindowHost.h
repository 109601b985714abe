#pragma once

#include "app/model/MainWindowHost.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace vesk::test {

// The main window as the model sees it, for tests: a plain top-level QWidget, made on
// the first show as the real window is, moved out of the way and brought back with the
// calls the real window uses (on Xvfb a real window of the window manager).
class TestMainWindowHost final : public MainWindowHost {
public:
    TestMainWindowHost() = default;
    ~TestMainWindowHost() override;

    bool exists() const override { return m_window != nullptr; }
    bool isVisible() const override;
    QRect frame() const override;
    void hide() override;
    void showBehind(const std::optional<QRect>& frame) override;
    void show(const std::optional<QRect>& frame = std::nullopt) override;
    void showAndFocusCanvas() override;
    void showRecordingNotice(const QString& message) override { recordingNotices << message; }

    // The window, null until the first show.
    QWidget* window() const { return m_window.get(); }
    int showCount = 0;
    int showBehindCount = 0;
    int focusCanvasCount = 0;
    QStringList recordingNotices;

private:
    void make();
    void setShowWithoutActivating(bool without);

    std::unique_ptr<QWidget> m_window;
};

} // namespace vesk::test
