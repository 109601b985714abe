// Text recognition from the main toolbar, tried as a user would: the OCR control on an
// image with text, without text, a region dragged on the canvas, the result window's
// Overlay placing text layers over the image, and a recording's frame.
#include "MainWindowViewFixture.h"

#include "analysis/view/OcrResultWindowController.h"
#include "app/view/MainToolbarView.h"
#include "app/view/ToolContainer.h"
#include "app/view/ToolbarTextRecognition.h"
#include "capture/CaptureResult.h"
#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasView.h"
#include "layers/TextLayer.h"
#include "support/CountingBeeper.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QFont>
#include <QWindow>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// 16 px DejaVu Sans on a light panel; the lines' baselines are at y = 40 and 90.
QImage textPicture(const QStringList& lines) {
    QImage image(360, 120, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(16, 40 + 50 * i), lines[i]);
    return image;
}

class ToolbarTextRecognitionTest : public test::MainWindowViewFixture {
public:
    test::ScopedAppBeeper beeper;
    test::XTestInput input;
    OcrResultWindowController& results = OcrResultWindowController::shared();

    void TearDown() override {
        results._closeClicked();
        MainWindowViewFixture::TearDown();
    }
    void openPicture(const QImage& picture) {
        ASSERT_TRUE(picture.save(path("text.png"), "png"));
        HistoryEntry entry = test::imageEntry(test::testId(1), "text.png");
        entry.widthPx = picture.width();
        entry.heightPx = picture.height();
        startWindow({entry});
        ASSERT_EQ(vm->mode(), MainWindowMode::image);
        showWindow();
    }
    ToolContainer& ocrControl() { return *window->toolbarView()->control(MainToolbarView::kOcrTag); }
    void clickOcr() {
        ASSERT_TRUE(ocrControl().isVisible());
        ASSERT_TRUE(ocrControl().isEnabled());
        input.click(centreOf(ocrControl()));
    }
    // Until the result window is on screen and active (recognition may take a while on a
    // loaded machine).
    bool resultShown() {
        if (!waitUntil([&] { return results.window() && results.window()->isVisible(); }, 120s))
            return false;
        QWidget* w = results.window();
        if (!waitUntil([&] { return w->windowHandle()->isExposed(); }, 30s))
            return false;
        if (waitUntil([&] { return QApplication::activeWindow() == w; }, 5s))
            return true;
        // A window manager may drop an activation request; a click on the title bar is
        // never refused.
        input.click(QPointF(w->frameGeometry().center().x(), w->frameGeometry().top() + 4));
        return waitUntil([&] { return QApplication::activeWindow() == w; });
    }
    QString resultText() const { return results.textView()->toPlainText(); }
    CanvasView& canvas() { return *window->canvasContainer()->canvas(); }
    // An image point of the canvas on the screen, through the canvas's own mapping.
    QPointF globalOf(QPointF imagePoint) {
        const QPointF origin = canvas().imagePoint(QPointF(0, 0));
        const QPointF unit = canvas().imagePoint(QPointF(100, 100)) - origin;
        const QPointF local((imagePoint.x() - origin.x()) * 100 / unit.x(), (imagePoint.y() - origin.y()) * 100 / unit.y());
        return canvas().mapToGlobal(local);
    }
    void clickButton(QPushButton* button) {
        ASSERT_TRUE(button->isVisible());
        input.click(centreOf(*button));
    }
    void pickRegion(QPointF from, QPointF to) {
        clickButton(results.regionButton());
        ASSERT_TRUE(waitUntil([&] { return image()->styles()->ocrRegionPickMode() && !results.window()->isVisible(); }));
        input.drag(globalOf(from), globalOf(to));
    }
};

