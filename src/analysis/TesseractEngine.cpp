/*
 * Wraps Tesseract for text recognition of gray images. Settings come first: dataPath() picks the
 * model directory and languagesFor() the model list, which start() loads before it hands out an
 * engine or an error. Both recognition methods then drive the one API object the engine owns:
 * image, resolution, recognition, a walk over the result iterator, Clear(). recognize() gives text
 * fragments with boxes, recognizeDetailed() whole lines with the place of their symbols. As they
 * share that state, two calls on one engine must not overlap.
 */
#include "analysis/TesseractEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

namespace vesk {
namespace {

constexpr const char* kEngineErrors = "vesk.ocr";
constexpr int kStartFailed = 1;
constexpr int kRecognizeFailed = 2;
// Counted on top of English, so a start loads four models at most.
constexpr int kMaxExtraLanguages = 3;
// Words of a line farther apart than this many line heights are fragments of their own
// (the cells of a table row, a line of each of two columns), as the platform's recogniser
// reports them; a space, even in justified text, is far narrower.
constexpr double kFragmentGap = 1.5;
// Where Debian's tesseract-ocr-<lang> packages put the models of Tesseract 5.
constexpr const char* kDebianDataPath = "/usr/share/tesseract-ocr/5/tessdata";

// GetUTF8Text() hands over an array made with new[], so it has to be released with delete[], not
// plain delete or free().
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

} // namespace

TesseractEngine::TesseractEngine(TesseractSettings settings, std::unique_ptr<tesseract::TessBaseAPI> api)
    : m_settings(std::move(settings)), m_api(std::move(api)) {}

TesseractEngine::~TesseractEngine() {
    if (m_api)
        m_api->End();
}

// An unset variable and an empty one are treated alike: both lead to Debian's directory.
QString TesseractEngine::dataPath() {
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QString::fromLatin1(kDebianDataPath) : QString::fromLocal8Bit(prefix);
}

// Empty when QLocale can't make out a language (it falls back to the C locale); languagesFor()
// skips such entries.
QString TesseractEngine::modelNameOf(const QString& uiLanguage) {
    const QLocale locale(uiLanguage);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    // These languages need more than their ISO code: the script or territory chooses between two
    // models, or two languages share one. Bokmål and Nynorsk would otherwise give "nob" and "nno"
    // instead of "nor".
    switch (locale.language()) {
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript ||
                       locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
                   ? QStringLiteral("chi_tra")
                   : QStringLiteral("chi_sim");
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk: return QStringLiteral("nor");
    case QLocale::Serbian:
        return locale.script() == QLocale::LatinScript ? QStringLiteral("srp_latn") : QStringLiteral("srp");
    default: break;
    }
    // Tesseract names its models by the terminological ISO 639-2 codes ("deu", "fra").
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
}

// English stands first, then the interface languages in the user's order. With German and French
// models installed, {"de-DE", "en-US", "fr"} gives "eng+deu+fra": "en-US" maps to "eng", which is
// already in the list.
QString TesseractEngine::languagesFor(const QStringList& uiLanguages, const QString& dataPath) {
    QStringList models{QStringLiteral("eng")};
    const QDir dir(dataPath);
    for (const QString& language : uiLanguages) {
        if (models.size() > kMaxExtraLanguages)
            break;
        const QString model = modelNameOf(language);
        if (model.isEmpty() || models.contains(model))
            continue;
        // A language without an installed model is passed over and uses up none of the places.
        if (QFileInfo(dir.filePath(model + QStringLiteral(".traineddata"))).isFile())
            models << model;
    }
    return models.join(QLatin1Char('+'));
}

Result<std::unique_ptr<TesseractEngine>> TesseractEngine::start(const TesseractSettings& settings) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Named variables keep the bytes alive while Init() reads the pointers.
    const QByteArray path = QFile::encodeName(settings.dataPath);
    const QByteArray languages = settings.languages.toLatin1();
    // Tesseract reports a missing or damaged model by this result, never by aborting.
    if (api->Init(path.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        api->End();
        return fail(Error(kEngineErrors, kStartFailed,
                          QStringLiteral("The text recognition models \"%1\" could not be loaded from %2")
                              .arg(settings.languages, settings.dataPath)));
    }
    // Automatic page segmentation, without orientation detection; it stays set for later images,
    // since Clear() drops results and not settings.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return std::unique_ptr<TesseractEngine>(new TesseractEngine(settings, std::move(api)));
}

// Takes one byte per pixel. The row stride is passed separately because QImage pads rows to four
// bytes: 101 pixels take 104. The resolution has to follow SetImage(), which starts a new image.
// An image without text is a success with an empty list.
Result<std::vector<TesseractLine>> TesseractEngine::recognize(const QImage& gray, int dpi) {
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    m_api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    m_api->SetSourceResolution(dpi);
    if (m_api->Recognize(nullptr) != 0) {
        m_api->Clear();
        return fail(Error(kEngineErrors, kRecognizeFailed, QStringLiteral("Text recognition of the image failed")));
    }
    std::vector<TesseractLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
        bool more = true;
        while (more) {
            int left = 0, top = 0, right = 0, bottom = 0;
            const bool boxed = it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            const int height = bottom - top;
            // The words of the line, cut into fragments where they stand far apart.
            TesseractLine fragment;
            // Stores the fragment if it has text and resets it for the next words; runs at each
            // wide gap and once at the line's end.
            auto finish = [&] {
                if (!fragment.text.isEmpty())
                    lines.push_back(std::move(fragment));
                fragment = {};
            };
            while (true) {
                std::unique_ptr<char[], TextDeleter> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
                int wl = 0, wt = 0, wr = 0, wb = 0;
                const QString word = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
                if (boxed && !word.isEmpty() && it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb)) {
                    // Tesseract's right and bottom edges are exclusive, QRect's corner is
                    // inclusive, hence the -1: 10 to 50 becomes pixels 10 to 49.
                    const QRect box(QPoint(wl, wt), QPoint(wr - 1, wb - 1));
                    // The blank pixels between two words, against a limit from the whole line's
                    // height. At height 20 the limit is 30: after a fragment ending at pixel 99, a
                    // word at 130 (gap 30) still joins, one at 131 starts a new fragment.
                    if (!fragment.text.isEmpty() && box.left() - fragment.box.right() - 1 > kFragmentGap * height)
                        finish();
                    if (fragment.text.isEmpty()) {
                        fragment.text = word;
                        // Top and bottom come from the line, not the word, so fragments of one
                        // line share the same vertical range.
                        fragment.box = QRect(QPoint(box.left(), top), QPoint(box.right(), bottom - 1));
                    } else {
                        fragment.text += QLatin1Char(' ') + word;
                        fragment.box.setRight(std::max(fragment.box.right(), box.right()));
                    }
                }
                // The end of the line is tested before stepping: Next() would run on into the
                // following line, and the step by line below would then skip it.
                if (it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) || !it->Next(tesseract::RIL_WORD))
                    break;
            }
            finish();
            more = it->Next(tesseract::RIL_TEXTLINE);
        }
    }
    // Frees the image and results but keeps the models loaded; the iterator reads from those
    // results, so everything is copied out before.
    m_api->Clear();
    return lines;
}

