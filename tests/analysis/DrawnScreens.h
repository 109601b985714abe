#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace vesk::test {

// One labelled span of a corpus line: its kind, its place in the line's text (UTF-16) and,
// once drawn, the ink box of its text in the screenshot.
struct LabelledSpan {
    DetectedPII::Kind kind;
    int offset = 0;
    int length = 0;
    QRect inkBox;
};

struct CorpusLine {
    QString source; // invoice, form, chat, mail
    QString text;   // without the labels
    std::vector<LabelledSpan> spans;
};

// The lines of the labelled corpus (tests/fixtures/analysis/pii-corpus.tsv): spans written
// [[kind|text]] inside the line.
std::vector<CorpusLine> loadPiiCorpus(const QString& path);

// The corpus drawn as `count` screenshots of `size`, two columns of lines in DejaVu Sans,
// each span's ink box filled in.
struct CorpusScreen {
    QImage image;
    std::vector<CorpusLine> lines;
};
std::vector<CorpusScreen> drawCorpusScreens(const std::vector<CorpusLine>& corpus, QSize size = {1920, 1080},
                                            int count = 3);

// A window drawn with known interface objects: buttons with labels, text fields with
// placeholder text, 40 px icons, a picture and free lines of text.
struct DrawnObject {
    DetectedSimplifyObject::Kind kind;
    QRect rect; // the drawn outline (for text, the ink box)
    QColor fill;
};
struct DrawnWindow {
    QImage image;
    std::vector<DrawnObject> objects;
};
DrawnWindow drawInterfaceWindow(QSize size = {1920, 1080});

} // namespace vesk::test
