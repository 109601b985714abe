#pragma once

#include "recording/values/RecordingState.h"

#include <QObject>

namespace vesk::shell_model {

// What the shell reads of the recording engine and asks of it: the recording URL commands
// pause, resume and stop a recording, and the tray icon follows its state. The
// application implements it over the recording engine and the capture coordinator. GUI
// thread.
class RecordingCommandPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual RecordingState state() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the running or paused recording the way the capture coordinator does: it
    // closes the controls and enters the movie into the library.
    virtual void stop() = 0;

signals:
    void stateChanged(vesk::RecordingState state);
};

} // namespace vesk::shell_model
