#include "inspector/SmartScanActions.h"

#include "analysis/PIIDetector.h"
#include "analysis/VisionSimplifyAnalyzer.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/ScanReviewPresenter.h"
#include "inspector/ToolOptionsState.h"
#include "layers/SimplifyLayer.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace vesk {

namespace {

// A presenter its owner keeps alive: shared without being owned.
std::shared_ptr<ScanReviewPresenter> unowned(ScanReviewPresenter& presenter) {
    return std::shared_ptr<ScanReviewPresenter>(std::shared_ptr<void>(), &presenter);
}

} // namespace

SmartScanActions::SmartScanActions(EditorVM& vm, std::shared_ptr<ScanReviewPresenter> presenter, QObject* parent)
    : QObject(parent), m_vm(&vm), m_presenter(std::move(presenter)),
      m_detectPII([](const QImage& image) { return PIIDetector()._detect(image); }),
      m_detectObjects([](const QImage& image) { return VisionSimplifyAnalyzer()._analyze(image); }) {}

SmartScanActions::SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, QObject* parent)
    : SmartScanActions(vm, unowned(presenter), parent) {}

SmartScanActions::SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, PIIDetection detectPII,
                                   ObjectDetection detectObjects, QObject* parent)
    : QObject(parent), m_vm(&vm), m_presenter(unowned(presenter)), m_detectPII(std::move(detectPII)),
      m_detectObjects(std::move(detectObjects)) {}

void SmartScanActions::setPresenter(std::shared_ptr<ScanReviewPresenter> presenter) {
    if (presenter)
        m_presenter = std::move(presenter);
}

void SmartScanActions::setViewState(ToolOptionsState* state) {
    m_state = state;
    if (m_state) {
        m_state->smartRedactBusy = m_smartRedactBusy;
        m_state->simplifyAutoBusy = m_simplifyAutoBusy;
        m_state->startSmartRedact = [self = QPointer<SmartScanActions>(this)] {
            if (self)
                self->startSmartRedact();
        };
    }
}

void SmartScanActions::setSmartRedactBusy(bool busy) {
    if (m_state)
        m_state->smartRedactBusy = busy;
    if (busy == m_smartRedactBusy)
        return;
    m_smartRedactBusy = busy;
    emit smartRedactBusyChanged(busy);
}

void SmartScanActions::setSimplifyAutoBusy(bool busy) {
    if (m_state)
        m_state->simplifyAutoBusy = busy;
    if (busy == m_simplifyAutoBusy)
        return;
    m_simplifyAutoBusy = busy;
    emit simplifyAutoBusyChanged(busy);
}

double SmartScanActions::mosaicAmount(const ToolStyleState& styles, MosaicStyle style) {
    switch (style) {
    case MosaicStyle::pixelate: return styles.mosaicBlockSize();
    case MosaicStyle::gaussian: return styles.blurRadius();
    case MosaicStyle::solid: return 0;
    }
    return 0;
}

bool SmartScanActions::isWeak(const std::vector<DetectedSimplifyObject>& objects) {
    if (objects.size() < 3)
        return true;
    // In single precision, as the confidences are.
    float sum = 0;
    for (const DetectedSimplifyObject& object : objects)
        sum += object.confidence;
    return sum / float(objects.size()) < 0.6f;
}

void SmartScanActions::startSmartRedact() {
    if (m_smartRedactBusy || !m_vm)
        return;
    setSmartRedactBusy(true);
    // Captured once: later changes of the style, the tool or the image do not reach
    // this scan.
    const ToolStyleState& styles = *m_vm->styles();
    SmartRedactRequest request;
    request.vm = m_vm;
    request.image = m_vm->baseImage();
    request.style = styles.mosaicStyle();
    request.shape = styles.mosaicShape() == MosaicShape::polygon ? MosaicShape::rect : styles.mosaicShape();
    request.amount = mosaicAmount(styles, request.style);
    request.solidColor = styles.mosaicSolidColor();
    request.cornerRadius = styles.mosaicCornerRadius();
    runSmartRedact(std::move(request));
}

void SmartScanActions::startSimplifyAuto() {
    if (m_simplifyAutoBusy || !m_vm)
        return;
    setSimplifyAutoBusy(true);
    const ToolStyleState& styles = *m_vm->styles();
    SimplifyAutoRequest request;
    request.vm = m_vm;
    request.image = m_vm->baseImage();
    request.shape = styles.simplifyShape();
    request.borderColor = styles.simplifyBorderColor();
    request.borderWidth = styles.simplifyBorderWidth();
    request.cornerRadius = styles.simplifyCornerRadius();
    request.borderStyle = styles.simplifyBorderStyle();
    runSimplifyAuto(std::move(request));
}

