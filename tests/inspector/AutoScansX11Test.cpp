// Smart Redact and Auto Simplify in the real main window on a real capture, as a user runs
// them: a window of ours with sensitive text is grabbed from the screen and opened as a
// capture, "Auto Redact" and "Auto Simplify" are clicked in the inspector pane, the reviews
// are answered on screen, and the canvas and the review's preview are read back by grabs.
#include "app/view/MainWindowViewFixture.h"

#include "app/view/ToolPropertiesHostContainer.h"
#include "capture/CaptureResult.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "inspector/ScanReviewModels.h"
#include "inspector/view/ScanReviewDialogs.h"
#include "inspector/view/ToolOptionsBody.h"
#include "inspector/view/ToolPropertiesView.h"
#include "layers/MosaicLayer.h"
#include "layers/SimplifyLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

using vesk::test::XTestInput;

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The lines of the captured window, top to bottom; the first two are sensitive, the last
// two have no letter below the baseline.
const QStringList kLines{"Contact: maria.garcia@example.com", "Phone: +44 20 7946 0958",
                         "Quarterly report draft for the board", "Revenue grew eleven percent this year",
                         "Costs fell in each office but one", "Hires are halted until March"};

class AutoScans : public test::MainWindowViewFixture {
protected:
    void SetUp() override {
        MainWindowViewFixture::SetUp();
        ToolPropertiesHostContainer::installInspectorFactory(
            [](const EditorMode& mode) -> QWidget* { return new ToolPropertiesView(mode); });
    }
    void TearDown() override {
        MainWindowViewFixture::TearDown();
        ToolPropertiesHostContainer::installInspectorFactory({});
    }

