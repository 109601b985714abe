// Smart Redact and Auto Simplify from the button's press to the layers, with the dialogs
// answered by a scripted presenter and the detections answered when the test says; and
// once through the real detector on a drawn image.
#include "inspector/SmartScanActions.h"

#include "InspectorFixtures.h"
#include "inspector/ToolOptionsState.h"
#include "layers/SimplifyLayer.h"
#include "support/ScriptedScanReview.h"
#include "support/WaitUntil.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace vesk::smart_scan {
namespace {

using test::ScriptedDetection;
using test::ScriptedScanReview;

// Builds one finding from its box alone; the kind defaults to email, so tests that care only about
// geometry or counts need not name one.
DetectedPII finding(QRectF box, DetectedPII::Kind kind = DetectedPII::Kind::email) {
    DetectedPII f;
    f.kind = kind;
    f.boundingBox = box;
    f.maskedDisplayText = QStringLiteral("b***@****.org");
    f.confidence = 0.96f;
    return f;
}

// The colour is half transparent (alpha 0.5) with blue at 0.6. The Simplify layer test relies on
// both: alpha has to change on the way to the layer while blue has to survive.
DetectedSimplifyObject object(float confidence, QRectF box = {10, 10, 40, 20}) {
    DetectedSimplifyObject o;
    o.kind = DetectedSimplifyObject::Kind::button;
    o.boundingBox = box;
    o.confidence = confidence;
    o.inferredColor = CodableColor{0.2, 0.4, 0.6, 0.5};
    return o;
}

// Member order matters. The actions object is built from the model, the review and both
// detections, so it is declared after them, and being last it is destroyed first. It also keeps a
// pointer to the state, which therefore has to outlive it.
struct Fixture {
    std::unique_ptr<EditorVM> vm = test::blankModel();
    ScriptedScanReview review;
    ScriptedDetection<DetectedPII> pii;
    ScriptedDetection<DetectedSimplifyObject> objects;
    ToolOptionsState state;
    SmartScanActions actions{*vm, review, pii.function(), objects.function()};
    Fixture() { actions.setViewState(&state); }

