// "Auto Redact" from the inspector pane through a real scan, when the pane goes while the
// review is still open: another image opened in the window deletes the pane and its
// options body, while the scanned model may live on.
#include "InspectorFixtures.h"

#include "app/model/EditorMode.h"
#include "inspector/SmartScanActions.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/view/ToolOptionsBody.h"
#include "inspector/view/ToolPropertiesView.h"
#include "layers/MosaicLayer.h"
#include "support/ScriptedScanReview.h"
#include "support/WaitUntil.h"

#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vesk {
namespace auto_redact {
namespace {

QImage imageWithAnEmail() {
    QImage image(640, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 60, QStringLiteral("Email: bob.stone@example.org"));
    return image;
}

TEST(AutoRedact, AScanOutlivingItsPaneEndsCleanly) {
    struct Case {
        const char* name;
        bool keepScannedModel;
    };
    for (const Case c : {Case{"the scanned model lives on", true}, Case{"the scanned model is gone too", false}}) {
        SCOPED_TRACE(c.name);
        auto scanned = std::make_shared<EditorVM>(imageWithAnEmail());
        QPointer<EditorVM> scannedGuard = scanned.get();
        scanned->setCurrentTool(ToolKind::mosaic);
        auto pane = std::make_unique<ToolPropertiesView>(EditorMode(scanned));
        QPointer<ToolOptionsBody> body = pane->optionsBody();
        ToolOptionsState* const state = &body->state();
        auto next = std::make_shared<EditorVM>(imageWithAnEmail());
        std::unique_ptr<ToolPropertiesView> nextPane;

        // The review is held open while another image opens; then the user applies.
        auto review = std::make_shared<test::ScriptedScanReview>();
        review->answerRedact = [&](const std::vector<DetectedPII>& all) {
            nextPane = std::make_unique<ToolPropertiesView>(EditorMode(next));
            pane.reset();
            if (!c.keepScannedModel)
                scanned.reset();
            return std::optional(all);
        };
        body->setScanReviewPresenter(review);
        scanned->styles()->setMosaicShape(MosaicShape::polygon);
        auto* button = body->styleSection()->findChild<QPushButton*>(QStringLiteral("autoRedactButton"));
        auto* progress = body->styleSection()->findChild<QWidget*>(QStringLiteral("smartRedactProgressRow"));
        ASSERT_TRUE(button && progress);
        EXPECT_FALSE(progress->isVisibleTo(body));
        button->click();
        EXPECT_TRUE(state->smartRedactBusy);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(progress->isVisibleTo(body));
        emit button->clicked(); // a press that reached the button before it disabled itself

        ASSERT_TRUE(test::waitUntil([&] { return !review->redactReviews.empty(); }, std::chrono::seconds(120)));
        EXPECT_EQ(review->redactReviews.size(), 1u) << "the second press started nothing";
        // The flow has ended inside the review's answer; let anything it queued run.
        QCoreApplication::processEvents();
        EXPECT_TRUE(body.isNull());
        EXPECT_TRUE(next->layers().empty()) << "nothing reaches the image shown now";
        EXPECT_TRUE(next->undoStack().empty());
        EXPECT_FALSE(nextPane->optionsBody()->state().smartRedactBusy);
        if (c.keepScannedModel) {
            ASSERT_FALSE(scanned->layers().empty());
            const auto layer = std::dynamic_pointer_cast<const MosaicLayer>(scanned->layers().front());
            ASSERT_TRUE(layer);
            EXPECT_EQ(layer->fields().shape, MosaicShape::rect) << "a found text box has no polygon outline";
            EXPECT_EQ(scanned->undoStack().size(), 1u);
        } else {
            EXPECT_TRUE(scannedGuard.isNull());
        }
    }
}

} // namespace
} // namespace auto_redact
} // namespace vesk
