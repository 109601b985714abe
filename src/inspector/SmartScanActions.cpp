#include "inspector/SmartScanActions.h"

#include "analysis/PIIDetector.h"
#include "analysis/VisionSimplifyAnalyzer.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/ScanReviewPresenter.h"
#include "inspector/ToolOptionsState.h"
#include "layers/SimplifyLayer.h"

namespace vesk {

SmartScanActions::SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, QObject* parent)
    : SmartScanActions(
          vm, presenter, [](const QImage& image) { return PIIDetector()._detect(image); },
          [](const QImage& image) { return VisionSimplifyAnalyzer()._analyze(image); }, parent) {}

SmartScanActions::SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, PIIDetection detectPII,
                                   ObjectDetection detectObjects, QObject* parent)
    : QObject(parent), m_vm(&vm), m_presenter(presenter), m_detectPII(std::move(detectPII)),
      m_detectObjects(std::move(detectObjects)) {}

void SmartScanActions::setViewState(ToolOptionsState* state) {
    m_state = state;
    if (m_state) {
        m_state->smartRedactBusy = m_smartRedactBusy;
        m_state->simplifyAutoBusy = m_simplifyAutoBusy;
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

void SmartScanActions::runSmartRedact(SmartRedactRequest request) {
    setSmartRedactBusy(true);
    const QImage image = request.image;
    m_detectPII(image).then(this, [this, request = std::move(request)](Result<std::vector<DetectedPII>> found) {
        const QString title = localized("Smart Redact");
        setSmartRedactBusy(false);
        if (!request.vm) {
            // The editor closed while the scan ran: there is nothing left to redact.
        } else if (!found) {
            m_presenter.presentScanAlert(localized("Smart Redact could not scan this image."), title);
        } else if (found->empty()) {
            m_presenter.presentScanAlert(localized("No sensitive text was found."), title);
        } else if (const std::optional<std::vector<DetectedPII>> accepted = m_presenter.presentSmartRedactReview(*found);
                   accepted && !accepted->empty() && request.vm) {
            // The model that was current when the scan began; gone means nothing to add.
            request.vm->addLayers(mosaicLayers(*accepted, request));
        }
        emit smartRedactFinished();
    });
}

void SmartScanActions::runSimplifyAuto(SimplifyAutoRequest request) {
    setSimplifyAutoBusy(true);
    const QImage image = request.image;
    m_detectObjects(image).then(this, [this, request = std::move(request)](
                                          Result<std::vector<DetectedSimplifyObject>> found) {
        const QString title = localized("Simplify Auto");
        setSimplifyAutoBusy(false);
        if (!request.vm) {
            // The editor closed while the scan ran.
        } else if (!found) {
            m_presenter.presentScanAlert(localized("Simplify Auto could not scan this image."), title);
        } else if (found->empty()) {
            m_presenter.presentScanAlert(localized("No UI objects were found."), title);
        } else if (const std::optional<std::vector<DetectedSimplifyObject>> accepted =
                       m_presenter.presentSimplifyAutoReview(*found, request.image, isWeak(*found));
                   accepted && !accepted->empty() && request.vm) {
            request.vm->addLayers(simplifyLayers(*accepted, request));
        }
        emit simplifyAutoFinished();
    });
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