    void finishRedact(Result<std::vector<DetectedPII>> result) {
        bool done = false;
        QObject::connect(&actions, &SmartScanActions::smartRedactFinished, [&] { done = true; });
        // The finish signal is connected before the answer goes out, so a signal sent while the
        // answer is being handled is still seen.
        pii.answer(std::move(result));
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
    }
    void finishSimplify(Result<std::vector<DetectedSimplifyObject>> result) {
        bool done = false;
        QObject::connect(&actions, &SmartScanActions::simplifyAutoFinished, [&] { done = true; });
        objects.answer(std::move(result));
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
    }
};

// The second press comes while the first scan is still unanswered, so it has to be dropped and not
// queued: one detector call, and one on/off pair of busy signals.
TEST(SmartScanActions, TwoQuickPressesStartOneScanAndNothingFoundTakesNoUndoStep) {
    Fixture f;
    std::vector<bool> busy;
    QObject::connect(&f.actions, &SmartScanActions::smartRedactBusyChanged, [&](bool b) { busy.push_back(b); });
    f.actions.startSmartRedact();
    f.actions.startSmartRedact();
    EXPECT_EQ(f.pii.calls, 1);
    EXPECT_TRUE(f.actions.smartRedactBusy());
    EXPECT_TRUE(f.state.smartRedactBusy);
    // Each action has its own busy flag, so a running redact scan does not block Simplify.
    EXPECT_FALSE(f.actions.simplifyAutoBusy()); // the other kind is free
    f.finishRedact(std::vector<DetectedPII>{});
    EXPECT_FALSE(f.state.smartRedactBusy);
    // The whole sequence is compared. A dropped press that announced busy again would give true,
    // true, false.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    ASSERT_EQ(f.review.alerts.size(), 1u);
    EXPECT_EQ(f.review.alerts[0].message, "No sensitive text was found.");
    EXPECT_EQ(f.review.alerts[0].title, "Smart Redact");
    // An empty result goes straight to an alert; the review dialog is not opened with nothing to
    // show.
    EXPECT_TRUE(f.review.redactReviews.empty());
    EXPECT_TRUE(f.vm->undoStack().empty());

    f.actions.startSimplifyAuto();
    f.finishSimplify(std::vector<DetectedSimplifyObject>{});
    // The redact alert is still at the front of the list, so the newest one is read from the back.
    EXPECT_EQ(f.review.alerts.back().message, "No UI objects were found.");
    EXPECT_EQ(f.review.alerts.back().title, "Simplify Auto");
}

// The user sees a fixed sentence for each action. The detector's own text, "models missing" here,
// is not what the alert's message says, and an error without any text takes the same path.
TEST(SmartScanActions, DetectorFailureShowsItsAlertAndClearsTheBusyFlag) {
    Fixture f;
    f.actions.startSmartRedact();
    f.finishRedact(fail(Error(QStringLiteral("vesk.ocr"), 1, QStringLiteral("models missing"))));
    EXPECT_FALSE(f.actions.smartRedactBusy());
    ASSERT_EQ(f.review.alerts.size(), 1u);
    EXPECT_EQ(f.review.alerts[0].message, "Smart Redact could not scan this image.");
    f.actions.startSimplifyAuto();
    f.finishSimplify(fail(Error(QStringLiteral("vesk.ocr"), 1)));
    EXPECT_FALSE(f.actions.simplifyAutoBusy());
    EXPECT_EQ(f.review.alerts.back().message, "Simplify Auto could not scan this image.");
    EXPECT_TRUE(f.vm->layers().empty());
}

// One row holds the style and shape picked before the scan, then the shape, strength and colour
// alpha the finished layer must have.
struct StyleCase {
    const char* name;
    MosaicStyle style;
    MosaicShape shape;
    MosaicShape expectedShape;
    double expectedAmount;
    double expectedAlpha;
};

// The style is read when the scan starts, not when its result arrives. Each row sets a style,
// starts, changes the style, and only then answers.
TEST(SmartScanActions, LayersTakeTheStyleCapturedAtTheStart) {
    const std::vector<StyleCase> cases{
        {"polygon becomes rect", MosaicStyle::pixelate, MosaicShape::polygon, MosaicShape::rect, 14, 0.5},
        {"solid is opaque", MosaicStyle::solid, MosaicShape::ellipse, MosaicShape::ellipse, 0, 1},
        {"gaussian keeps the colour's alpha", MosaicStyle::gaussian, MosaicShape::roundedRect,
         MosaicShape::roundedRect, 10, 0.5},
    };
    for (const StyleCase& c : cases) {
        // A new fixture for each row keeps the styles and layers of one row out of the next, so
        // layer 0 is always this row's.
        Fixture f;
        ToolStyleState& s = *f.vm->styles();
        s.setMosaicStyle(c.style);
        s.setMosaicShape(c.shape);
        // Half transparent on purpose: the solid row must raise alpha to 1, while the pixelate and
        // gaussian rows must keep 0.5.
        s.setMosaicSolidColor(CodableColor{1, 0, 0, 0.5});
        s.setMosaicCornerRadius(6);
        f.actions.startSmartRedact();
        // A style change while the scan runs does not reach its layers.
        s.setMosaicStyle(MosaicStyle::gaussian);
        s.setMosaicShape(MosaicShape::ellipse);
        // The gaussian row already has the style set above, so the radius is what gives a late
        // read away there: its layer must have intensity 10, not 40.
        s.setBlurRadius(40);
        f.finishRedact(std::vector<DetectedPII>{finding({10, 20, 30, 40})});
        ASSERT_EQ(f.vm->layers().size(), 1u) << c.name;
        const auto* layer = dynamic_cast<const MosaicLayer*>(f.vm->layers()[0].get());
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->fields().style, c.style) << c.name;
        EXPECT_EQ(layer->fields().shape, c.expectedShape) << c.name;
        // A finding brings a box and no points, so the polygon row ends as a plain rect with an
        // empty point list.
        EXPECT_TRUE(layer->fields().polygonPoints.empty()) << c.name;
        EXPECT_EQ(layer->fields().intensity, c.expectedAmount) << c.name;
        EXPECT_EQ(layer->fields().solidColor.a, c.expectedAlpha) << c.name;
        // The radius is carried over for each shape, including the rect and ellipse rows.
        EXPECT_EQ(layer->fields().cornerRadius, 6.0) << c.name;
        EXPECT_EQ(layer->fields().rect, QRectF(10, 20, 30, 40)) << c.name;
        EXPECT_EQ(layer->shadow(), ShadowStyle::soft);
    }
}

