#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"
#include "foundation/Error.h"
#include "layers/CodableColor.h"
#include "editor/EditorSnapshot.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"
#include "layers/StrokeStyle.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class EditorVM;
class ScanReviewPresenter;
class ToolOptionsState;
class ToolStyleState;

// Smart Redact and Auto Simplify: scan the editor's base image, let the user review what
// was found, and cover every accepted finding with a layer in the tool style captured when
// the scan started, as one undo step. Each action has its own busy flag, so one scan of
// each kind runs at a time; the two are independent. GUI thread; the detectors run on
// the thread pool.
class SmartScanActions final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool smartRedactBusy READ smartRedactBusy NOTIFY smartRedactBusyChanged)
    Q_PROPERTY(bool simplifyAutoBusy READ simplifyAutoBusy NOTIFY simplifyAutoBusyChanged)

public:
    using PIIDetection = std::function<QFuture<Result<std::vector<DetectedPII>>>(const QImage&)>;
    using ObjectDetection = std::function<QFuture<Result<std::vector<DetectedSimplifyObject>>>(const QImage&)>;

    struct SmartRedactRequest {
        QPointer<EditorVM> vm;
        QImage image;
        MosaicStyle style = MosaicStyle::pixelate;
        double amount = 0;
        CodableColor solidColor;
        MosaicShape shape = MosaicShape::rect; // never polygon
        std::optional<double> cornerRadius;
    };
    struct SimplifyAutoRequest {
        QPointer<EditorVM> vm;
        QImage image;
        MosaicShape shape = MosaicShape::roundedRect;
        CodableColor borderColor;
        double borderWidth = 0;
        std::optional<double> cornerRadius;
        ArrowLineStyle borderStyle = ArrowLineStyle::solid;
    };

    // Scans with PIIDetector and VisionSimplifyAnalyzer over the shared recogniser. Every
    // scan keeps the presenter alive until its review has ended, so the owner of these
    // actions may go while a dialog is open.
    SmartScanActions(EditorVM& vm, std::shared_ptr<ScanReviewPresenter> presenter, QObject* parent = nullptr);
    // The same over a presenter the caller keeps alive past every scan.
    SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, QObject* parent = nullptr);
    // Scans with the given detections (a benchmark or test may pass its own recogniser).
    SmartScanActions(EditorVM& vm, ScanReviewPresenter& presenter, PIIDetection detectPII,
                     ObjectDetection detectObjects, QObject* parent = nullptr);

    // The dialogs of the scans started from now on.
    void setPresenter(std::shared_ptr<ScanReviewPresenter> presenter);

    // The options body's view state, whose busy flags the panels read; kept equal to ours.
    void setViewState(ToolOptionsState* state);

    bool smartRedactBusy() const { return m_smartRedactBusy; }
    bool simplifyAutoBusy() const { return m_simplifyAutoBusy; }

    // The buttons' actions: ignored while a scan of the kind runs; otherwise capture the
    // request now and scan.
    void startSmartRedact();
    void startSimplifyAuto();
    // One scan each, from the request to the layers.
    void runSmartRedact(SmartRedactRequest request);
    void runSimplifyAuto(SimplifyAutoRequest request);

    // The mosaic tool's amount for a style: block size, blur radius, or 0 for solid.
    static double mosaicAmount(const ToolStyleState& styles, MosaicStyle style);
    // Whether a detection is weak: fewer than 3 objects, or a mean confidence below 0.6.
    static bool isWeak(const std::vector<DetectedSimplifyObject>& objects);
    // What the Auto Simplify review shows of `vm`: its flattened canvas, in the pixels of the
    // base image that was scanned.
    static QImage reviewImage(EditorVM& vm);
    static LayerList mosaicLayers(const std::vector<DetectedPII>& findings, const SmartRedactRequest& request);
    static LayerList simplifyLayers(const std::vector<DetectedSimplifyObject>& objects,
                                    const SimplifyAutoRequest& request);

signals:
    void smartRedactBusyChanged(bool busy);
    void simplifyAutoBusyChanged(bool busy);
    // A scan has ended (answered, cancelled, empty or failed).
    void smartRedactFinished();
    void simplifyAutoFinished();

private:
    void setSmartRedactBusy(bool busy);
    void setSimplifyAutoBusy(bool busy);

    QPointer<EditorVM> m_vm;
    std::shared_ptr<ScanReviewPresenter> m_presenter;
    PIIDetection m_detectPII;
    ObjectDetection m_detectObjects;
    QPointer<ToolOptionsState> m_state;
    bool m_smartRedactBusy = false;
    bool m_simplifyAutoBusy = false;
};

} // namespace vesk
