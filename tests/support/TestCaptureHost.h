#pragma once

#include "capture/CaptureHost.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vesk::test {

// The main window as the capture coordinator meets it, for tests: a real top-level window
// that hides while a capture runs and comes back (in front, behind, or not at all) as the
// main window model does, and that records what the coordinator asked of it.
class TestCaptureHost final : public QWidget, public CaptureHost {
public:
    TestCaptureHost();

    void beginCapture(bool fromAppWindow) override;
    void endCapture(CaptureCancellationWindowRestore restore) override;
    CaptureCancellationWindowRestore captureCancellationWindowRestore() const override { return m_restore; }
    void showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId) override;
    void setCurrentEntryId(const QString& entryId) override;
    void showUnsavedCapture(const CaptureResult& result, const QString& reason) override;
    void clearForRecording() override { calls << QStringLiteral("clearForRecording"); }
    void showMainWindow() override {
        calls << QStringLiteral("showMainWindow");
        bringToFront();
    }
    void openFirstEntry() override { calls << QStringLiteral("openFirstEntry"); }
    void showRecordingNotice(const QString& text) override {
        calls << QStringLiteral("showRecordingNotice");
        recordingNotices << text;
    }

    // Every call in order: "beginCapture(true)", "endCapture(background)", "showCapturedEntry",
    // "setCurrentEntryId", "showUnsavedCapture", "clearForRecording", "showMainWindow",
    // "openFirstEntry", "showRecordingNotice".
    QStringList calls;
    std::optional<CaptureResult> shown;
    QString shownFile;
    QString currentEntryId;
    QString unsavedReason;
    QStringList recordingNotices;
    bool captureInProgress = false;

private:
    void bringToFront();

    CaptureCancellationWindowRestore m_restore = CaptureCancellationWindowRestore::none;
    QRect m_frame;
};

} // namespace vesk::test
