#pragma once

#include "recording/values/RecordingState.h"

#include <QImage>
#include <QObject>

namespace vesk {

class ScreenRecordingSvc;

// The recorder's live values as the panel and the region indicator follow them: the
// state, the elapsed seconds, the two levels and the webcam preview, each with the
// present value and a signal for the next. The signals may come from any thread (the
// levels and the preview come from the recorder's stages): receivers connect queued,
// and read the present value once after connecting.
class RecordingFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The application's recorder.
    static RecordingFeed& shared();

    virtual RecordingState state() const = 0;
    virtual int elapsedSeconds() const = 0;
    virtual float micLevel() const = 0;
    virtual float recordingAudioLevel() const = 0;
    virtual QImage webcamPreview() const = 0;

signals:
    void stateChanged(vesk::RecordingState state);
    void elapsedSecondsChanged(int seconds);
    void micLevelChanged(float level);
    void recordingAudioLevelChanged(float level);
    void webcamPreviewChanged(const QImage& image);
};

// The feed of a ScreenRecordingSvc, passing its signals on in the thread they come from.
class ScreenRecordingFeed final : public RecordingFeed {
    Q_OBJECT
public:
    explicit ScreenRecordingFeed(ScreenRecordingSvc& recorder, QObject* parent = nullptr);

    RecordingState state() const override;
    int elapsedSeconds() const override;
    float micLevel() const override;
    float recordingAudioLevel() const override;
    QImage webcamPreview() const override;

private:
    ScreenRecordingSvc& m_recorder;
};

} // namespace vesk
