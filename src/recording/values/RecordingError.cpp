/*
 * Turns each reason a recording could not start into an Error with the recording domain, a fixed
 * code and a localised text. The seven error functions look up their text, two of them insert a
 * value through filledIn, and all end in make, so the domain is set in one place. No state is
 * kept.
 */
#include "recording/values/RecordingError.h"

#include "foundation/Localization.h"

namespace vesk {
namespace {

Error make(int code, QString description) {
    return Error(QString::fromLatin1(RecordingError::kDomain), code, std::move(description));
}

// The looked-up text with its one "%@" replaced by `value`.
QString filledIn(const char* text, const QString& value) {
    QString description = localized(text);
    // The placeholder is searched for in the translated text, since a translation may move it. A
    // text without one is returned unchanged, and the inserted value is not searched again.
    const qsizetype at = description.indexOf(QLatin1StringView("%@"));
    if (at >= 0)
        description.replace(at, 2, value);
    return description;
}

} // namespace

QString displayName(RecordingWriterInputKind kind) {
    switch (kind) {
    case RecordingWriterInputKind::video: return localized("Video");
    case RecordingWriterInputKind::systemAudio: return localized("System Audio");
    case RecordingWriterInputKind::microphone: return localized("Microphone");
    case RecordingWriterInputKind::audio: return localized("Audio");
    }
    // Reached only by a value outside the four cases.
    return {};
}

namespace RecordingError {

Error writerInputRejected(RecordingWriterInputKind kind) {
    return make(kWriterInputRejected, filledIn("The recording writer rejected the %@ input.", displayName(kind)));
}

Error targetWindowNotVisible(const QString& windowTitle) {
    const QString name = windowTitle.isEmpty() ? localized("the selected window")
                                               : QChar(0x300C) + windowTitle + QChar(0x300D);
    return make(kTargetWindowNotVisible, filledIn("Please switch to the Space containing %@ and try again.", name));
}

Error alreadyRecording() { return make(kAlreadyRecording, localized("A recording is already in progress.")); }
Error displayNotFound() { return make(kDisplayNotFound, localized("The selected display could not be found.")); }
Error windowNotFound() { return make(kWindowNotFound, localized("The selected window could not be found.")); }
Error invalidConfig() { return make(kInvalidConfig, localized("The recording configuration is invalid.")); }
Error writerStartFailed() { return make(kWriterStartFailed, localized("The recording writer failed to start.")); }

// Compares the domain alone, so the code does not matter.
bool isRecordingError(const Error& error) { return error.domain == QLatin1StringView(kDomain); }

} // namespace RecordingError
} // namespace vesk
