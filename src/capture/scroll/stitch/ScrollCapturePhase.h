#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace vesk {

// What a scroll capture is doing, as the control panel shows it.
struct ScrollCapturePhase {
    enum class Kind {
        capturing,         // a frame of the area is being taken
        scrolling,         // wheel events are being sent
        comparing,         // the new frame is compared with the last one
        stitching,         // the new frame is appended to the stitched image
        completionPending, // scrolling ended; the result is exported when the count runs out
    };

    Kind kind = Kind::capturing;
    // Seconds left of the completion review; meaningful for completionPending only.
    int secondsRemaining = 0;

    static ScrollCapturePhase capturing() { return {Kind::capturing, 0}; }
    static ScrollCapturePhase scrolling() { return {Kind::scrolling, 0}; }
    static ScrollCapturePhase comparing() { return {Kind::comparing, 0}; }
    static ScrollCapturePhase stitching() { return {Kind::stitching, 0}; }
    static ScrollCapturePhase completionPending(int seconds) { return {Kind::completionPending, seconds}; }

    bool operator==(const ScrollCapturePhase& other) const {
        return kind == other.kind && (kind != Kind::completionPending || secondsRemaining == other.secondsRemaining);
    }
};

// The control panel's actions, and the decision of the completion review.
enum class ScrollControlAction { continueScrolling, finish, cancel };

QString toRaw(ScrollCapturePhase::Kind kind);
std::optional<ScrollCapturePhase::Kind> scrollCapturePhaseKindFromRaw(const QString& raw);

} // namespace vesk

Q_DECLARE_METATYPE(vesk::ScrollCapturePhase)
Q_DECLARE_METATYPE(vesk::ScrollControlAction)