TEST_F(ToolbarTextRecognitionTest, OcrOnAnImageShowsItsTextAndAnImageWithoutTextBeeps) {
    openPicture(textPicture({"Quarterly report draft", "Revenue grew eleven percent"}));
    clickOcr();
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(resultText(), QStringLiteral("Quarterly report draft\nRevenue grew eleven percent"));
    EXPECT_TRUE(results.regionButton()->isVisible());
    EXPECT_TRUE(results.overlayButton()->isEnabled());
    EXPECT_EQ(beeper.count(), 0);

    results._closeClicked();
    ASSERT_TRUE(textPicture({}).save(path("blank.png"), "png"));
    HistoryEntry blank = test::imageEntry(test::testId(2), "blank.png");
    blank.widthPx = 360;
    blank.heightPx = 120;
    vm->openEntry(blank, false);
    ASSERT_EQ(vm->mode(), MainWindowMode::image);
    clickOcr();
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(resultText(), QString());
    EXPECT_EQ(results.statusLabel()->text(), QStringLiteral("No text recognized in image"));
    EXPECT_FALSE(results.overlayButton()->isEnabled());
    EXPECT_EQ(beeper.count(), 1);
}

TEST_F(ToolbarTextRecognitionTest, SelectRegionRecognisesTheDraggedRegionOnly) {
    openPicture(textPicture({"First line here", "Second line there"}));
    clickOcr();
    ASSERT_TRUE(resultShown());
    ASSERT_EQ(resultText(), QStringLiteral("First line here\nSecond line there"));

    // A pick ended without a rectangle (a click) brings the window back, still offering
    // Select Region...
    clickButton(results.regionButton());
    ASSERT_TRUE(waitUntil([&] { return image()->styles()->ocrRegionPickMode(); }));
    input.click(globalOf(QPointF(100, 60)));
    ASSERT_TRUE(resultShown());
    EXPECT_FALSE(image()->styles()->ocrRegionPickMode());
    EXPECT_TRUE(results.regionButton()->isVisible());

    // Around the second line only.
    pickRegion(QPointF(4, 68), QPointF(300, 100));
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(resultText(), QStringLiteral("Second line there"));
    EXPECT_EQ(beeper.count(), 0);

    // Partly outside the image: clipped to 12 x 9 pixels in the corner, too small.
    pickRegion(QPointF(348, 111), QPointF(376, 134));
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(resultText(), QString());
    EXPECT_TRUE(results.regionButton()->isVisible());
    EXPECT_FALSE(results.overlayButton()->isVisible());
    EXPECT_EQ(beeper.count(), 1);
}

TEST_F(ToolbarTextRecognitionTest, OverlayPlacesEditedTextLayersOverTheLinesAndOneUndoRemovesThem) {
    openPicture(textPicture({"Meeting at noon", "Bring the slides"}));
    clickOcr();
    ASSERT_TRUE(resultShown());
    ASSERT_EQ(resultText(), QStringLiteral("Meeting at noon\nBring the slides"));
    // The user corrects the second line before Overlay.
    results.textView()->setFocus();
    input.key(XK_End, Qt::ControlModifier);
    input.type(QStringLiteral(" please"));
    ASSERT_TRUE(waitUntil([&] { return resultText().endsWith(" please"); }));
    const std::size_t before = image()->layers().size();
    clickButton(results.overlayButton());
    ASSERT_TRUE(waitUntil([&] { return image()->layers().size() == before + 2; }));
    EXPECT_TRUE(waitUntil([&] { return results.statusLabel()->text() == "Text layers added"; }));

    const auto first = std::dynamic_pointer_cast<const TextLayer>(image()->layers()[before]);
    const auto second = std::dynamic_pointer_cast<const TextLayer>(image()->layers()[before + 1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->fields().text, QStringLiteral("Meeting at noon"));
    EXPECT_EQ(second->fields().text, QStringLiteral("Bring the slides please"));
    for (const auto& layer : {first, second}) {
        EXPECT_EQ(layer->fields().color, CodableColor::black());
        EXPECT_EQ(layer->fields().backgroundColor, (CodableColor{1, 1, 1, 1}));
        // Over the drawn line: its ink is about 12 rows from 12 rows above the baseline.
        EXPECT_NEAR(layer->fields().position.x(), 16, 3);
        EXPECT_GE(layer->fields().fontSize, 8);
        EXPECT_LE(layer->fields().fontSize, 14);
    }
    EXPECT_NEAR(first->fields().position.y(), 28, 4);
    EXPECT_NEAR(second->fields().position.y(), 78, 4);

    // On screen each line now sits on a white box (the picture's own paper is 250) with
    // black text in it.
    test::ScreenGrab grab;
    for (const auto& layer : {first, second}) {
        const QRectF box = layer->bounds();
        QImage shot;
        int white = 0, ink = 0;
        EXPECT_TRUE(waitUntil([&] {
            shot = grab.grabLogical(QRectF(globalOf(box.topLeft()), globalOf(box.bottomRight())));
            white = ink = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const int gray = qGray(shot.pixel(x, y));
                    white += gray == 255 ? 1 : 0;
                    ink += gray < 100 ? 1 : 0;
                }
            return white > shot.width() * shot.height() / 3 && ink > 20;
        })) << white << " white, " << ink << " dark of " << shot.width() * shot.height();
    }

    // One undo takes both away.
    image()->undo();
    EXPECT_EQ(image()->layers().size(), before);
}

