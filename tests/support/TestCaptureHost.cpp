/*
 * Plays the main window during a capture: beginCapture hides the real widget and notes its frame,
 * and endCapture brings it back in front, behind or not at all. The requests handled here are
 * logged to `calls`, so a test can check their order as well as the final state. Showing a result
 * also ends a running capture, which logs a second line.
 */
#include "support/TestCaptureHost.h"

namespace vesk::test {
namespace {

QString restoreName(CaptureCancellationWindowRestore restore) {
    switch (restore) {
    case CaptureCancellationWindowRestore::none:
        return QStringLiteral("none");
    case CaptureCancellationWindowRestore::background:
        return QStringLiteral("background");
    case CaptureCancellationWindowRestore::foreground:
        return QStringLiteral("foreground");
    }
    return {};
}

} // namespace

TestCaptureHost::TestCaptureHost() {
    setWindowTitle(QStringLiteral("Vesk test main window"));
    resize(480, 320);
}

void TestCaptureHost::beginCapture(bool fromAppWindow) {
    calls << QStringLiteral("beginCapture(%1)").arg(fromAppWindow ? QStringLiteral("true") : QStringLiteral("false"));
    m_restore = CaptureCancellationWindowRestore::none;
    // With the window already hidden, m_restore stays none and no new frame is taken, so the frame
    // saved by a running capture survives.
    if (!isVisible())
        return;
    // Taken before hide(), since endCapture gives this frame back to the window.
    m_frame = geometry();
    captureInProgress = true;
    m_restore = fromAppWindow ? CaptureCancellationWindowRestore::foreground : CaptureCancellationWindowRestore::background;
    hide();
}

void TestCaptureHost::endCapture(CaptureCancellationWindowRestore restore) {
    calls << QStringLiteral("endCapture(%1)").arg(restoreName(restore));
    // Without a running capture the call is logged and nothing more, so a second endCapture cannot
    // move or raise the window.
    if (!captureInProgress)
        return;
    captureInProgress = false;
    m_restore = CaptureCancellationWindowRestore::none;
    switch (restore) {
    case CaptureCancellationWindowRestore::none:
        return;
    case CaptureCancellationWindowRestore::background:
        setGeometry(m_frame);
        show();
        lower();
        return;
    case CaptureCancellationWindowRestore::foreground:
        setGeometry(m_frame);
        bringToFront();
        return;
    }
}

void TestCaptureHost::bringToFront() {
    show();
    raise();
    activateWindow();
}

void TestCaptureHost::showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId) {
    calls << QStringLiteral("showCapturedEntry");
    shown = result;
    shownFile = filePath;
    currentEntryId = entryId;
    // endCapture also restores the saved frame, while bringToFront alone leaves the geometry as it
    // is. The log then reads showCapturedEntry, endCapture(foreground).
    if (captureInProgress)
        endCapture(CaptureCancellationWindowRestore::foreground);
    else
        bringToFront();
}

void TestCaptureHost::setCurrentEntryId(const QString& entryId) {
    calls << QStringLiteral("setCurrentEntryId");
    currentEntryId = entryId;
}

void TestCaptureHost::showUnsavedCapture(const CaptureResult& result, const QString& reason) {
    calls << QStringLiteral("showUnsavedCapture");
    shown = result;
    unsavedReason = reason;
    if (captureInProgress)
        endCapture(CaptureCancellationWindowRestore::foreground);
    else
        bringToFront();
}

} // namespace vesk::test
