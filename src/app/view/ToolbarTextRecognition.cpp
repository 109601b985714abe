#include "app/view/ToolbarTextRecognition.h"

#include "analysis/OcrSvc.h"
#include "analysis/view/OcrResultWindowController.h"
#include "app/model/MainWindowVM.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/NotificationHub.h"
#include "layers/TextLayer.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"

#include <QFutureWatcher>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

void postRedraw() { NotificationHub::shared().post(QString::fromLatin1(Notifications::kCanvasNeedsRedraw)); }

// Runs `then` with the future's value on the GUI thread once it is ready, unless
// `context` is gone by then.
template <typename T, typename Then>
void whenReady(QFuture<T> future, QObject* context, Then then) {
    auto* watcher = new QFutureWatcher<T>;
    QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher,
                     [watcher, context = QPointer<QObject>(context), then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         if (context)
                             then(watcher->result());
                     });
    watcher->setFuture(std::move(future));
}

} // namespace

ToolbarTextRecognition::ToolbarTextRecognition(MainWindowVM* mainVM, QObject* parent)
    : QObject(parent), m_mainVM(mainVM) {}

void ToolbarTextRecognition::beep() { appBeeper().beep(); }

std::shared_ptr<EditorVM> ToolbarTextRecognition::imageEditor() const {
    return m_mainVM ? imageEditorOf(m_mainVM->editorMode()) : nullptr;
}

void ToolbarTextRecognition::_ocrClicked() {
    if (m_mainVM && m_mainVM->mode() == MainWindowMode::video)
        recognizeVideoFrame();
    else
        recognizeImage();
}

void ToolbarTextRecognition::showImageResult(const OcrResult& result, QSize pixelSize,
                                             std::function<QPointF()> offsetOf) {
    QPointer<ToolbarTextRecognition> self(this);
    auto rerun = [self] {
        if (self)
            self->armOcrRegionPick();
    };
    auto overlay = [self, blocks = result.blocks, pixelSize, offsetOf = std::move(offsetOf)](const QString& text) {
        if (self)
            self->addOcrTextLayers(blocks, text, offsetOf(), pixelSize);
    };
    OcrResultWindowController::shared().show(result.text, rerun, overlay);
    if (result.text.isEmpty())
        beep();
}

void ToolbarTextRecognition::recognizeImage() {
    const std::shared_ptr<EditorVM> editor = imageEditor();
    if (!editor)
        return;
    // The engines load while the composite is drawn.
    OcrSvc::shared().warmUp();
    const std::optional<QImage> composite = editor->renderComposite();
    if (!composite) {
        editor->reportCompositeRenderFailure(QStringLiteral("ocr"));
        return;
    }
    const QSize pixelSize = composite->size();
    std::weak_ptr<EditorVM> weakEditor = editor;
    QPointer<ToolbarTextRecognition> self(this);
    // The offset is the canvas origin of the recognised editor when the overlay is asked
    // for (the canvas may have grown meanwhile); of the editor on screen once that is gone.
    auto offsetOf = [weakEditor, self]() -> QPointF {
        std::shared_ptr<EditorVM> source = weakEditor.lock();
        if (!source && self)
            source = self->imageEditor();
        return source ? source->canvasRect().topLeft() : QPointF();
    };
    whenReady(OcrSvc::shared()._recognize(*composite), this, [this, pixelSize, offsetOf](const OcrResult& result) {
        showImageResult(result, pixelSize, offsetOf);
    });
}

void ToolbarTextRecognition::armOcrRegionPick() {
    const std::shared_ptr<EditorVM> editor = imageEditor();
    if (!editor)
        return;
    // The engines load while the user drags the area.
    OcrSvc::shared().warmUp();
    QPointer<ToolbarTextRecognition> self(this);
    ToolStyleState& styles = *editor->styles();
    styles.setOcrRegionHandler([self](const QRectF& rect) {
        if (self)
            self->recognizeRegion(rect);
    });
    styles.setOcrRegionCancelHandler([self] {
        if (!self)
            return;
        OcrResultWindowController::shared().updateRerunHandler([self] {
            if (self)
                self->armOcrRegionPick();
        });
    });
    styles.setOcrRegionPickMode(true);
    postRedraw();
}

void ToolbarTextRecognition::recognizeRegion(const QRectF& canvasRect) {
    const std::shared_ptr<EditorVM> editor = imageEditor();
    if (!editor)
        return;
    const std::optional<QImage> composite = editor->renderComposite();
    if (!composite) {
        editor->reportCompositeRenderFailure(QStringLiteral("ocr-region"));
        return;
    }
    const QRectF moved = canvasRect.translated(-editor->canvasRect().topLeft());
    // Integral: the smallest whole-pixel rectangle that holds the dragged one.
    const QRect integral(QPoint(int(std::floor(moved.left())), int(std::floor(moved.top()))),
                         QPoint(int(std::ceil(moved.right())) - 1, int(std::ceil(moved.bottom())) - 1));
    const QRect pixels = integral.intersected(composite->rect());
    QImage crop;
    if (pixels.width() >= kMinRegionSide && pixels.height() >= kMinRegionSide)
        crop = composite->copy(pixels);
    QPointer<ToolbarTextRecognition> self(this);
    if (crop.isNull()) {
        OcrResultWindowController::shared().show(QString(), [self] {
            if (self)
                self->armOcrRegionPick();
        });
        beep();
        return;
    }
    std::weak_ptr<EditorVM> weakEditor = editor;
    whenReady(OcrSvc::shared()._recognize(crop), this, [this, weakEditor, pixels](const OcrResult& result) {
        // The canvas origin as it is now that the result is here.
        std::shared_ptr<EditorVM> source = weakEditor.lock();
        if (!source)
            source = imageEditor();
        const QPointF offset = (source ? source->canvasRect().topLeft() : QPointF()) + QPointF(pixels.topLeft());
        showImageResult(result, pixels.size(), [offset] { return offset; });
    });
}

