#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"
#include "foundation/Error.h"
#include "inspector/ScanReviewPresenter.h"

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::test {

// Answers the scan dialogs as a test scripts them and keeps what they were shown.
class ScriptedScanReview final : public ScanReviewPresenter {
public:
    struct Alert {
        QString message;
        QString title;
    };

    std::vector<Alert> alerts;
    std::vector<std::vector<DetectedPII>> redactReviews;
    struct SimplifyReview {
        std::vector<DetectedSimplifyObject> objects;
        QImage image;
        bool weak = false;
    };
    std::vector<SimplifyReview> simplifyReviews;

    // What the reviews answer: by default everything they were shown (Apply, all ticked).
    std::function<std::optional<std::vector<DetectedPII>>(const std::vector<DetectedPII>&)> answerRedact =
        [](const std::vector<DetectedPII>& all) { return std::optional(all); };
    std::function<std::optional<std::vector<DetectedSimplifyObject>>(const std::vector<DetectedSimplifyObject>&)>
        answerSimplify = [](const std::vector<DetectedSimplifyObject>& all) { return std::optional(all); };

    void presentScanAlert(const QString& message, const QString& title) override { alerts.push_back({message, title}); }
    std::optional<std::vector<DetectedPII>> presentSmartRedactReview(const std::vector<DetectedPII>& findings) override {
        redactReviews.push_back(findings);
        return answerRedact(findings);
    }
    std::optional<std::vector<DetectedSimplifyObject>>
    presentSimplifyAutoReview(const std::vector<DetectedSimplifyObject>& objects, const QImage& image, bool weak) override {
        simplifyReviews.push_back({objects, image, weak});
        return answerSimplify(objects);
    }
};

// A detection whose answer the test gives when it likes: each call is counted and its
// promise kept until answered.
template <typename T> class ScriptedDetection {
public:
    int calls = 0;

    std::function<QFuture<Result<std::vector<T>>>(const QImage&)> function() {
        return [this](const QImage&) {
            ++calls;
            m_pending = std::make_shared<QPromise<Result<std::vector<T>>>>();
            m_pending->start();
            return m_pending->future();
        };
    }
    void answer(Result<std::vector<T>> result) {
        if (!m_pending)
            return;
        m_pending->addResult(std::move(result));
        m_pending->finish();
        m_pending.reset();
    }

private:
    std::shared_ptr<QPromise<Result<std::vector<T>>>> m_pending;
};

} // namespace vesk::test