TEST(SmartScanActions, AcceptedFindingsAreOneUndoStepAndReviewsCanDecline) {
    Fixture f;
    // One layer is already there and is added without an undo step, so the counts below separate
    // old from new: 1 + 5 findings = 6 layers, with one step on the stack.
    f.vm->appendLayerWithoutUndo(test::rectLayer());
    std::vector<DetectedPII> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(finding({10.0 + i * 20, 10, 15, 15}));
    f.actions.startSmartRedact();
    f.finishRedact(five);
    ASSERT_EQ(f.review.redactReviews.size(), 1u);
    EXPECT_EQ(f.review.redactReviews[0].size(), 5u);
    EXPECT_EQ(f.vm->layers().size(), 6u);
    EXPECT_EQ(f.vm->undoStack().size(), 1u);
    // A single undo takes away all five new layers and leaves the earlier one, which proves they
    // were added as a group.
    f.vm->undo();
    EXPECT_EQ(f.vm->layers().size(), 1u);

    // Cancel, and Apply with nothing ticked, change nothing.
    f.review.answerRedact = [](const std::vector<DetectedPII>&) { return std::optional<std::vector<DetectedPII>>(); };
    f.actions.startSmartRedact();
    f.finishRedact(five);
    f.review.answerRedact = [](const std::vector<DetectedPII>&) { return std::optional(std::vector<DetectedPII>{}); };
    f.actions.startSmartRedact();
    f.finishRedact(five);
    EXPECT_EQ(f.vm->layers().size(), 1u);
    // The undo above emptied the stack, so a step pushed by either declined review would show here
    // as a count above zero.
    EXPECT_EQ(f.vm->undoStack().size(), 0u);
}

// The rows pin two limits. Two objects are weak even at 0.95, so a high confidence does not make
// up for a low count. Three objects at exactly 0.6 are enough, at 0.59 they are not. The last row
// holds a 0.5 but averages (0.5 + 0.7 + 0.6) / 3 = 0.6 and passes, so the lowest value alone does
// not decide.
TEST(SmartScanActions, WeakDetections) {
    const std::vector<std::pair<std::vector<float>, bool>> cases{
        {{0.95f, 0.95f}, true}, {{0.6f, 0.6f, 0.6f}, false}, {{0.59f, 0.59f, 0.59f}, true}, {{0.5f, 0.7f, 0.6f}, false}};
    for (const auto& [confidences, weak] : cases) {
        std::vector<DetectedSimplifyObject> objects;
        for (float c : confidences)
            objects.push_back(object(c));
        EXPECT_EQ(SmartScanActions::isWeak(objects), weak) << confidences.size() << " at " << confidences[0];
    }
}