// The body that owns these actions can be deleted while a scan or its review runs
// (another image opened in the window): the continuation belongs to the application,
// holds the presenter itself, and reaches the actions (and through them the busy flag of
// the body's view state) and the scanned model only through guards. With the actions gone
// no flag is written; with the model gone nothing is added; a model still alive gets the
// accepted findings, whatever image the window shows by then.
void SmartScanActions::runSmartRedact(SmartRedactRequest request) {
    setSmartRedactBusy(true);
    const QImage image = request.image;
    QPointer<SmartScanActions> self(this);
    std::shared_ptr<ScanReviewPresenter> presenter = m_presenter;
    m_detectPII(image).then(QCoreApplication::instance(), [self, presenter, request = std::move(request)](
                                                                Result<std::vector<DetectedPII>> found) {
        const QString title = localized("Smart Redact");
        if (!request.vm) {
            // The editor closed while the scan ran: there is nothing left to redact.
        } else if (!found) {
            presenter->presentScanAlert(localized("Smart Redact could not scan this image."), title);
        } else if (found->empty()) {
            presenter->presentScanAlert(localized("No sensitive text was found."), title);
        } else if (const std::optional<std::vector<DetectedPII>> accepted = presenter->presentSmartRedactReview(*found);
                   accepted && !accepted->empty() && request.vm) {
            // The model that was current when the scan began; gone means nothing to add.
            request.vm->addLayers(mosaicLayers(*accepted, request));
        }
        // The flow ends here, whatever its outcome: the button comes back.
        if (self) {
            self->setSmartRedactBusy(false);
            emit self->smartRedactFinished();
        }
    });
}

void SmartScanActions::runSimplifyAuto(SimplifyAutoRequest request) {
    setSimplifyAutoBusy(true);
    const QImage image = request.image;
    QPointer<SmartScanActions> self(this);
    std::shared_ptr<ScanReviewPresenter> presenter = m_presenter;
    m_detectObjects(image).then(QCoreApplication::instance(), [self, presenter, request = std::move(request)](
                                                                    Result<std::vector<DetectedSimplifyObject>> found) {
        const QString title = localized("Simplify Auto");
        if (!request.vm) {
            // The editor closed while the scan ran.
        } else if (!found) {
            presenter->presentScanAlert(localized("Simplify Auto could not scan this image."), title);
        } else if (found->empty()) {
            presenter->presentScanAlert(localized("No UI objects were found."), title);
        } else if (const std::optional<std::vector<DetectedSimplifyObject>> accepted =
                       presenter->presentSimplifyAutoReview(*found, reviewImage(*request.vm), isWeak(*found));
                   accepted && !accepted->empty() && request.vm) {
            request.vm->addLayers(simplifyLayers(*accepted, request));
        }
        if (self) {
            self->setSimplifyAutoBusy(false);
            emit self->simplifyAutoFinished();
        }
    });
}

QImage SmartScanActions::reviewImage(EditorVM& vm) {
    // The scan looked at the base image, but the review must not show what the layers hide
    // there (a redaction made a moment earlier): it shows the flattened canvas, in the base
    // image's pixels so that the objects' boxes fall where they were found. Where the canvas
    // does not reach, and when it cannot be rendered, the review shows nothing.
    QImage shown(vm.baseImage().size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    if (const std::optional<QImage> composite = vm.renderComposite()) {
        QPainter painter(&shown);
        const QRectF canvas = vm.canvasRect();
        painter.drawImage(QPointF(std::floor(canvas.x()), std::floor(canvas.y())), *composite);
    }
    return shown;
}

LayerList SmartScanActions::mosaicLayers(const std::vector<DetectedPII>& findings, const SmartRedactRequest& request) {
    LayerList layers;
    for (const DetectedPII& finding : findings) {
        MosaicLayer::Fields fields;
        fields.rect = finding.boundingBox;
        fields.style = request.style;
        fields.intensity = request.amount;
        fields.solidColor = request.style == MosaicStyle::solid ? request.solidColor.withAlpha(1) : request.solidColor;
        fields.shape = request.shape == MosaicShape::polygon ? MosaicShape::rect : request.shape;
        fields.cornerRadius = request.cornerRadius;
        layers.push_back(MosaicLayer::make(std::move(fields)));
    }
    return layers;
}

LayerList SmartScanActions::simplifyLayers(const std::vector<DetectedSimplifyObject>& objects,
                                           const SimplifyAutoRequest& request) {
    LayerList layers;
    for (const DetectedSimplifyObject& object : objects) {
        SimplifyLayer::Fields fields;
        fields.rect = object.boundingBox;
        fields.fillColor = object.inferredColor.withAlpha(1);
        fields.shape = request.shape;
        fields.borderColor = request.borderColor;
        fields.borderWidth = std::max(request.borderWidth, 0.0);
        fields.cornerRadius = request.cornerRadius;
        fields.borderStyle = request.borderStyle;
        layers.push_back(SimplifyLayer::make(std::move(fields), ShadowStyle::none));
    }
    return layers;
}

} // namespace vesk