TEST_F(ToolbarTextRecognitionTest, OverlayCoversEveryLineOfACapturedWindow) {
    // A window of ours in a wider face than the layers' own, grabbed from the screen and
    // opened as a capture: after Overlay, no pixel of the lines' ink boxes keeps the
    // window's own background, to the right end of each line and from its top to its
    // bottom. The background is tinted: the layers' black on white has only grays.
    const QColor paper(250, 244, 230);
    test::ScreenGrab grab;
    QWidget source;
    source.setPalette(QPalette(QColor(20, 20, 20), paper));
    source.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&source);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    QFont face(QStringLiteral("DejaVu Sans Mono"));
    face.setPixelSize(15);
    const QStringList texts{"Quarterly figures are final", "Send the summary by Friday"};
    std::vector<QLabel*> labels;
    for (const QString& text : texts) {
        labels.push_back(new QLabel(text, &source));
        labels.back()->setFont(face);
        column->addWidget(labels.back());
    }
    source.resize(420, 120);
    source.show();
    ASSERT_TRUE(waitUntil([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }, 30s));
    auto inkOf = [](const QImage& image, const QRect& area) {
        QRect ink;
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
            for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    QImage shot;
    std::vector<QRect> lines;
    ASSERT_TRUE(waitUntil([&] {
        shot = grab.grabWidget(source);
        const double scale = double(shot.width()) / source.width();
        lines.clear();
        for (QLabel* label : labels)
            lines.push_back(inkOf(shot, QRectF(QRectF(label->geometry()).topLeft() * scale,
                                               QRectF(label->geometry()).size() * scale)
                                            .toAlignedRect()));
        return std::none_of(lines.begin(), lines.end(), [](const QRect& line) { return line.isEmpty(); });
    }));
    source.hide();

    startWindow();
    showWindow();
    ASSERT_TRUE(shot.save(path("capture.png"), "png"));
    CaptureResult capture;
    capture.image = shot;
    vm->showCapturedEntry(capture, path("capture.png"), QStringLiteral("CAPTURE"));
    ASSERT_TRUE(waitUntil([&] { return image() != nullptr; }));
    settleWindow();
    clickOcr();
    ASSERT_TRUE(resultShown());
    ASSERT_EQ(resultText(), texts.join('\n'));
    clickButton(results.overlayButton());
    ASSERT_TRUE(waitUntil([&] { return image()->layers().size() == std::size_t(texts.size()); }));

    const std::optional<QImage> flattened = image()->renderComposite();
    ASSERT_TRUE(flattened);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int bare = 0;
        for (int y = lines[i].top(); y <= lines[i].bottom(); ++y)
            for (int x = lines[i].left(); x <= lines[i].right(); ++x)
                bare += QColor(flattened->pixel(x, y)) == paper ? 1 : 0;
        EXPECT_EQ(bare, 0) << texts[int(i)].toStdString() << ": pixels of the window's background still show";
    }
}

TEST_F(ToolbarTextRecognitionTest, ARecordingsFrameIsRecognisedWithoutRegionOrOverlay) {
    startWindow({videoEntryFor(0, "a.mp4")});
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    showWindow();
    // Beyond the end: the frame at the movie's end is used, so a window shows.
    video()->setPlayheadPosition(video()->duration() + 30);
    clickOcr();
    ASSERT_TRUE(resultShown());
    EXPECT_FALSE(results.regionButton()->isVisible());
    EXPECT_FALSE(results.overlayButton()->isVisible());
    EXPECT_EQ(beeper.count(), resultText().isEmpty() ? 1 : 0);
}

