/*
 * Relays a recorder's signals and present values through the RecordingFeed interface, so that
 * receivers need not know the recorder. Signals are chained one to one, while the getters ask the
 * recorder at each call and keep no copy, so the recorder must outlive the feed.
 */
#include "recording/controls/RecordingFeed.h"

#include "recording/ScreenRecordingSvc.h"

namespace vesk {

RecordingFeed& RecordingFeed::shared() {
    // Built on the first call and shared from then on.
    static ScreenRecordingFeed feed(ScreenRecordingSvc::shared());
    return feed;
}

ScreenRecordingFeed::ScreenRecordingFeed(ScreenRecordingSvc& recorder, QObject* parent)
    : RecordingFeed(parent), m_recorder(recorder) {
    // Direct: the levels and the preview are announced on the recorder's stage threads,
    // and each receiver chooses how it takes them over.
    connect(&recorder, &ScreenRecordingSvc::stateChanged, this, &RecordingFeed::stateChanged, Qt::DirectConnection);
    connect(&recorder, &ScreenRecordingSvc::elapsedSecondsChanged, this, &RecordingFeed::elapsedSecondsChanged,
            Qt::DirectConnection);
    // A direct link runs the receivers' direct slots on the emitting thread too: the panel's level
    // relays are pushed there, while its state and elapsed time slots are queued.
    connect(&recorder, &ScreenRecordingSvc::micLevelChanged, this, &RecordingFeed::micLevelChanged, Qt::DirectConnection);
    connect(&recorder, &ScreenRecordingSvc::recordingAudioLevelChanged, this, &RecordingFeed::recordingAudioLevelChanged,
            Qt::DirectConnection);
    connect(&recorder, &ScreenRecordingSvc::webcamPreviewChanged, this, &RecordingFeed::webcamPreviewChanged,
            Qt::DirectConnection);
}

RecordingState ScreenRecordingFeed::state() const { return m_recorder.state(); }
int ScreenRecordingFeed::elapsedSeconds() const { return m_recorder.elapsedSeconds(); }
float ScreenRecordingFeed::micLevel() const { return m_recorder.micLevel(); }
float ScreenRecordingFeed::recordingAudioLevel() const { return m_recorder.recordingAudioLevel(); }
QImage ScreenRecordingFeed::webcamPreview() const { return m_recorder.webcamPreview(); }

} // namespace vesk

