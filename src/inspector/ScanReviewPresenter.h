#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// The modal dialogs of Smart Redact and Auto Simplify, behind one small interface so that
// the actions are tested without a display. Each call returns once the user has answered.
class ScanReviewPresenter {
public:
    virtual ~ScanReviewPresenter() = default;

    // An informational alert with the localised title, `message` and one "OK" button.
    virtual void presentScanAlert(const QString& message, const QString& title) = 0;
    // The findings the user kept ticked, in the detector's order, after "Apply"; none
    // after "Cancel".
    virtual std::optional<std::vector<DetectedPII>> presentSmartRedactReview(const std::vector<DetectedPII>& findings) = 0;
    // The same for interface objects, shown over `image` (the canvas as it shows now, in
    // the pixels of the scanned image); `weak` asks the user to look twice.
    virtual std::optional<std::vector<DetectedSimplifyObject>>
    presentSimplifyAutoReview(const std::vector<DetectedSimplifyObject>& objects, const QImage& image, bool weak) = 0;
};

} // namespace vesk