TEST(ToolbarTextRecognitionLayers, LayersFollowTheBoxesAndTheEditedLines) {
    const QSize pixels(1000, 500);
    // Normalised, lower-left origin.
    auto blockOf = [&](const char* text, QRect box) {
        return OcrTextBlock{QString::fromUtf8(text),
                            QRectF(box.x() / 1000.0, 1 - (box.y() + box.height()) / 500.0, box.width() / 1000.0,
                                   box.height() / 500.0)};
    };
    struct Case {
        const char* name;
        OcrTextBlock block;
        qsizetype index;
        QStringList lines;
        std::optional<double> fontSize; // none: no layer
        QString text;
    };
    const std::vector<Case> cases = {
        {"tall box", blockOf("big", QRect(10, 20, 300, 100)), 0, {"big"}, 48, "big"},
        {"20 px box", blockOf("small", QRect(10, 20, 300, 20)), 0, {"small"}, 15.6, "small"},
        {"tiny box", blockOf("tiny", QRect(10, 20, 300, 6)), 0, {"tiny"}, 8, "tiny"},
        {"3 px high", blockOf("flat", QRect(10, 20, 300, 3)), 0, {"flat"}, std::nullopt, {}},
        {"3 px wide", blockOf("thin", QRect(10, 20, 3, 30)), 0, {"thin"}, std::nullopt, {}},
        {"edited line", blockOf("recognised", QRect(10, 20, 300, 20)), 1, {"x", " edited "}, 15.6, " edited "},
        {"beyond the text", blockOf("own text", QRect(10, 20, 300, 20)), 2, {"a", "b"}, 15.6, "own text"},
        {"blank line", blockOf("word", QRect(10, 20, 300, 20)), 0, {" \t "}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const LayerPtr layer = ToolbarTextRecognition::makeOcrTextLayer(c.block, c.index, c.lines, QPointF(5, -7), pixels);
        ASSERT_EQ(bool(layer), c.fontSize.has_value()) << c.name;
        if (!layer)
            continue;
        const auto text = std::dynamic_pointer_cast<const TextLayer>(layer);
        const auto& f = text->fields();
        EXPECT_NEAR(f.fontSize, *c.fontSize, 1e-9) << c.name;
        EXPECT_EQ(f.text, c.text) << c.name;
        EXPECT_EQ(layer->toolKind(), ToolKind::text) << c.name;
        EXPECT_EQ(layer->shadow(), ShadowStyle::none) << c.name;
        // Its white box covers the recognised box, moved by the offset, with a margin, and
        // begins at the margin's left.
        const QRectF box = QRectF(c.block.normalizedBoundingBox.x() * 1000, (1 - c.block.normalizedBoundingBox.bottom()) * 500,
                                  c.block.normalizedBoundingBox.width() * 1000, c.block.normalizedBoundingBox.height() * 500)
                               .translated(5, -7);
        const QRectF covered(f.position, text->textSize());
        const double m = ToolbarTextRecognition::kCoverMargin;
        EXPECT_TRUE(covered.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(box.adjusted(-m, -m, m, m)))
            << c.name << ": " << covered.x() << "," << covered.y() << " " << covered.width() << "x" << covered.height();
        EXPECT_NEAR(f.position.x(), box.left() - m, 1e-9) << c.name;
        EXPECT_GE(*f.backgroundPadding, 1.0) << c.name;
    }
    // A narrower text than the box is spaced out to its width, not left short of it.
    const LayerPtr narrow =
        ToolbarTextRecognition::makeOcrTextLayer(blockOf("iii", QRect(10, 20, 400, 20)), 0, {"iii"}, {}, pixels);
    ASSERT_TRUE(narrow);
    EXPECT_GT(std::dynamic_pointer_cast<const TextLayer>(narrow)->fields().trackingPt.value_or(0), 10);
}

} // namespace
} // namespace vesk
