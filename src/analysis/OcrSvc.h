#pragma once

#include "analysis/OcrResult.h"
#include "analysis/TesseractEngine.h"

#include <QFuture>
#include <QImage>

namespace vesk {

class OcrEnginePool;

// Recognises the text of an image: its lines in reading order with their boxes, and the
// lines joined into one text. Holds no state of its own; the engines it uses stay warm in
// an OcrEnginePool.
class OcrSvc {
public:
    // How an image is recognised; the defaults are what the application uses, the other
    // settings exist for comparing (the benchmark).
    struct Options {
        // The image cut into kBands bands, recognised side by side by the pool's engines;
        // false: one engine, whole image.
        bool parallelBands = true;
        // Bands whose lines are lower than kUpscaleBelow rows are recognised at twice
        // the size: Tesseract's line models are trained on text about 30 px high.
        bool upscaleSmallText = true;
    };
    static constexpr int kUpscaleBelow = 20;
    // How many bands an image is cut into, whatever the number of engines: where the cuts
    // fall changes what the recogniser reads at a band's edge, so a text must be read the
    // same on a machine of two cores as on one of sixteen. A smaller pool takes the
    // bands in turn.
    static constexpr int kBands = 4;
    // Bands are also cut at gaps to keep each under about this many rows, so that a very
    // tall image (a long scroll capture) is never held by one engine as a whole.
    static constexpr int kTallBandRows = 2048;

    static OcrSvc& shared();
    explicit OcrSvc(OcrEnginePool& pool);

    // Starts recognising `image` on a worker and never fails: when the engine cannot start
    // or recognition fails the result is empty and the error line "[OCR]
    // VNImageRequestHandler failed: …" is logged at level error from the GUI thread. An
    // image beyond the pixel budget is refused before any engine sees it. GUI thread
    // (it reads the screen's resolution); several recognitions may run at once.
    QFuture<OcrResult> _recognize(const QImage& image) const;
    QFuture<OcrResult> _recognize(const QImage& image, Options options) const;

    // The lines of `image` with their confidences and the boxes of their symbols, in
    // pixels of the image (origin top left), in the engines' order: the one recognition
    // that the detectors scan. Unlike _recognize it reports failures (an engine that
    // cannot start, a refused image) instead of an empty result, and logs nothing.
    // Blocks; any thread but the pool's own. `settings` come from currentSettings(),
    // read on the GUI thread.
    Result<std::vector<TesseractDetailedLine>> recognizeDetailed(const QImage& image, const TesseractSettings& settings,
                                                                 Options options) const;

    // Starts loading the engines a recognition will use, on their own threads, and
    // returns at once: called when the user asks for text, so that they load while the
    // image is still being made (the area chosen, the composite drawn, the frame decoded).
    // GUI thread (it reads the screen's resolution).
    void warmUp() const;

    // What an engine is started with now: the models' folder, "eng" plus the user's
    // installed interface languages, and the primary screen's resolution.
    static TesseractSettings currentSettings();

private:
    OcrEnginePool& m_pool;
};

} // namespace vesk