// Same preconditions and failure as recognize(), but a line stays whole however wide its gaps.
Result<std::vector<TesseractDetailedLine>> TesseractEngine::recognizeDetailed(const QImage& gray, int dpi) {
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    m_api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    m_api->SetSourceResolution(dpi);
    if (m_api->Recognize(nullptr) != 0) {
        m_api->Clear();
        return fail(Error(kEngineErrors, kRecognizeFailed, QStringLiteral("Text recognition of the image failed")));
    }
    std::vector<TesseractDetailedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
        bool more = true;
        while (more) {
            TesseractDetailedLine line;
            std::unique_ptr<char[], TextDeleter> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (utf8)
                line.text = QString::fromUtf8(utf8.get());
            // Tesseract ends a line's text with line breaks; cutting them from the end leaves
            // symbol offsets unchanged.
            while (line.text.endsWith(QLatin1Char('\n')))
                line.text.chop(1);
            int left = 0, top = 0, right = 0, bottom = 0;
            const bool boxed = it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            line.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
            float rowHeight = 0, descenders = 0, ascenders = 0;
            it->RowAttributes(&rowHeight, &descenders, &ascenders);
            // The row height can't make the text lower than its box: the larger value wins.
            line.textHeight = std::max(double(rowHeight), double(line.box.height()));
            // The symbols of the line, found in its text from left to right: the line's
            // text is its words' symbols with spaces between them.
            int cursor = 0;
            while (true) {
                std::unique_ptr<char[], TextDeleter> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
                int sl = 0, st = 0, sr = 0, sb = 0;
                int wl = 0, wt = 0, wr = 0, wb = 0;
                if (symbol && it->BoundingBox(tesseract::RIL_SYMBOL, &sl, &st, &sr, &sb) &&
                    it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb)) {
                    const QString text = QString::fromUtf8(symbol.get());
                    // Searching from the cursor keeps repeated letters apart: in "noon" the second
                    // "o" is found at 2, not again at 1. A symbol that isn't found is left out and
                    // the cursor stays, so later ones can still match. Offsets count UTF-16 units.
                    const int at = text.isEmpty() ? -1 : int(line.text.indexOf(text, cursor));
                    if (at >= 0) {
                        const QRect word(QPoint(wl, wt), QPoint(wr - 1, wb - 1));
                        // Symbols take their word's height: the line recogniser's own is rough.
                        const QRect box(QPoint(sl, word.top()), QPoint(sr - 1, word.bottom()));
                        line.symbols.push_back({at, int(text.size()), box, word,
                                                it->IsAtBeginningOf(tesseract::RIL_WORD),
                                                it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL)});
                        cursor = at + int(text.size());
                    }
                }
                if (it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL))
                    break;
                if (!it->Next(tesseract::RIL_SYMBOL))
                    break;
            }
            // Without text or a box the line is dropped; one whose symbols could not be placed is
            // kept.
            if (!line.text.isEmpty() && boxed)
                lines.push_back(std::move(line));
            more = it->Next(tesseract::RIL_TEXTLINE);
        }
    }
    m_api->Clear();
    return lines;
}

} // namespace vesk
