#pragma once

#include "analysis/OcrResult.h"
#include "layers/DrawingLayer.h"
#include "layers/TextLayer.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

namespace vesk {

class EditorVM;
class MainWindowVM;

// The OCR control of the main toolbar: recognises the whole image being edited, a region
// dragged on its canvas, or the video frame under the playhead, shows the text in the
// result window, and turns the recognised lines into text layers over the image. Every
// handler it gives away (to the result window, to the editor's region pick) holds it
// through a QPointer and does nothing once it is gone. GUI thread only.
class ToolbarTextRecognition final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinRegionSide = 10;
    static constexpr int kMinLayerSide = 4;
    static constexpr double kFontScale = 0.78;
    static constexpr double kMinFontSize = 8;
    static constexpr double kMaxFontSize = 48;
    // How far a text layer's box reaches past the recognised line on every side.
    static constexpr double kCoverMargin = 2;

    ToolbarTextRecognition(MainWindowVM* mainVM, QObject* parent);

    // The control's action: the video frame in video mode, else the image.
    void _ocrClicked();

    void recognizeImage();
    void recognizeVideoFrame();
    // The result window's "Select Region...": the next drag on the canvas picks a region.
    void armOcrRegionPick();
    // A dragged rectangle in canvas coordinates.
    void recognizeRegion(const QRectF& canvasRect);
    // The result window's "Overlay": one text layer per block, its text the line of
    // `text` at the block's position (the user may have edited it) or else its own, placed
    // over the block's box in an image of `pixelSize` moved by `offset` (canvas units).
    void addOcrTextLayers(const std::vector<OcrTextBlock>& blocks, const QString& text, QPointF offset, QSize pixelSize);
    // The layer of the block at `index`, null when its text is blank or its box smaller
    // than kMinLayerSide.
    static LayerPtr makeOcrTextLayer(const OcrTextBlock& block, qsizetype index, const QStringList& lines,
                                     QPointF offset, QSize pixelSize);

    // Sets the letter spacing, background padding and position of `fields` so that the
    // layer's box covers `target` (canvas units) at the font size it has.
    static void fitOver(TextLayer::Fields& fields, const QRectF& target);

private:
    std::shared_ptr<EditorVM> imageEditor() const;
    // Shows a recognised text with the rerun handler and an overlay handler over `blocks`,
    // whose offset `offsetOf` gives when the overlay is asked for.
    void showImageResult(const OcrResult& result, QSize pixelSize, std::function<QPointF()> offsetOf);
    static void beep();

    QPointer<MainWindowVM> m_mainVM;
};

} // namespace vesk