    // A window of labels on the screen, grabbed as the capture grabs it (the window alone,
    // or with `wholeMonitor` the screen it is on); the lines' places in the grab come with
    // it.
    QImage captureWindow(std::vector<QRect>& lineRects, QSize size = {460, 220}, bool wholeMonitor = false) {
        QWidget source;
        source.setWindowTitle(QStringLiteral("Account"));
        source.setPalette(QPalette(QColor(20, 20, 20), QColor(246, 246, 246)));
        source.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&source);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(6);
        std::vector<QLabel*> labels;
        for (const QString& line : kLines) {
            labels.push_back(new QLabel(line, &source));
            column->addWidget(labels.back());
        }
        source.resize(size);
        source.move(40, 40);
        source.show();
        if (!waitUntil([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }, 30s))
            return {};
        settleWindow();
        QImage shot;
        // The grab is in screen pixels, the labels' places in logical ones.
        auto placeOf = [&](QLabel* label) {
            const double scale = double(shot.width()) / source.width();
            return QRectF(QRectF(label->geometry()).topLeft() * scale, QRectF(label->geometry()).size() * scale).toAlignedRect();
        };
        // Until the labels have painted: every line has ink.
        waitUntil([&] {
            shot = grab.grabWidget(source);
            return std::all_of(labels.begin(), labels.end(),
                               [&](QLabel* label) { return !inkIn(shot, placeOf(label)).isEmpty(); });
        });
        for (QLabel* label : labels)
            lineRects.push_back(inkIn(shot, placeOf(label)));
        if (!wholeMonitor)
            return shot;
        // The left monitor, as a capture of the screen takes it.
        const QPoint at = XTestInput::toNative(source.mapToGlobal(QPointF(0, 0)));
        for (QRect& line : lineRects)
            line.translate(at);
        return grab.grabNative(QRect(0, 0, 1920, 2160));
    }
    // The box of the dark pixels of `area`.
    static QRect inkIn(const QImage& image, const QRect& area) {
        QRect ink;
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
            for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

    void openCapture(const QImage& shot) {
        startWindow();
        showWindow();
        ASSERT_TRUE(shot.save(path("capture.png"), "png"));
        CaptureResult capture;
        capture.image = shot;
        vm->showCapturedEntry(capture, path("capture.png"), QStringLiteral("CAPTURE"));
        ASSERT_TRUE(waitUntil([&] { return image() != nullptr && pane() && pane()->optionsBody(); }));
        settleWindow();
    }
    ToolPropertiesView* pane() const { return qobject_cast<ToolPropertiesView*>(window->sidebarContainer()->host()); }
    QPushButton* buttonOfPane(const QString& text) {
        for (QPushButton* button : pane()->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible())
                return button;
        return nullptr;
    }
    // Clicks a pane button; once the scan's review is up (in a modal loop of its own, which
    // the test's waits run inside), runs `answer` on it there. Fails saying how far it got:
    // whether the button took the click, whether a review came up.
    ::testing::AssertionResult runScan(const QString& button, const std::function<void(ScanAlertDialog*)>& answer) {
        QPushButton* start = nullptr;
        if (!waitUntil([&] { return (start = buttonOfPane(button)) && start->isEnabled(); }))
            return ::testing::AssertionFailure() << "no enabled \"" << button.toStdString() << "\" button in the pane";
        bool answered = false;
        bool clicked = false;
        QTimer poll;
        QObject::connect(start, &QPushButton::clicked, &poll, [&] { clicked = true; });
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ScanAlertDialog*>(QApplication::activeModalWidget());
            if (answered || !dialog || !dialog->isVisible() || !dialog->windowHandle()->isExposed())
                return;
            poll.stop();
            answered = true;
            if (!waitUntil([&] { return dialog->isActiveWindow(); }, 5s)) {
                // A window manager may drop an activation request; a click on the title bar
                // is never refused.
                const QRect frame = dialog->frameGeometry();
                input.click(QPointF(frame.center().x(), frame.top() + 4));
                waitUntil([&] { return dialog->isActiveWindow(); });
            }
            answer(dialog);
        });
        poll.start();
        input.click(centreOf(*start));
        if (waitUntil([&] { return answered && !QApplication::activeModalWidget(); }, 180s))
            return ::testing::AssertionSuccess();
        const QWidget* modal = QApplication::activeModalWidget();
        return ::testing::AssertionFailure()
               << "\"" << button.toStdString() << "\" " << (clicked ? "took" : "never took") << " the click; its review "
               << (answered ? "was answered" : "never came up") << "; modal window: "
               << (modal ? modal->metaObject()->className() : "none");
    }
    CanvasView& canvas() { return *window->canvasContainer()->canvas(); }
    // An image point on the screen, through the canvas's own mapping.
    QPointF globalOf(QPointF imagePoint) {
        const QPointF origin = canvas().imagePoint(QPointF(0, 0));
        const QPointF unit = canvas().imagePoint(QPointF(100, 100)) - origin;
        return canvas().mapToGlobal(
            QPointF((imagePoint.x() - origin.x()) * 100 / unit.x(), (imagePoint.y() - origin.y()) * 100 / unit.y()));
    }
    template <typename Layer> std::size_t layersOf() const {
        return std::size_t(std::count_if(image()->layers().begin(), image()->layers().end(),
                                         [](const LayerPtr& layer) { return dynamic_cast<const Layer*>(layer.get()); }));
    }

    test::ScreenGrab grab;
    test::XTestInput input;
};

// How closely two gray images of one size follow each other (Pearson's correlation): a
// tint laid evenly over one of them does not change it.
double correlation(const QImage& a, const QImage& b, const QRect& area) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double va = qGray(a.pixel(x, y));
            const double vb = qGray(b.pixel(x, y));
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
            ++n;
        }
    const double cov = sab / n - sa / n * sb / n;
    const double va = saa / n - sa / n * sa / n;
    const double vb = sbb / n - sb / n * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

// `image` as the review's preview fits it, in the screen's pixels at `scale` of them a
// logical pixel.
QImage fitted(const QImage& image, double scale) {
    QImage preview((QSizeF(SimplifyAutoReviewView::kPreviewSize) * scale).toSize(), QImage::Format_RGB32);
    preview.fill(Qt::black);
    QPainter painter(&preview);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        SimplifyAutoReviewModel::fittedRect(QSizeF(image.size()), QSizeF(SimplifyAutoReviewView::kPreviewSize)), image);
    return preview;
}