void ToolbarTextRecognition::recognizeVideoFrame() {
    if (!m_mainVM)
        return;
    const std::shared_ptr<VideoEditorVM> video = videoEditorOf(m_mainVM->editorMode());
    if (!video)
        return;
    // The engines load while the frame is decoded; the grab clamps the time into the movie.
    OcrSvc::shared().warmUp();
    whenReady(video->extractFrameForOCR(video->playheadPosition()), this, [this](const std::optional<QImage>& frame) {
        if (!frame) {
            beep();
            return;
        }
        whenReady(OcrSvc::shared()._recognize(*frame), this, [](const OcrResult& result) {
            OcrResultWindowController::shared().show(result.text);
            if (result.text.isEmpty())
                beep();
        });
    });
}

LayerPtr ToolbarTextRecognition::makeOcrTextLayer(const OcrTextBlock& block, qsizetype index, const QStringList& lines,
                                                  QPointF offset, QSize pixelSize) {
    const QString text = index < lines.size() ? lines[index] : block.text;
    if (text.trimmed().isEmpty())
        return nullptr;
    const QRectF& box = block.normalizedBoundingBox;
    const double w = pixelSize.width();
    const double h = pixelSize.height();
    // From the stored y-up fractions to top-left pixels, then to the whole pixels that
    // hold them. Fractions of whole pixels come back a hair off (0.04 × 500 is 20.000…02);
    // such an edge counts as the whole pixel, not as one more row.
    const QRectF exact = QRectF(box.left() * w, (1.0 - (box.y() + box.height())) * h, box.width() * w, box.height() * h)
                             .normalized();
    auto snap = [](double v) {
        const double whole = std::round(v);
        return std::abs(v - whole) < 1e-6 ? whole : v;
    };
    const int left = int(std::floor(snap(exact.left())));
    const int top = int(std::floor(snap(exact.top())));
    const QRect rect(left, top, int(std::ceil(snap(exact.right()))) - left, int(std::ceil(snap(exact.bottom()))) - top);
    if (rect.width() < kMinLayerSide || rect.height() < kMinLayerSide)
        return nullptr;
    TextLayer::Fields fields;
    fields.text = text;
    fields.color = CodableColor::black();
    fields.fontSize = std::clamp(kFontScale * rect.height(), kMinFontSize, kMaxFontSize);
    fields.outlineColor = CodableColor::clear();
    fields.fontWeight = TextFontWeight::regular;
    fields.backgroundColor = CodableColor{1, 1, 1, 1};
    fields.outlineWidthPercent = 0;
    fields.backgroundPadding = 1;
    fitOver(fields, QRectF(rect).adjusted(-kCoverMargin, -kCoverMargin, kCoverMargin, kCoverMargin).translated(offset));
    return TextLayer::make(std::move(fields), DrawingLayer::Base{ShadowStyle::none, 1.0});
}

void ToolbarTextRecognition::fitOver(TextLayer::Fields& fields, const QRectF& target) {
    // The layer is drawn in another face than the image's text, so at the size that fits the
    // line's height its text comes out wider or narrower than the line: letter spacing makes
    // up the width, and the background's padding reaches the line's top and bottom. The
    // original line then shows nowhere beside or under its replacement.
    const auto measure = [&](double tracking) {
        TextLayer::Fields trial = fields;
        trial.trackingPt = tracking;
        trial.backgroundPadding = 0;
        return TextLayer(std::move(trial)).textSize();
    };
    const QSizeF plain = measure(0);
    // What one point of spacing adds across the text (about one per character).
    const double perPoint = std::max(0.1, measure(1).width() - plain.width());
    const double padding = std::max(1.0, (target.height() - plain.height()) / 2);
    const double wanted = target.width() - 2 * padding;
    // Narrowed at most by a tenth of the size: a line in a narrower face than ours is
    // covered by a little more than its width, not squeezed illegible.
    double tracking = std::max((wanted - plain.width()) / perPoint, -0.1 * fields.fontSize);
    // Spacing is laid out in whole device steps: widen until the text reaches the edge.
    for (int step = 0; step < 8 && measure(tracking).width() < wanted; ++step)
        tracking += 0.25;
    const QSizeF laidOut = measure(tracking);
    fields.trackingPt = std::abs(tracking) < 1e-9 ? std::optional<double>() : std::optional<double>(tracking);
    fields.backgroundPadding = padding;
    const double height = laidOut.height() + 2 * padding;
    fields.position = QPointF(target.left(), target.center().y() - height / 2);
}

void ToolbarTextRecognition::addOcrTextLayers(const std::vector<OcrTextBlock>& blocks, const QString& text,
                                              QPointF offset, QSize pixelSize) {
    const std::shared_ptr<EditorVM> editor = imageEditor();
    if (!editor || blocks.empty())
        return;
    const QStringList lines = text.split(QLatin1Char('\n'));
    LayerList layers;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (LayerPtr layer = makeOcrTextLayer(blocks[i], qsizetype(i), lines, offset, pixelSize))
            layers.push_back(std::move(layer));
    if (layers.empty()) {
        beep();
        return;
    }
    editor->addLayers(layers);
    postRedraw();
}

} // namespace vesk

#include "moc_ToolbarTextRecognition.cpp"
