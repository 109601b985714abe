#pragma once

#include "recording/values/RecordingState.h"
#include "recording/values/WebcamPosition.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace vesk {

class RecordingFeed;

namespace detail {

// The indicator's window: a frame of bands around the recorded area while recording, or
// only the webcam preview in set-up mode. Click-through, never focused, unmanaged (so on
// every desktop), and shaped to what it draws: without a compositor a transparent window
// would hide what lies beneath it.
class RegionIndicatorWindow final : public QWidget {
    Q_OBJECT
public:
    RegionIndicatorWindow(const QRect& area, bool setupMode);

    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    void setPreview(bool enabled, WebcamPosition position, double scale);
    void setPreviewImage(const QImage& image);
    bool previewShown() const;
    QRect previewFrame() const { return m_previewFrame; }
    // The recorded area in global logical coordinates.
    QRect area() const { return m_area; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void relayout();
    void updateShape();
    QRectF bandLineInWindow() const;

    QRect m_area;
    bool m_setupMode = false;
    bool m_paused = false;
    bool m_previewEnabled = false;
    WebcamPosition m_previewPosition = WebcamPosition::bottomRight;
    double m_previewScale = 0.2;
    double m_previewAspect = 16.0 / 9.0;
    QImage m_previewSource; // the latest picture as it came
    QImage m_previewImage;  // that picture scaled for the frame, once per picture or layout
    QRect m_previewFrame; // window coordinates; empty when hidden
};

} // namespace detail

// The frame around the area being recorded (red, orange while paused), and during the
// set-up the live webcam preview where the webcam will sit in the movie. It follows the
// recorder's state and closes itself when a recording it saw run returns to idle.
// On X11 nothing of it lies inside the recorded area while recording, so the movie never
// shows it. Wayland has no click-through window at a global position for us: there it
// shows nothing. GUI thread.
class RecordingRegionIndicator final : public QObject {
    Q_OBJECT
public:
    static RecordingRegionIndicator& shared();
    explicit RecordingRegionIndicator(RecordingFeed& feed, QObject* parent = nullptr);
    ~RecordingRegionIndicator() override;

    // Replaces any indicator with one around `rect` (global logical). An area that is not
    // finite, or narrower or lower than 8, shows nothing.
    void show(bool setupMode, const QRectF& rect);
    // The webcam preview's switch, corner and size; follows the recorder's preview
    // pictures while on. Kept for the next show when nothing is shown.
    void updateWebcamPreview(bool enabled, WebcamPosition position, double scale);
    void hide();

    bool isShown() const { return !m_window.isNull(); }
    bool isSetupMode() const { return m_setupMode; }
    detail::RegionIndicatorWindow* window() const { return m_window; }
    // The window's X id while it is on X11; 0 otherwise.
    std::uint32_t windowId() const;
    // Connections to the recorder (for tests).
    int subscriptionCount() const { return int(bool(m_stateConnection)) + int(bool(m_previewConnection)); }

private:
    void handleState(RecordingState state);
    void handlePreview(const QImage& image);

    RecordingFeed& m_feed;
    QPointer<detail::RegionIndicatorWindow> m_window;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_previewConnection;
    bool m_sawActiveState = false;
    bool m_setupMode = false;
    bool m_previewEnabled = false;
    WebcamPosition m_previewPosition = WebcamPosition::bottomRight;
    double m_previewScale = 0.2;
    // A present value queued before a hide or a new show must not reach the next window.
    int m_generation = 0;
};

} // namespace vesk
