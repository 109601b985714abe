/*
 * Pins the code and the text of each recording error listed here, in English and under a
 * translation with gaps. The first test walks a table of errors made by the RecordingError
 * functions. The second installs PartialTranslator for the whole application, builds errors while
 * it is active and takes it out again, so the text depends on the translator installed when the
 * error is made.
 */
#include "recording/values/RecordingError.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A translation that knows some of the texts and lacks the others.
class PartialTranslator : public QTranslator {
public:
    // A null string means that this translator does not know the text; Qt then falls back to the
    // source text.
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        if (qstrcmp(sourceText, "The recording writer rejected the %@ input.") == 0)
            return QStringLiteral("Der Aufnahme-Writer hat die Eingabe %@ abgelehnt.");
        if (qstrcmp(sourceText, "System Audio") == 0)
            return QStringLiteral("Systemton");
        return {};
    }
    // QTranslator counts as empty until a file is loaded. This one answers from code, so it has to
    // say that it holds something.
    bool isEmpty() const override { return false; }
};

TEST(RecordingErrorTest, DescriptionsNameTheirCase) {
    struct Case {
        Error error;
        int code;
        QString description;
    };
    // The code alone does not identify an error: the four rejected inputs share code 0 and differ
    // only in the text. An empty window title gives the sentence without brackets, while a title
    // with spaces around it keeps them.
    const Case cases[] = {
        {RecordingError::writerInputRejected(RecordingWriterInputKind::systemAudio), 0,
         QStringLiteral("The recording writer rejected the System Audio input.")},
        {RecordingError::writerInputRejected(RecordingWriterInputKind::video), 0,
         QStringLiteral("The recording writer rejected the Video input.")},
        {RecordingError::writerInputRejected(RecordingWriterInputKind::microphone), 0,
         QStringLiteral("The recording writer rejected the Microphone input.")},
        {RecordingError::writerInputRejected(RecordingWriterInputKind::audio), 0,
         QStringLiteral("The recording writer rejected the Audio input.")},
        {RecordingError::targetWindowNotVisible(QString()), 1,
         QStringLiteral("Please switch to the Space containing the selected window and try again.")},
        // The title is put in as it is, even when it looks like a placeholder.
        {RecordingError::targetWindowNotVisible(QStringLiteral(" Notes %@ ")), 1,
         QStringLiteral("Please switch to the Space containing \u300C Notes %@ \u300D and try again.")},
        {RecordingError::alreadyRecording(), 2, QStringLiteral("A recording is already in progress.")},
        {RecordingError::displayNotFound(), 3, QStringLiteral("The selected display could not be found.")},
        {RecordingError::windowNotFound(), 4, QStringLiteral("The selected window could not be found.")},
        {RecordingError::invalidConfig(), 5, QStringLiteral("The recording configuration is invalid.")},
        {RecordingError::writerStartFailed(), 6, QStringLiteral("The recording writer failed to start.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description, c.description);
        EXPECT_EQ(c.error.code, c.code) << qPrintable(c.description);
        EXPECT_TRUE(RecordingError::isRecordingError(c.error));
        // None of these errors wraps another one.
        EXPECT_FALSE(c.error.underlying);
    }
}

TEST(RecordingErrorTest, TranslationsFillInAndMissingOnesFallBackToEnglish) {
    PartialTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Two lookups are joined here: the sentence with its placeholder, and the name of the input
    // put into it.
    EXPECT_EQ(RecordingError::writerInputRejected(RecordingWriterInputKind::systemAudio).description,
              QStringLiteral("Der Aufnahme-Writer hat die Eingabe Systemton abgelehnt."));
    // The translator lacks "Video", so the English word stands inside the German sentence: a gap
    // in one part does not undo the other.
    EXPECT_EQ(RecordingError::writerInputRejected(RecordingWriterInputKind::video).description,
              QStringLiteral("Der Aufnahme-Writer hat die Eingabe Video abgelehnt."));
    EXPECT_EQ(RecordingError::alreadyRecording().description, QStringLiteral("A recording is already in progress."));
    // The checks above do not end the test when they fail, so this line is still reached and later
    // tests get the English texts back.
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