TEST_F(AutoScans, AutoSimplifyShowsTheRedactedCaptureAndCoversEveryLine) {
    std::vector<QRect> lines;
    const QImage shot = captureWindow(lines);
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(lines.size(), std::size_t(kLines.size()));
    openCapture(shot);

    // Smart Redact first: the address and the phone number are pixelated.
    image()->setCurrentTool(ToolKind::mosaic);
    ASSERT_TRUE(runScan(QStringLiteral("Auto Redact"), [&](ScanAlertDialog* dialog) {
        EXPECT_NE(dialog->findChild<SmartRedactReviewView*>(), nullptr);
        input.key(XK_Return);
    }));
    ASSERT_TRUE(waitUntil([&] { return layersOf<MosaicLayer>() >= 2; }));
    const std::optional<QImage> redacted = image()->renderComposite();
    ASSERT_TRUE(redacted);

    // The review shows the capture as the canvas does, redaction and all: the preview
    // follows the redacted capture over the address, not the capture as it was grabbed.
    image()->setCurrentTool(ToolKind::simplify);
    const QRectF fit = SimplifyAutoReviewModel::fittedRect(QSizeF(shot.size()), QSizeF(SimplifyAutoReviewView::kPreviewSize));
    double toRedacted = 0, toOriginal = 0;
    bool followed = false;
    ASSERT_TRUE(runScan(QStringLiteral("Auto Simplify"), [&](ScanAlertDialog* dialog) {
        auto* view = dialog->findChild<SimplifyAutoReviewView*>();
        ASSERT_NE(view, nullptr);
        const double dpr = view->preview()->devicePixelRatioF();
        const QImage shown = fitted(*redacted, dpr);
        const QImage unredacted = fitted(shot, dpr);
        const double scale = fit.width() / shot.width();
        const QRect address = QRectF((fit.x() + (lines[0].x() + 60) * scale) * dpr, (fit.y() + lines[0].y() * scale) * dpr,
                                     (lines[0].width() - 60) * scale * dpr, lines[0].height() * scale * dpr)
                                  .toAlignedRect()
                                  .adjusted(1, 1, -1, -1);
        followed = waitUntil([&] {
            // The grab holds whole screen pixels around the preview.
            const QImage preview = grab.grabWidget(*view->preview())
                                       .copy(QRect(QPoint(0, 0), shown.size()))
                                       .convertToFormat(QImage::Format_RGB32);
            toRedacted = correlation(preview, shown, address);
            toOriginal = correlation(preview, unredacted, address);

            return toRedacted > toOriginal + 0.25;
        });
        input.key(XK_Return);
    }));
    EXPECT_TRUE(followed) << "preview follows the redacted capture by " << toRedacted << ", the grabbed one by "
                          << toOriginal;

    // Applied: every line of the capture lies under a simplified box; none of its ink
    // shows on the canvas.
    ASSERT_TRUE(waitUntil([&] { return layersOf<SimplifyLayer>() >= std::size_t(kLines.size()); }));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int inked = 0;
        EXPECT_TRUE(waitUntil([&] {
            const QImage onScreen =
                grab.grabLogical(QRectF(globalOf(lines[i].topLeft()), globalOf(lines[i].bottomRight() + QPoint(1, 1))));
            inked = 0;
            for (int y = 0; y < onScreen.height(); ++y)
                for (int x = 0; x < onScreen.width(); ++x)
                    inked += qGray(onScreen.pixel(x, y)) < 128 ? 1 : 0;
            return !onScreen.isNull() && inked == 0;
        })) << kLines[int(i)].toStdString() << ": " << inked << " pixels of ink still show";
    }
}

TEST_F(AutoScans, AutoSimplifyCoversEveryLineOfAScreenCapture) {
    // A capture of a whole (tall) monitor: lines of small text without descenders are low
    // boxes next to the screen's height, and must be simplified as well as the others.
    std::vector<QRect> lines;
    const QImage shot = captureWindow(lines, {1800, 2000}, true);
    ASSERT_EQ(shot.size(), QSize(1920, 2160));
    openCapture(shot);
    image()->setCurrentTool(ToolKind::simplify);
    ASSERT_TRUE(runScan(QStringLiteral("Auto Simplify"), [&](ScanAlertDialog* dialog) {
        EXPECT_NE(dialog->findChild<SimplifyAutoReviewView*>(), nullptr);
        input.key(XK_Return);
    }));
    ASSERT_TRUE(waitUntil([&] { return layersOf<SimplifyLayer>() > 0; }));
    // As the canvas shows it and as an export writes it.
    const std::optional<QImage> flattened = image()->renderComposite();
    ASSERT_TRUE(flattened);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(inkIn(*flattened, lines[i]).isEmpty()) << kLines[int(i)].toStdString() << " still shows";
}

} // namespace
} // namespace vesk
