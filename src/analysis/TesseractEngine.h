#pragma once

#include "foundation/Error.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace vesk {

// One line as the engine found it: its text and its box in pixels of the image it was
// given (origin top left).
struct TesseractLine {
    QString text;
    QRect box;
};

// One recognised character (a Tesseract symbol) of a line: where it lies in the line's
// text, in UTF-16 code units, and its box in pixels of the image.
struct TesseractSymbol {
    int offset = 0;
    int length = 0;
    QRect box;
    // The word the symbol belongs to, and whether the symbol begins or ends it. The line
    // recogniser places symbols only roughly (a few pixels either way) while word boxes
    // come from the page layout and hold the ink exactly, so a range that begins or ends
    // with a word takes that word's edge.
    QRect wordBox;
    bool beginsWord = false;
    bool endsWord = false;
};

// A line with what the detectors need beyond its text: the engine's confidence in it
// (0 to 100) and the box of every symbol, so that any range of the text has a box.
struct TesseractDetailedLine {
    QString text;
    QRect box;
    // The height of the line's text from the top of its tallest letters to the bottom of
    // its descenders, as the font has them, in pixels: a line of letters without
    // descenders has a lower box, but text of the same size.
    double textHeight = 0;
    float confidence = 0;
    std::vector<TesseractSymbol> symbols;
};

// What an engine is started with. Engines of equal settings are interchangeable.
struct TesseractSettings {
    QString dataPath;  // the folder of the .traineddata files
    QString languages; // "eng" or "eng+deu+…"
    int dpi = 96;      // the screen's dots per inch times its scale

    bool operator==(const TesseractSettings&) const = default;
};

// Owns one Tesseract instance, started once and used for many images. An instance is not
// thread-safe: one thread uses it at a time (separate instances are independent).
// Recognition uses the LSTM line recogniser (Tesseract's most accurate mode), automatic
// page segmentation and the language's dictionaries (its language correction).
class TesseractEngine {
public:
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    // Loads the models; fails when one of them is missing or unreadable.
    static Result<std::unique_ptr<TesseractEngine>> start(const TesseractSettings& settings);

    const TesseractSettings& settings() const { return m_settings; }

    // The lines of an 8-bit gray image, in the engine's order; empty lines are left out, and
    // a line whose words stand far apart comes as one line a fragment. `dpi` is the image's
    // resolution (the engine's, times any scaling of the image).
    Result<std::vector<TesseractLine>> recognize(const QImage& gray, int dpi);
    // The same lines, each with its confidence and its symbols. Symbols whose text cannot
    // be found in the line's text (the engine joins some) are left out.
    Result<std::vector<TesseractDetailedLine>> recognizeDetailed(const QImage& gray, int dpi);

    // The folder Tesseract reads its models from: $TESSDATA_PREFIX when set, else the
    // folder Debian's tesseract-ocr-* packages install into.
    static QString dataPath();
    // "eng" plus the installed models of the first three interface languages that have
    // one, as Tesseract's language string ("eng+deu"). Tesseract has no automatic language
    // detection; the user's languages are the nearest sound stand-in.
    static QString languagesFor(const QStringList& uiLanguages, const QString& dataPath);
    // Tesseract's model name of an interface language ("de-DE" gives "deu"); empty when
    // none is known.
    static QString modelNameOf(const QString& uiLanguage);

private:
    TesseractEngine(TesseractSettings settings, std::unique_ptr<tesseract::TessBaseAPI> api);

    TesseractSettings m_settings;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace vesk