TEST(SmartScanActions, SimplifyLayersAreFilledOpaqueWithABorderOfAtLeastZero) {
    Fixture f;
    ToolStyleState& s = *f.vm->styles();
    // A negative width can be stored in the style; the layer is where it must come out as 0.
    s.setSimplifyBorderWidth(-3);
    s.setSimplifyShape(MosaicShape::ellipse);
    s.setSimplifyBorderStyle(ArrowLineStyle::dashed);
    f.actions.startSimplifyAuto();
    f.finishSimplify(std::vector<DetectedSimplifyObject>{object(0.95f), object(0.95f, {60, 10, 40, 20})});
    ASSERT_EQ(f.review.simplifyReviews.size(), 1u);
    // Two objects count as weak whatever their confidence. Weakness is only passed on to the
    // review: once accepted, both layers are still added.
    EXPECT_TRUE(f.review.simplifyReviews[0].weak);
    EXPECT_EQ(f.review.simplifyReviews[0].image.size(), f.vm->baseImage().size());
    ASSERT_EQ(f.vm->layers().size(), 2u);
    EXPECT_EQ(f.vm->undoStack().size(), 1u);
    const auto* layer = dynamic_cast<const SimplifyLayer*>(f.vm->layers()[0].get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->fields().borderWidth, 0);
    // The fill is the detected colour with its alpha replaced: 0.5 becomes 1, while blue stays
    // 0.6.
    EXPECT_EQ(layer->fields().fillColor.a, 1);
    EXPECT_EQ(layer->fields().fillColor.b, 0.6);
    EXPECT_EQ(layer->fields().shape, MosaicShape::ellipse);
    EXPECT_EQ(layer->fields().borderStyle, ArrowLineStyle::dashed);
    // Simplify layers carry no shadow, unlike the redact layers, which get the soft one.
    EXPECT_EQ(layer->shadow(), ShadowStyle::none);
}

// Closing the editor does not cancel the scan's ending: the finish signal still comes and the busy
// flag still clears, but no dialog may open for a model that is gone.
TEST(SmartScanActions, AnEditorClosedDuringTheScanGetsNothing) {
    auto vm = test::blankModel();
    ScriptedScanReview review;
    ScriptedDetection<DetectedPII> pii;
    ScriptedDetection<DetectedSimplifyObject> objects;
    SmartScanActions actions(*vm, review, pii.function(), objects.function());
    actions.startSmartRedact();
    vm.reset();
    bool done = false;
    QObject::connect(&actions, &SmartScanActions::smartRedactFinished, [&] { done = true; });
    // The answer holds a finding on purpose. An empty one would skip the review anyway and prove
    // nothing.
    pii.answer(std::vector<DetectedPII>{finding({1, 1, 5, 5})});
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(actions.smartRedactBusy());
    EXPECT_TRUE(review.redactReviews.empty());
}

TEST(SmartScanActions, RealDetectorCoversWhatItFindsInOneStep) {
    QImage image(900, 220, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed to the editor.
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 40, QStringLiteral("Email: bob.stone@example.org"));
        painter.drawText(20, 90, QStringLiteral("Card: 4111 1111 1111 1111"));
        painter.drawText(20, 140, QStringLiteral("SSN: 123-45-6789"));
        painter.drawText(20, 190, QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"));
    }
    EditorVM vm(image);
    ScriptedScanReview review;
    // With no detection functions passed in, the actions use the real detector; only the dialogs
    // are still scripted.
    SmartScanActions actions(vm, review);
    bool done = false;
    QObject::connect(&actions, &SmartScanActions::smartRedactFinished, [&] { done = true; });
    actions.startSmartRedact();
    ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(120)));
    // The alert's text is streamed only when the check fails, which is when the list has an entry
    // to read.
    ASSERT_TRUE(review.alerts.empty()) << review.alerts[0].message.toStdString();
    ASSERT_EQ(review.redactReviews.size(), 1u);
    std::vector<DetectedPII::Kind> kinds;
    for (const DetectedPII& f : review.redactReviews[0])
        kinds.push_back(f.kind);
    // The comparison covers order as well as content: the findings must come in the order the
    // lines are drawn, top to bottom, with the IBAN reported as a bank account.
    EXPECT_EQ(kinds, (std::vector<DetectedPII::Kind>{DetectedPII::Kind::email, DetectedPII::Kind::creditCard,
                                                     DetectedPII::Kind::ssn, DetectedPII::Kind::bankAccount}));
    EXPECT_EQ(vm.layers().size(), 4u);
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

} // namespace
} // namespace vesk::smart_scan
